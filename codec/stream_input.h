// StreamInput: a decoder's input buffer over a ByteSource, refilled a piece
// at a time, with the progress monitor's abort check at every refill. The
// decoders read it through next/end directly, or byte by byte, or through
// LsbBitReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/byte_source.h"
#include "codec/output.h"

class StreamInput {
public:
    static constexpr std::uint32_t kDefaultSize = 32768;

    explicit StreamInput(ByteSource& source) : source_(source) {}
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;

    // The buffer; false (logged) when it cannot be had.
    bool allocate(std::uint32_t size, LogBase& log);

    // Replaces the buffered bytes with the next piece of the source. At the
    // end of the input it succeeds with nothing buffered and ended() set;
    // it fails on a read error and when the progress monitor asks to abort
    // ("Aborted by application callback.").
    bool refill(_twIoParams& io, LogBase& log);

    // Exactly count bytes into out, refilling as needed; false when the
    // input ends first or a refill fails.
    bool readExact(std::uint8_t* out, std::size_t count, _twIoParams& io, LogBase& log);

    std::size_t available() const { return static_cast<std::size_t>(end - next); }
    bool ended() const { return ended_; }
    // Bytes taken from the source and used by the decoder so far.
    std::uint64_t consumed() const { return fetched_ - available(); }

    const std::uint8_t* next = nullptr;  // the first unread byte
    const std::uint8_t* end = nullptr;

private:
    ByteSource& source_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t size_ = 0;
    std::uint64_t fetched_ = 0;
    bool ended_ = false;
};

namespace od::codec {

// True when the progress monitor asks to stop; logs "Aborted by application
// callback." then.
bool abortRequested(_twIoParams& io, LogBase& log);

// Writes decoded bytes to the sink. A failed write logs failureLine, the
// byte count and, when the monitor asked to stop, the abort line.
bool writeDecoded(_twOutput& out, const std::uint8_t* data, std::size_t count, _twIoParams& io, LogBase& log,
                  const char* failureLine = "Failed to write decoded data to output.");

}  // namespace od::codec
