// mappedInflateToOutput: an archive entry's stored bytes, decoded by its
// compression method into an output sink, with the CRC-32 of the output
// checked against the entry's.
//
//   locate (central + local header) -> [password check] -> data range ->
//   [decryptor attached to the source] -> dispatch on the method ->
//   [AES authentication code] -> CRC-32 of what was written
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

#include "archive/log_base.h"
#include "archive/progress_monitor.h"
#include "codec/bzip2_decoder.h"
#include "codec/implode.h"
#include "codec/lzma_decoder.h"
#include "codec/ppmd_decoder.h"
#include "codec/unshrink.h"
#include "extract/crc_output.h"
#include "extract/entry_decryption.h"
#include "extract/inflate_source.h"
#include "zip/data_source.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

constexpr std::uint32_t kStoredCopyBuffer = 20000;
constexpr std::uint16_t kAesVendorVersion2 = 2;  // AE-2: the CRC field is 0 by design
constexpr std::uint16_t kFlagImplode8K = 0x0002;       // method 6: 8 KiB dictionary
constexpr std::uint16_t kFlagImplode3Trees = 0x0004;   // method 6: literals have a tree
constexpr std::uint16_t kFlagLzmaEndMarker = 0x0002;   // method 14: the stream closes with an end mark

// The entry's (deciphered) data as the decoders' input. Progress travels
// with the output they write.
class EntryByteSource : public ByteSource {
public:
    explicit EntryByteSource(DataSource& source) : source_(source) {}
    bool readBytes(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, LogBase& log) override {
        bool end = false;
        return source_.readChunk(buffer, maximum, count, end, nullptr, log);
    }

private:
    DataSource& source_;
};

// Method 0: the stored bytes as they are.
bool storedCopy(DataSource& source, _twOutput& out, _twIoParams& io, LogBase& log) {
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

// One case of the method table, reading the (deciphered) data source. The
// decoders with no end mark of their own stop at the entry's uncompressed
// size.
bool decodeMethod(std::uint32_t method, const ZipEntryInfo& entry, MemDataObjSource& source, _twOutput& out,
                  _twIoParams& io, LogBase& log, bool verbose) {
    EntryByteSource input(source);
    const std::uint64_t size = entry.uncompressedSize64;
    const std::uint16_t flags = entry.bitFlags;
    switch (method) {
        case 0: {
            LogContextExitor step(log, "fromUncompressed");
            return storedCopy(source, out, io, log);
        }
        case 8:
        case 9: {
            LogContextExitor step(log, method == 8 ? "fromDeflated" : "fromEnhDeflated");
            return inflateFromSource(false, source, out, method == 9, io, log);
        }
        case 98: {
            LogContextExitor step(log, "fromPpmd");
            return PpmdI1Platform().decode(input, size, verbose, out, io, log);
        }
        case 14: {
            LogContextExitor step(log, "fromLzma");
            return LzmaDecoder().decode(input, size, (flags & kFlagLzmaEndMarker) != 0, out, io, log);
        }
        case 12: {
            LogContextExitor step(log, "fromBzip2");
            return TarnwelBzip2().decompress(input, out, io, log);
        }
        case 6: {
            LogContextExitor step(log, "fromImploded");
            return Implode((flags & kFlagImplode8K) != 0, (flags & kFlagImplode3Trees) != 0)
                .decode(input, size, out, io, log);
        }
        case 1: {
            LogContextExitor step(log, "fromShrunk");
            return Unshrink().decode(input, size, out, io, log);
        }
        default:
            logUnsupportedMethod(method, log);
            return false;
    }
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

    const bool traditional = isPasswordProtected(log);
    const bool aes = !traditional && entry->encryption == ZipEntryInfo::kEncryptionAes;
    std::unique_ptr<PwdProtect> pwdProtect;
    if (traditional) {
        if (verbose) log.LogInfo("This entry is password protected.");
        pwdProtect = od::checkTraditionalPassword(*system, *image, *entry, log);
        if (!pwdProtect) {
            log.LogError("Password for password-protected entry is invalid.");
            return false;
        }
    }

    std::uint32_t method = entry->compressionMethod;
    if (method == od::zipfmt::kMethodAes) method = entry->actualCompressionMethod;
    std::uint64_t dataStart = entry->fileDataPos;
    std::uint64_t dataLength = entry->compressedSize64;
    if (aes) {
        if (dataLength < WinZipAes::kAuthCodeSize) {
            log.LogError("Compressed data size too small for WZ AES.");
            return false;
        }
        dataLength -= WinZipAes::kAuthCodeSize;
    } else if (traditional) {
        if (dataLength < PwdProtect::kHeaderSize) {
            log.LogError("Compressed data size too small for password-protected.");
            return false;
        }
        dataStart += PwdProtect::kHeaderSize;
        dataLength -= PwdProtect::kHeaderSize;
    }

    MemDataObjSource source;
    source.setRange(image, dataStart, dataLength);
    if (aes) {
        std::unique_ptr<WinZipAes> decryptor = od::initWinZipAes(*system, source, entry->keyLength, log);
        if (!decryptor) return false;
        source.attachTransform(decryptor.release());
    } else if (traditional) {
        source.attachTransform(pwdProtect.release());
    }

    const bool ok = decodeMethod(method, *entry, source, checked, io, log, verbose) &&
                    (!aes || od::checkWinZipAesCode(source, *image, entry->fileDataPos + dataLength, log)) &&
                    verifyCrc(*entry, checked.crc32(), log);
    // The traditional check passes one wrong password in 256: the garbage it
    // deciphers then fails the decoder or the CRC-32 instead.
    if (!ok && traditional) log.LogError("The deciphered data is not valid: the password may be wrong.");
    return ok;
}

