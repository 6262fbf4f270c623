// loadLocalFileHeader: where an entry's data begins.
#include "zip/local_header.h"

#include <vector>

#include "base/log_base.h"
#include "zip/byte_cursor.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_info.h"

using namespace od::zipfmt;

namespace {

std::uint64_t sizeField(std::uint32_t stored) { return stored == 0xFFFFFFFF ? 0 : stored; }

void logLocalExtraRecords(const std::uint8_t* extra, std::uint16_t length, LogBase& log) {
    LogContextExitor context(log, "localHeaderExtraFields");
    od::ByteCursor cursor(extra, length);
    while (cursor.has(4)) {
        const std::uint16_t id = cursor.u16();
        const std::uint16_t size = cursor.u16();
        log.LogDataHex("extraHeaderId", id);
        log.LogDataLong("extraHeaderLen", size);
        if (!cursor.skip(size)) break;
    }
}

}  // namespace

bool ZipEntryInfo::loadLocalFileHeader(MemoryData& image, std::uint64_t centralPos, std::uint32_t codePage,
                                       LogBase& log) {
    if (localLoaded) return true;
    LogContextExitor context(log, "loadLocalFileHeader");
    if (!centralLoaded && !loadCentralDirInfo(image, centralPos, codePage, log)) return false;

    // Read past the image's window, which usually holds the central
    // directory that the next entry is looked up in.
    std::uint8_t header[kLocalHeaderLen];
    std::uint32_t got = 0;
    if (!image.copyOut(lfhOffset, header, kLocalHeaderLen, got, log) || got != kLocalHeaderLen) {
        log.LogError("Failed to access local file header");
        log.LogDataInt64("filePosition", static_cast<std::int64_t>(lfhOffset));
        return false;
    }
    od::ByteCursor fields(header, kLocalHeaderLen);
    localHeader.signature = fields.u32();
    localHeader.versionNeeded = fields.u16();
    localHeader.bitFlags = fields.u16();
    localHeader.compressionMethod = fields.u16();
    localHeader.lastModTime = fields.u16();
    localHeader.lastModDate = fields.u16();
    localHeader.crc32 = fields.u32();
    localHeader.compressedSize = sizeField(fields.u32());
    localHeader.uncompressedSize = sizeField(fields.u32());
    localHeader.nameLen = fields.u16();
    localHeader.extraLen = fields.u16();

    // The local name is skipped, not read: it may differ from the central
    // one, and only its length matters here.
    std::uint64_t cursor = lfhOffset + kLocalHeaderLen + localHeader.nameLen;
    if (localHeader.extraLen != 0) {
        std::vector<std::uint8_t> extraBytes(localHeader.extraLen);
        const std::uint8_t* extra = extraBytes.data();
        if (!image.copyOut(cursor, extraBytes.data(), localHeader.extraLen, got, log) ||
            got != localHeader.extraLen) {
            log.LogError("Failed to get extra field after file header");
            log.LogDataInt64("filePosition", static_cast<std::int64_t>(cursor));
            return false;
        }
        if (localHeader.extraLen == kLocalMarkerExtraLen && od::loadLe32(extra) == kLocalMarker) {
            encryption = od::loadLe32(extra + kLocalMarkerEncryptionField);
            keyLength = od::loadLe32(extra + kLocalMarkerKeyLengthField);
            if (log.verbose()) {
                log.LogInfo("Tarnwel Encrypted.");
                log.LogDataUint32("encryption", encryption);
                log.LogDataUint32("keylen", keyLength);
            }
        } else if (log.verbose()) {
            logLocalExtraRecords(extra, localHeader.extraLen, log);
        }
        cursor += localHeader.extraLen;
    }
    fileDataPos = cursor;
    localLoaded = true;
    return true;
}
