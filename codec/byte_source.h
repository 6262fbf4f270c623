// ByteSource: where the stream decoders of this folder take their input
// from, a piece at a time. The archive layer adapts its entry data sources to
// it; tests and the fuzz target read memory through MemoryByteSource.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class LogBase;

class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;

    // Up to maximum (> 0) bytes into buffer. A count of 0 means the input
    // has ended; false means it could not be read (logged by the source).
    virtual bool readBytes(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, LogBase& log) = 0;
};

// A block of memory, handed out in pieces of at most `piece` bytes (0: as
// much as is asked for), so that tests can feed a decoder odd chunks.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const std::uint8_t* data, std::size_t size, std::uint32_t piece = 0)
        : data_(data), size_(size), piece_(piece) {}

    bool readBytes(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, LogBase&) override {
        std::size_t n = std::min<std::size_t>(maximum, size_ - position_);
        if (piece_ != 0) n = std::min<std::size_t>(n, piece_);
        if (n != 0) std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        count = static_cast<std::uint32_t>(n);
        return true;
    }

    std::size_t position() const { return position_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint32_t piece_;
    std::size_t position_ = 0;
};
