// LsbBitReader: bits taken least significant bit first from a StreamInput,
// the order of the shrink and implode streams. Up to 32 bits at a time.
#pragma once

#include <cstdint>

#include "codec/stream_input.h"
#include "base/byte_order.h"

class LsbBitReader {
public:
    explicit LsbBitReader(StreamInput& input) : input_(input) {}

    // Makes at least n (<= 32) bits available. False when the input ends
    // first (available() then tells what is left, the rest reads as 0) or a
    // refill fails (failed()).
    bool need(unsigned n, _twIoParams& io, LogBase& log) { return count_ >= n || fill(n, io, log); }

    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1)); }
    void drop(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    std::uint32_t take(unsigned n) {
        const std::uint32_t value = peek(n);
        drop(n);
        return value;
    }

    unsigned available() const { return count_; }
    bool failed() const { return failed_; }

private:
    bool fill(unsigned n, _twIoParams& io, LogBase& log) {
        while (count_ < n) {
            if (input_.next == input_.end) {
                if (!input_.refill(io, log)) {
                    failed_ = true;
                    return false;
                }
                if (input_.ended()) return false;
            }
            if (input_.available() >= 8 && count_ <= 56) {
                // Whole bytes up to 56 bits at once. The bits loaded above
                // count_ are those of the bytes that follow, so loading them
                // again later changes nothing.
                bits_ |= od::loadLe64(input_.next) << count_;
                const unsigned bytes = (63 - count_) >> 3;
                input_.next += bytes;
                count_ += bytes * 8;
            } else {
                bits_ |= std::uint64_t{*input_.next++} << count_;
                count_ += 8;
            }
        }
        return true;
    }

    StreamInput& input_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    bool failed_ = false;
};
