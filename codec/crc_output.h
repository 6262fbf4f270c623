// CrcOutput: passes every write on to another sink and keeps the CRC-32 of
// the bytes as they leave for it. Wrapped around the caller's sink by the
// entry dispatch, it checks an entry's output in one place, whatever decoder
// produced it.
#pragma once

#include "codec/output.h"
#include "codec/zip_crc.h"

class CrcOutput : public _twOutput {
public:
    // Progress is reported by this sink's own write, as the target would.
    explicit CrcOutput(_twOutput& target) : target_(target) { setReportBytes(target.reportBytes()); }

    bool writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase& log) override {
        crc_.moreData(data, count);
        _twIoParams quiet;
        return target_.writeBytes(data, count, quiet, log);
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
