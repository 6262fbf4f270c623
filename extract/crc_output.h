// CrcOutput: passes every write on to another sink, keeps the CRC-32 of the
// bytes as they leave for it, and reports them to the progress monitor.
// Wrapped around the caller's sink by the entry dispatch, it checks and
// reports an entry's output in one place, whatever decoder produced it.
#pragma once

#include "archive/log_base.h"
#include "archive/progress_monitor.h"
#include "extract/output.h"
#include "extract/zip_crc.h"

class CrcOutput : public _twOutput {
public:
    explicit CrcOutput(_twOutput& target) : target_(target) {}

    bool writeRaw(const void* data, std::size_t count, _twIoParams& io, LogBase& log) override {
        crc_.moreData(data, count);
        if (!target_.writeBytes(data, count, io, log)) return false;
        ProgressMonitor* monitor = io.progressMonitor;
        if (!monitor) return true;
        if (target_.reportBytes()) monitor->consumeProgress(static_cast<std::int64_t>(count), log);
        if (monitor->abortCheck(log)) {
            log.LogError("Output aborted by application callback.");
            return false;
        }
        return true;
    }
    bool seekToEnd(LogBase& log) override { return target_.seekToEnd(log); }
    bool seekTo(std::uint64_t position, LogBase& log) override { return target_.seekTo(position, log); }
    std::uint64_t currentPosition() override { return target_.currentPosition(); }
    bool startOver(LogBase& log) override {
        crc_.beginStream();
        return target_.startOver(log);
    }

    std::uint32_t crc32() const { return crc_.endStream(); }

private:
    _twOutput& target_;
    ZipCRC crc_;
};
