// mappedInflateToOutput: an archive entry's stored bytes, decoded by its
// compression method into an output sink, with the CRC-32 of the output
// checked against the entry's.
//
//   locate (central + local header) -> data range -> [decryption] ->
//   dispatch on the method -> CRC-32 of what was written
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

#include "archive/log_base.h"
#include "archive/progress_monitor.h"
#include "extract/crc_output.h"
#include "extract/inflate_source.h"
#include "extract/other_methods.h"
#include "zip/data_source.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

constexpr std::uint32_t kStoredCopyBuffer = 20000;
constexpr std::uint16_t kAesVendorVersion2 = 2;  // AE-2: the CRC field is 0 by design

// Method 0: the stored bytes as they are.
bool storedCopy(DataSource& source, _twOutput& out, std::uint64_t& outCount, _twIoParams& io, LogBase& log) {
    outCount = 0;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kStoredCopyBuffer]);
    if (!buffer) {
        log.LogError("Failed to allocate temp buffer.");
        return false;
    }
    while (!source.endOfSource()) {
        std::uint32_t count = 0;
        bool end = false;
        // The monitor hears about the bytes once they are written, below.
        if (!source.readChunk(buffer.get(), kStoredCopyBuffer, count, end, nullptr, log)) {
            log.LogError("Failed to read more from data source.");
            return false;
        }
        if (count == 0) break;
        outCount += count;
        if (!out.writeBytes(buffer.get(), count, io, log)) {
            log.LogError("Failed to write data to output.");
            return false;
        }
        if (ProgressMonitor* monitor = io.progressMonitor) {
            if (source.progressMode()) monitor->consumeProgress(count, log);
            if (monitor->abortCheck(log)) {
                log.LogError("Copy-to-output aborted in application event callback.");
                return false;
            }
        }
    }
    return true;
}

void logUnsupportedMethod(std::uint32_t method, LogBase& log) {
    log.LogError("Unsupported compression method.");
    log.LogDataUint32("_cMethod", method);
    switch (method) {
        case 10: log.LogInfo("10 - PKWARE Data Compression Library Imploding (old IBM TERSE)"); break;
        case 97: log.LogInfo("97 - WavPack compressed data"); break;
        case 18: log.LogInfo("18 - File is compressed using IBM TERSE (new)"); break;
        case 19: log.LogInfo("19 - IBM LZ77 z Architecture (PFS)"); break;
        case 96: log.LogInfo("96 - JPG Compression"); break;
        default: break;
    }
}

bool verifyCrc(const ZipEntryInfo& entry, std::uint32_t computed, LogBase& log) {
    if (entry.encryption == ZipEntryInfo::kEncryptionAes && entry.aesVendorVersion == kAesVendorVersion2) {
        return true;
    }
    if (computed == entry.crc32) return true;
    char line[96];
    std::snprintf(line, sizeof line, "CRC-32 mismatch: expected %08" PRIX32 ", computed %08" PRIX32 ".",
                  entry.crc32, computed);
    log.LogError(line);
    return false;
}

}  // namespace

bool ZipEntryMapped::ensureLocalLoaded(LogBase& log) {
    if (!ensureCentralLoaded(log)) return false;
    if (info()->localLoaded) return true;
    ZipSystem* system = owner();
    MemoryData* image = system ? system->getMappedZip(mappedZipId()) : nullptr;
    if (!image) return false;
    return info()->loadLocalFileHeader(*image, centralHeaderPos(), system->oemCodePage(), log);
}

bool ZipEntryMapped::mappedInflateToOutput(_twOutput& out, ProgressMonitor* progress, LogBase& log, bool verbose) {
    LogContextExitor context(log, "mappedInflateToOutput");
    if (!ensureCentralLoaded(log)) return false;
    ZipSystem* system = owner();
    MemoryData* image = system ? system->getMappedZip(mappedZipId()) : nullptr;
    ZipEntryInfo* entry = info();
    if (!image || !entry) return false;

    out.setReportBytes(true);
    CrcOutput checked(out);
    _twIoParams io;
    io.progressMonitor = progress;

    // Nothing stored, nothing to read; an entry that claims content fails
    // its CRC-32 here.
    if (entry->compressedSize64 == 0) return verifyCrc(*entry, checked.crc32(), log);
    if (!ensureLocalLoaded(log)) return false;

    // Decryption plugs in here; until it does, an encrypted entry is refused
    // before a byte is written.
    const bool traditional = isPasswordProtected(log);
    const bool aes = entry->encryption == ZipEntryInfo::kEncryptionAes;
    if (traditional || aes) {
        if (verbose && traditional) log.LogInfo("This entry is password protected.");
        log.LogError("Decrypting entries is not supported yet.");
        log.LogDataUint32("encryption", aes ? ZipEntryInfo::kEncryptionAes : ZipEntryInfo::kEncryptionTraditional);
        return false;
    }

    std::uint32_t method = entry->compressionMethod;
    if (method == od::zipfmt::kMethodAes) method = entry->actualCompressionMethod;
    const std::uint64_t dataLength = entry->compressedSize64;

    MemDataObjSource source;
    source.setRange(image, entry->fileDataPos, dataLength);

    bool ok = false;
    if (method == 0) {
        LogContextExitor step(log, "fromUncompressed");
        std::uint64_t copied = 0;
        ok = storedCopy(source, checked, copied, io, log);
    } else if (method == 8 || method == 9) {
        LogContextExitor step(log, method == 8 ? "fromDeflated" : "fromEnhDeflated");
        ok = inflateFromSource(false, source, checked, method == 9, io, log);
    } else if (const char* name = od::otherMethodContext(method)) {
        LogContextExitor step(log, name);
        od::OtherMethodInput input;
        input.method = method;
        input.bitFlags = entry->bitFlags;
        input.source = &source;
        input.image = image;
        input.dataPos = entry->fileDataPos;
        input.dataLength = dataLength;
        input.uncompressedSize = entry->uncompressedSize64;
        ok = od::decodeOtherMethod(input, checked, io, log);
    } else {
        logUnsupportedMethod(method, log);
        return false;
    }
    return ok && verifyCrc(*entry, checked.crc32(), log);
}
