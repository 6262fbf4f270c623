// OutputWindow: the recent output of a dictionary decoder (implode, shrink):
// a 64 KiB buffer written to the sink each time it fills, after which its
// last 8 KiB stay as the history that copies reach back into. An entry's
// output is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/stream_input.h"

class OutputWindow {
public:
    static constexpr std::size_t kHistory = 8192;  // the farthest a copy reaches back
    static constexpr std::size_t kSize = 65536;
    static constexpr std::size_t kMaxPut = kSize - kHistory;  // the most one put, append or copy adds

    OutputWindow(_twOutput& out, _twIoParams& io, LogBase& log) : out_(out), io_(io), log_(log) {}

    bool allocate();

    // Entry assumption for put, append and copy: room for their n bytes
    // (n <= kMaxPut) was made with makeRoom(n) since the last of them.
    bool makeRoom(std::size_t n) { return pos_ + n <= kSize || flush(); }
    void put(std::uint8_t byte) { buffer_[pos_++] = byte; }
    void append(const std::uint8_t* bytes, std::size_t n) {
        std::memcpy(buffer_.get() + pos_, bytes, n);
        pos_ += n;
    }
    // length bytes from distance (1 .. kHistory) back; the source may overlap
    // what is being written. Before the first byte there are zeros.
    void copy(std::size_t distance, std::size_t length) {
        std::uint8_t* ring = buffer_.get();
        std::uint8_t* to = ring + pos_;
        if (distance > pos_) {
            // Only before the first flush: pos_ is then all that was written.
            for (std::size_t i = 0; i < length; ++i) to[i] = pos_ + i < distance ? 0 : ring[pos_ + i - distance];
        } else if (distance >= length) {
            std::memcpy(to, to - distance, length);
        } else {
            const std::uint8_t* from = to - distance;
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        }
        pos_ += length;
    }

    // Writes out what was added since the last flush.
    bool flush();
    std::uint64_t total() const { return flushed_ + (pos_ - start_); }

private:
    _twOutput& out_;
    _twIoParams& io_;
    LogBase& log_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t start_ = 0;  // the first byte not yet written to the sink
    std::size_t pos_ = 0;
    std::uint64_t flushed_ = 0;
};
