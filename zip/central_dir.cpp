// The end record search, the Zip64 records and the central directory walk.
#include "zip/central_dir.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
// A digital signature record may close the central directory.
constexpr std::uint32_t kDigitalSignature = 0x05054B50;

bool allOnes(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0xFF; });
}

// Whether the four bytes at position are the given signature; a position
// outside the image is simply no match.
bool signatureAt(MemoryData& image, std::uint64_t position, std::uint32_t signature) {
    LogNull quiet;
    const std::uint8_t* bytes = image.getBytes(position, 4, quiet);
    return bytes && loadLe32(bytes) == signature;
}

// Whether the central directory an end record candidate describes is there:
// a header where it says (or, for an archive behind prepended data, where it
// must end at the candidate), a locator in front of a Zip64 record, or an
// empty directory that ends at the candidate itself.
bool directoryChecksOut(MemoryData& image, std::uint64_t endPos, const std::uint8_t* record) {
    const std::uint16_t count = loadLe16(record + kEndDiskEntriesField);
    const std::uint32_t size = loadLe32(record + kEndDirSizeField);
    const std::uint32_t offset = loadLe32(record + kEndDirOffsetField);
    if (count == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) {
        return endPos >= kZip64LocatorLen && signatureAt(image, endPos - kZip64LocatorLen, kZip64LocatorSignature);
    }
    if (count == 0 && size == 0) return offset == endPos;
    if (signatureAt(image, offset, kCentralHeaderSignature)) return true;
    return endPos >= size && endPos - size > offset && signatureAt(image, endPos - size, kCentralHeaderSignature);
}

// Position of the end record. The signature nearest the end of the tail is
// the record unless the tail holds others: an archive comment may contain
// the signature too. Then the candidate whose comment reaches exactly to the
// end of the image and whose directory checks out wins; failing that, the
// nearest whose directory checks out (bytes appended after the archive),
// then the nearest whose comment fits, then simply the nearest.
bool findEndRecord(MemoryData& image, std::uint64_t& endPos, LogBase& log) {
    const std::uint64_t size = image.getSize();
    const std::uint32_t tailLen = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kEndSearchSpan));
    const std::uint64_t tailStart = size - tailLen;
    const std::uint8_t* window = image.getBytes(tailStart, tailLen, log);
    if (!window) {
        log.LogError("Failed to read end chunk.");
        if (size == 0) log.LogError("The file is empty (0 bytes): it holds no archive.");
        return false;
    }
    // A copy: checking a candidate's directory reads the image again.
    const std::vector<std::uint8_t> tail(window, window + tailLen);
    std::vector<std::uint32_t> candidates;  // offsets in tail, nearest the end first
    if (size >= kLastCandidateFromEnd) {
        for (std::uint64_t i = size - kLastCandidateFromEnd - tailStart + 1; i-- > 0;) {
            if (loadLe32(tail.data() + i) == kEndSignature) candidates.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (candidates.empty()) {
        log.LogError("Failed to find end-of-central-directory-record.");
        log.LogError("The file is not a zip archive, or it is truncated.");
        return false;
    }
    std::size_t chosen = 0;
    if (candidates.size() > 1) {
        auto complete = [&](std::uint32_t i) { return std::uint64_t{i} + kEndRecordLen <= tailLen; };
        auto commentFits = [&](std::uint32_t i) {
            return complete(i) &&
                   tailStart + i + kEndRecordLen + loadLe16(tail.data() + i + kEndCommentLenField) == size;
        };
        std::vector<int> checked(candidates.size(), -1);  // directoryChecksOut, asked once
        auto checksOut = [&](std::size_t k) {
            if (checked[k] < 0) {
                const std::uint32_t i = candidates[k];
                checked[k] = complete(i) && directoryChecksOut(image, tailStart + i, tail.data() + i);
            }
            return checked[k] == 1;
        };
        auto inTier = [&](int tier, std::size_t k) {
            switch (tier) {
                case 0: return commentFits(candidates[k]) && checksOut(k);
                case 1: return checksOut(k);
                default: return commentFits(candidates[k]);
            }
        };
        bool found = false;
        for (int tier = 0; tier < 3 && !found; ++tier) {
            for (std::size_t k = 0; k < candidates.size() && !found; ++k) {
                if (inTier(tier, k)) {
                    chosen = k;
                    found = true;
                }
            }
        }
        if (chosen != 0) {
            log.LogInfo("Skipped an end record signature inside the archive comment or after the archive.");
        }
    }
    endPos = tailStart + candidates[chosen];
    return true;
}

struct Zip64Records {
    bool found = false;
    std::uint8_t record[kZip64EndRecordLen] = {};  // the Zip64 end record's first bytes
    std::uint32_t disks = 0;                       // total number of disks, from the locator
};

// Reads the Zip64 end record at recordPos into z64 when it is one.
bool takeZip64Record(MemoryData& image, std::uint64_t recordPos, CentralDirLocations& loc, Zip64Records& z64,
                     LogBase& log) {
    const std::uint8_t* bytes = image.getBytes(recordPos, kZip64EndRecordLen, log);
    if (!bytes) {
        log.LogError("Failed to read the Zip64 end-of-central-dir-record.");
        return false;
    }
    if (loadLe32(bytes) != kZip64EndSignature) return true;
    log.LogInfo("Found Zip64 end-of-central-dir-record.");
    loc.zip64EndCentralDirPos = recordPos;
    std::memcpy(z64.record, bytes, kZip64EndRecordLen);
    z64.found = true;
    return true;
}

// Looks for the Zip64 locator before the end record and the Zip64 end record
// it points at.
bool readZip64Records(MemoryData& image, CentralDirLocations& loc, Zip64Records& z64, LogBase& log) {
    if (loc.endCentralDirPos < kMinPosForLocator) return true;
    const std::uint64_t locatorPos = loc.endCentralDirPos - kZip64LocatorLen;
    const std::uint8_t* locator = image.getBytes(locatorPos, kZip64LocatorLen, log);
    if (!locator) {
        log.LogError("Failed to check for Zip64 end-of-central-dir-locator.");
        return false;
    }
    if (loadLe32(locator) != kZip64LocatorSignature) return true;
    z64.disks = loadLe32(locator + kZip64LocatorDisksField);
    loc.zip64LocatorPos = locatorPos;
    log.LogInfo("Found Zip64 end-of-central-dir-locator.");

    const std::uint8_t* offsetBytes = image.getBytes(locatorPos + kZip64LocatorRecordOffsetField, 8, log);
    if (!offsetBytes) {
        log.LogError("Failed to get the Zip64 end-of-central-dir-offset.");
        return false;
    }
    const std::uint64_t recordPos = loadLe64(offsetBytes);
    if (!takeZip64Record(image, recordPos, loc, z64, log)) return false;
    // Data in front of the archive moves the record away from where the
    // locator says; it then lies just before the locator.
    if (!z64.found && locatorPos >= kZip64EndRecordLen && locatorPos - kZip64EndRecordLen != recordPos &&
        signatureAt(image, locatorPos - kZip64EndRecordLen, kZip64EndSignature)) {
        return takeZip64Record(image, locatorPos - kZip64EndRecordLen, loc, z64, log);
    }
    // A locator whose target is not a Zip64 end record is ignored.
    return true;
}

// Whether the records say the archive has more than one part.
bool isMultiPart(const std::uint8_t* end, const Zip64Records& z64) {
    if (z64.disks > 1) return true;
    for (const std::uint32_t field : {kEndThisDiskField, kEndDirDiskField}) {
        const std::uint16_t disk = loadLe16(end + field);
        if (disk != 0 && !(z64.found && disk == 0xFFFF)) return true;
    }
    return z64.found &&
           (loadLe32(z64.record + kZip64EndThisDiskField) != 0 || loadLe32(z64.record + kZip64EndDirDiskField) != 0);
}

// The record right behind the central directory: the Zip64 end record when
// there is one, else the end record.
std::uint64_t directoryLimit(const CentralDirLocations& loc) {
    return loc.zip64EndCentralDirPos != 0 ? loc.zip64EndCentralDirPos : loc.endCentralDirPos;
}

// Some self-extractors are a stub and an archive joined together, the
// archive's positions not counting the stub. The directory is then not where
// the end record says but exactly the stub's length further on, ending at
// the record behind it; every position moves by that length.
void findPrependedData(MemoryData& image, CentralDirLocations& loc, LogBase& log) {
    const std::uint64_t limit = directoryLimit(loc);
    if (loc.szCentralDir == 0 || loc.szCentralDir > limit) return;
    const std::uint64_t actual = limit - loc.szCentralDir;
    if (actual <= loc.posCentralDir || signatureAt(image, loc.posCentralDir, kCentralHeaderSignature) ||
        !signatureAt(image, actual, kCentralHeaderSignature)) {
        return;
    }
    loc.prependedLength = actual - loc.posCentralDir;
    loc.posCentralDir = actual;
    log.LogInfo("The archive is preceded by data its positions do not count; they are moved by its length.");
    log.LogDataInt64("prependedLength", static_cast<std::int64_t>(loc.prependedLength));
}

}  // namespace

bool readCentralDirLocations(MemoryData& image, CentralDirLocations& loc, StringBuffer& comment, LogBase& log) {
    loc.clear();
    if (!findEndRecord(image, loc.endCentralDirPos, log)) return false;

    Zip64Records z64;
    if (!readZip64Records(image, loc, z64, log)) return false;

    const std::uint8_t* endBytes = image.getBytes(loc.endCentralDirPos, kEndRecordLen, log);
    if (!endBytes) {
        log.LogError("Failed to read the end-of-central-dir-record.");
        return false;
    }
    std::uint8_t end[kEndRecordLen];
    std::memcpy(end, endBytes, kEndRecordLen);

    // Each Zip64 value counts only where the 16- or 32-bit field is all ones.
    const bool zip64 = z64.found;
    const bool useZip64[] = {zip64 && allOnes(end + kEndDiskEntriesField, 2),
                             zip64 && allOnes(end + kEndDirSizeField, 4),
                             zip64 && allOnes(end + kEndDirOffsetField, 4)};
    loc.numCentralDirEntries =
        useZip64[0] ? loadLe64(z64.record + kZip64EndEntriesField) : loadLe16(end + kEndDiskEntriesField);
    loc.szCentralDir = useZip64[1] ? loadLe64(z64.record + kZip64EndDirSizeField) : loadLe32(end + kEndDirSizeField);
    loc.posCentralDir =
        useZip64[2] ? loadLe64(z64.record + kZip64EndDirOffsetField) : loadLe32(end + kEndDirOffsetField);
    log.LogDataInt64(useZip64[0] ? "numCentralDirEntries64" : "numCentralDirEntries",
                     static_cast<std::int64_t>(loc.numCentralDirEntries));
    log.LogDataInt64(useZip64[1] ? "szCentralDir64" : "szCentralDir", static_cast<std::int64_t>(loc.szCentralDir));
    log.LogDataInt64(useZip64[2] ? "posCentralDir64" : "posCentralDir", static_cast<std::int64_t>(loc.posCentralDir));

    // The parts of a split archive are separate files; this one alone holds
    // only some of the entries' data.
    if (isMultiPart(end, z64)) {
        log.LogError("Split (multi-part) archives are not supported.");
        log.LogDataLong("diskNumber", loadLe16(end + kEndThisDiskField));
        return false;
    }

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
    findPrependedData(image, loc, log);
    return true;
}

bool walkCentralDir(ZipSystem& zip, MemoryData& image, std::uint32_t mappedZipId,
                    const CentralDirLocations& loc, LogBase& log) {
    zip.setArchiveOffset(loc.prependedLength);
    const std::uint64_t declared = loc.numCentralDirEntries;
    const std::uint64_t limit = directoryLimit(loc);
    const std::uint64_t declaredEnd = loc.szCentralDir > UINT64_MAX - loc.posCentralDir
                                          ? UINT64_MAX
                                          : loc.posCentralDir + loc.szCentralDir;
    // Every header takes at least 46 bytes of the image, so a count beyond
    // that cannot be real: reserve no more than the image can hold.
    zip.reserveEntries(std::min<std::uint64_t>(declared, image.getSize() / kCentralHeaderLen + 1));

    std::uint64_t position = loc.posCentralDir;
    std::uint64_t index = 0;
    std::uint32_t stopSignature = 0;
    // The first header is read whenever the record counts any, so that a
    // directory outside the image is reported as such.
    for (; position < limit || (index == 0 && declared != 0); ++index) {
        const std::uint8_t* header = image.getBytes(position, kCentralHeaderLen, log);
        if (!header) {
            log.LogError("Failed to access Nth central directory header.");
            log.LogDataInt64("index", static_cast<std::int64_t>(index));
            log.LogDataInt64("filePos", static_cast<std::int64_t>(position));
            return false;
        }
        stopSignature = loadLe32(header);
        if (stopSignature != kCentralHeaderSignature) break;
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
    // Headers stopping anywhere but at the directory's end (as recorded, or
    // the record behind it) mean a damaged directory, unless none are
    // missing.
    const bool atEnd = position >= limit || position == declaredEnd || stopSignature == kDigitalSignature;
    if ((index == 0 && declared != 0) || (!atEnd && index < declared)) {
        log.LogInfo("Did not find central file header signature.");
        log.LogDataInt64("index", static_cast<std::int64_t>(index));
        log.LogDataInt64("filePos", static_cast<std::int64_t>(position));
        return false;
    }
    if (index != declared) {
        log.LogInfo("The end record's entry count differs from the central directory; every header found is used.");
        log.LogDataInt64("declaredEntries", static_cast<std::int64_t>(declared));
        log.LogDataInt64("entriesFound", static_cast<std::int64_t>(index));
    }
    zip.setCentralDirSpan(loc.posCentralDir, position);
    return true;
}

}  // namespace od
