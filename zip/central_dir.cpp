// The end record search, the Zip64 records and the central directory walk.
#include "zip/central_dir.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log_base.h"
#include "zip/byte_cursor.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_info.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace od {
namespace {

using namespace zipfmt;

// The end record is at least 22 bytes, but a signature as close as 19 bytes
// to the end is still taken; reading the record then fails.
constexpr std::uint64_t kLastCandidateFromEnd = 19;
// Below this the end record cannot have a Zip64 locator in front of it.
constexpr std::uint64_t kMinPosForLocator = 41;

bool allOnes(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0xFF; });
}

// Position of the end record: the signature nearest the end of the tail.
bool findEndRecord(MemoryData& image, std::uint64_t& endPos, LogBase& log) {
    const std::uint64_t size = image.getSize();
    const std::uint32_t tailLen = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kEndSearchSpan));
    const std::uint64_t tailStart = size - tailLen;
    const std::uint8_t* tail = image.getBytes(tailStart, tailLen, log);
    if (!tail) {
        log.LogError("Failed to read end chunk.");
        return false;
    }
    if (size >= kLastCandidateFromEnd) {
        for (std::uint64_t i = size - kLastCandidateFromEnd - tailStart + 1; i-- > 0;) {
            if (loadLe32(tail + i) == kEndSignature) {
                endPos = tailStart + i;
                return true;
            }
        }
    }
    log.LogError("Failed to find end-of-central-directory-record.");
    return false;
}

// Looks for the Zip64 locator before the end record and the Zip64 end record
// it points at. record receives the latter's first 56 bytes when found.
bool readZip64Records(MemoryData& image, CentralDirLocations& loc, bool& found,
                      std::uint8_t (&record)[kZip64EndRecordLen], LogBase& log) {
    found = false;
    if (loc.endCentralDirPos < kMinPosForLocator) return true;
    const std::uint64_t locatorPos = loc.endCentralDirPos - kZip64LocatorLen;
    const std::uint8_t* locator = image.getBytes(locatorPos, kZip64LocatorLen, log);
    if (!locator) {
        log.LogError("Failed to check for Zip64 end-of-central-dir-locator.");
        return false;
    }
    if (loadLe32(locator) != kZip64LocatorSignature) return true;
    loc.zip64LocatorPos = locatorPos;
    log.LogInfo("Found Zip64 end-of-central-dir-locator.");

    const std::uint8_t* offsetBytes = image.getBytes(locatorPos + kZip64LocatorRecordOffsetField, 8, log);
    if (!offsetBytes) {
        log.LogError("Failed to get the Zip64 end-of-central-dir-offset.");
        return false;
    }
    const std::uint64_t recordPos = loadLe64(offsetBytes);
    const std::uint8_t* bytes = image.getBytes(recordPos, kZip64EndRecordLen, log);
    if (!bytes) {
        log.LogError("Failed to read the Zip64 end-of-central-dir-record.");
        return false;
    }
    // A locator whose target is not a Zip64 end record is ignored.
    if (loadLe32(bytes) != kZip64EndSignature) return true;
    log.LogInfo("Found Zip64 end-of-central-dir-record.");
    loc.zip64EndCentralDirPos = recordPos;
    std::memcpy(record, bytes, kZip64EndRecordLen);
    found = true;
    return true;
}

}  // namespace

bool readCentralDirLocations(MemoryData& image, CentralDirLocations& loc, StringBuffer& comment, LogBase& log) {
    loc.clear();
    if (!findEndRecord(image, loc.endCentralDirPos, log)) return false;

    bool zip64 = false;
    std::uint8_t z64[kZip64EndRecordLen] = {};
    if (!readZip64Records(image, loc, zip64, z64, log)) return false;

    const std::uint8_t* endBytes = image.getBytes(loc.endCentralDirPos, kEndRecordLen, log);
    if (!endBytes) {
        log.LogError("Failed to read the end-of-central-dir-record.");
        return false;
    }
    std::uint8_t end[kEndRecordLen];
    std::memcpy(end, endBytes, kEndRecordLen);

    // Each Zip64 value counts only where the 16- or 32-bit field is all ones.
    const bool useZip64[] = {zip64 && allOnes(end + kEndDiskEntriesField, 2),
                             zip64 && allOnes(end + kEndDirSizeField, 4),
                             zip64 && allOnes(end + kEndDirOffsetField, 4)};
    loc.numCentralDirEntries = useZip64[0] ? loadLe64(z64 + kZip64EndEntriesField) : loadLe16(end + kEndDiskEntriesField);
    loc.szCentralDir = useZip64[1] ? loadLe64(z64 + kZip64EndDirSizeField) : loadLe32(end + kEndDirSizeField);
    loc.posCentralDir = useZip64[2] ? loadLe64(z64 + kZip64EndDirOffsetField) : loadLe32(end + kEndDirOffsetField);
    log.LogDataInt64(useZip64[0] ? "numCentralDirEntries64" : "numCentralDirEntries",
                     static_cast<std::int64_t>(loc.numCentralDirEntries));
    log.LogDataInt64(useZip64[1] ? "szCentralDir64" : "szCentralDir", static_cast<std::int64_t>(loc.szCentralDir));
    log.LogDataInt64(useZip64[2] ? "posCentralDir64" : "posCentralDir", static_cast<std::int64_t>(loc.posCentralDir));

    const std::uint16_t commentLen = loadLe16(end + kEndCommentLenField);
    if (commentLen != 0) {
        log.LogDataLong("commentLen", commentLen);
        const std::uint8_t* text = image.getBytes(loc.endCentralDirPos + kEndRecordLen, commentLen, log);
        if (!text) {
            log.LogError("Failed to read the zip file comment.");
            return false;
        }
        comment.clear();
        comment.append(text, commentLen);
        log.LogDataSb("comment", comment);
    }
    return true;
}

bool walkCentralDir(ZipSystem& zip, MemoryData& image, std::uint32_t mappedZipId,
                    const CentralDirLocations& loc, LogBase& log) {
    const std::uint64_t count = loc.numCentralDirEntries;
    if (static_cast<std::int64_t>(count) <= 0) return true;
    // Every header takes at least 46 bytes of the image, so a count beyond
    // that cannot be real: reserve no more than the image can hold.
    zip.reserveEntries(std::min<std::uint64_t>(count, image.getSize() / kCentralHeaderLen + 1));

    std::uint64_t position = loc.posCentralDir;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint8_t* header = image.getBytes(position, kCentralHeaderLen, log);
        if (!header) {
            log.LogError("Failed to access Nth central directory header.");
            log.LogDataInt64("index", static_cast<std::int64_t>(index));
            log.LogDataInt64("filePos", static_cast<std::int64_t>(position));
            return false;
        }
        if (loadLe32(header) != kCentralHeaderSignature) {
            log.LogInfo("Did not find central file header signature.");
            log.LogDataInt64("index", static_cast<std::int64_t>(index));
            log.LogDataInt64("filePos", static_cast<std::int64_t>(position));
            return false;
        }
        const std::uint64_t variableLen =
            std::uint64_t{loadLe16(header + kCentralNameLenField)} + loadLe16(header + kCentralExtraLenField) +
            loadLe16(header + kCentralCommentLenField);

        auto* entry = new (std::nothrow) ZipEntryMapped(&zip, mappedZipId, position);
        if (!entry || !zip.addEntry(entry)) return false;
        position += kCentralHeaderLen + variableLen;

        if (log.verbose()) {
            LogContextExitor ctx(log, "preLoadEntryInfo");
            log.LogDataInt64("index", static_cast<std::int64_t>(index));
            entry->ensureCentralLoaded(log);
        }
    }
    return true;
}

}  // namespace od
