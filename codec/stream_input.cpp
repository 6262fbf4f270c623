// The decoders' input buffer and their shared abort and write steps.
#include "codec/stream_input.h"

#include <cstring>
#include <new>

#include "base/log_base.h"
#include "base/progress_monitor.h"

bool StreamInput::allocate(std::uint32_t size, LogBase& log) {
    buffer_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!buffer_) {
        log.LogMemoryFailure("decoder input buffer", size);
        return false;
    }
    size_ = size;
    next = end = buffer_.get();
    return true;
}

bool StreamInput::refill(_twIoParams& io, LogBase& log) {
    next = end = buffer_.get();
    if (ended_) return true;
    if (od::codec::abortRequested(io, log)) return false;
    std::uint32_t count = 0;
    if (!source_.readBytes(buffer_.get(), size_, count, log)) {
        log.LogError("Failed to read compressed data.");
        return false;
    }
    if (count == 0) ended_ = true;
    end = next + count;
    fetched_ += count;
    return true;
}

bool StreamInput::readExact(std::uint8_t* out, std::size_t count, _twIoParams& io, LogBase& log) {
    while (count > 0) {
        if (next == end) {
            if (!refill(io, log)) return false;
            if (ended_) return false;
        }
        const std::size_t n = count < available() ? count : available();
        std::memcpy(out, next, n);
        next += n;
        out += n;
        count -= n;
    }
    return true;
}

namespace od::codec {

bool abortRequested(_twIoParams& io, LogBase& log) {
    if (io.progressMonitor == nullptr || !io.progressMonitor->abortCheck(log)) return false;
    log.LogError("Aborted by application callback.");
    return true;
}

bool writeDecoded(_twOutput& out, const std::uint8_t* data, std::size_t count, _twIoParams& io, LogBase& log,
                  const char* failureLine) {
    if (out.writeBytes(data, count, io, log)) return true;
    log.LogError(failureLine);
    log.LogDataInt64("numBytes", static_cast<std::int64_t>(count));
    if (io.progressMonitor != nullptr && io.progressMonitor->aborted()) {
        log.LogError("Aborted by application callback.");
    }
    return false;
}

}  // namespace od::codec
