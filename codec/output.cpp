// The output sink base: the shared part of every write.
#include "codec/output.h"

#include "base/log_base.h"
#include "base/progress_monitor.h"
#include "codec/adler32.h"

bool _twOutput::writeBytes(const void* data, std::size_t count, _twIoParams& io, LogBase& log) {
    if (count == 0) return true;
    if (computeAdler32_) {
        adler32_ = od::adler32Update(adler32_, static_cast<const std::uint8_t*>(data), count);
    }
    if (!writeRaw(data, count, io, log)) {
        log.LogError("Failed to write bytes.");
        writeError_ = true;
        return false;
    }
    bytesWritten_ += count;
    if (ProgressMonitor* progress = io.progressMonitor) {
        bool abort;
        if (reportBytes_) {
            progress->consumeProgress(static_cast<std::int64_t>(count), log);
            abort = progress->aborted();
        } else {
            abort = progress->abortCheck(log);
        }
        if (abort) {
            log.LogError("Output aborted by application callback.");
            writeError_ = true;
            return false;
        }
    }
    return true;
}

bool _twOutput::writeRaw(const void*, std::size_t, _twIoParams&, LogBase&) { return true; }
bool _twOutput::seekToEnd(LogBase&) { return true; }
bool _twOutput::seekTo(std::uint64_t, LogBase&) { return true; }
std::uint64_t _twOutput::currentPosition() { return 0; }
bool _twOutput::startOver(LogBase&) { return true; }
_twOutput::~_twOutput() = default;

void _twOutput::setComputeAdler32(bool on) {
    computeAdler32_ = on;
    adler32_ = od::kAdler32Initial;
}
