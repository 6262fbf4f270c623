// CrcOutput: passes every write on to another sink and keeps the CRC-32 of
// the bytes as they leave for it. Wrapped around the caller's sink by the
// entry dispatch, it checks an entry's output in one place, whatever decoder
// produced it: the CRC-32, and the declared size, which no decoder's output
// may pass. A write that would go beyond that size is refused whole, before
// any of it reaches the target, so a stream that expands far past what its
// header declares costs no more than the declared size.
#pragma once

#include <cstdint>

#include "base/log_base.h"
#include "codec/output.h"
#include "codec/zip_crc.h"

class CrcOutput : public _twOutput {
public:
    // Progress is reported by this sink's own write, as the target would.
    explicit CrcOutput(_twOutput& target, std::uint64_t sizeLimit = UINT64_MAX)
        : target_(target), sizeLimit_(sizeLimit) {
        setReportBytes(target.reportBytes());
    }

    bool writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase& log) override {
        if (count > sizeLimit_ - passed_) {
            overflowed_ = true;
            log.LogError("Entry data is larger than its declared size.");
            log.LogDataInt64("declaredSize", static_cast<std::int64_t>(sizeLimit_));
            return false;
        }
        crc_.moreData(data, count);
        _twIoParams quiet;
        if (!target_.writeBytes(data, count, quiet, log)) return false;
        passed_ += count;
        return true;
    }
    bool seekToEnd(LogBase& log) override { return target_.seekToEnd(log); }
    bool seekTo(std::uint64_t position, LogBase& log) override { return target_.seekTo(position, log); }
    std::uint64_t currentPosition() override { return target_.currentPosition(); }
    bool startOver(LogBase& log) override {
        crc_.beginStream();
        passed_ = 0;
        overflowed_ = false;
        return target_.startOver(log);
    }

    std::uint32_t crc32() const { return crc_.endStream(); }
    // Bytes passed on to the target.
    std::uint64_t bytesPassed() const { return passed_; }
    // Whether a write was refused for going beyond the size limit.
    bool overflowed() const { return overflowed_; }

private:
    _twOutput& target_;
    ZipCRC crc_;
    std::uint64_t sizeLimit_;
    std::uint64_t passed_ = 0;
    bool overflowed_ = false;
};
