// od::mappedInflateToOutput: an archive entry's stored bytes, decoded by its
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
#include <vector>

#include "base/log_base.h"
#include "base/progress_monitor.h"
#include "codec/crc_output.h"
#include "codec/inflate_source.h"
#include "extract/entry_decryption.h"
#include "extract/entry_extract.h"
#include "extract/other_methods.h"
#include "zip/data_source.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

constexpr std::uint32_t kStoredCopyBuffer = 20000;
constexpr std::uint16_t kAesVendorVersion2 = 2;  // AE-2: the CRC field is 0 by design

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
// implode and shrink decoders take their data whole: from the image as
// stored, or read through the decryptor first when the entry is encrypted.
bool decodeMethod(std::uint32_t method, const ZipEntryInfo& entry, MemoryData& image, MemDataObjSource& source,
                  _twOutput& out, _twIoParams& io, LogBase& log) {
    if (method == 0) {
        LogContextExitor step(log, "fromUncompressed");
        return storedCopy(source, out, io, log);
    }
    if (method == 8 || method == 9) {
        LogContextExitor step(log, method == 8 ? "fromDeflated" : "fromEnhDeflated");
        return inflateFromSource(false, source, out, method == 9, io, log);
    }
    const char* name = od::otherMethodContext(method);
    if (!name) {
        logUnsupportedMethod(method, log);
        return false;
    }
    LogContextExitor step(log, name);
    od::OtherMethodInput input;
    input.method = method;
    input.bitFlags = entry.bitFlags;
    input.source = &source;
    input.image = &image;
    input.dataPos = entry.fileDataPos;
    input.dataLength = entry.compressedSize64;
    input.uncompressedSize = entry.uncompressedSize64;
    std::vector<std::uint8_t> deciphered;
    if (source.transform() && od::takesWholeData(method)) {
        if (!od::decipherWhole(source, deciphered, log)) return false;
        input.deciphered = deciphered.data();
        input.dataLength = deciphered.size();
    }
    return od::decodeOtherMethod(input, out, io, log);
}

}  // namespace

bool od::mappedInflateToOutput(ZipEntryMapped& mapped, _twOutput& out, ProgressMonitor* progress, LogBase& log,
                               bool verbose) {
    LogContextExitor context(log, "mappedInflateToOutput");
    if (!mapped.ensureCentralLoaded(log)) return false;
    ZipSystem* system = mapped.owner();
    MemoryData* image = system ? system->getMappedZip(mapped.mappedZipId()) : nullptr;
    ZipEntryInfo* entry = mapped.info();
    if (!image || !entry) return false;

    out.setReportBytes(true);
    CrcOutput checked(out);
    _twIoParams io;
    io.progressMonitor = progress;

    // Nothing stored, nothing to read; an entry that claims content fails
    // its CRC-32 here.
    if (entry->compressedSize64 == 0) return verifyCrc(*entry, checked.crc32(), log);
    if (!mapped.ensureLocalLoaded(log)) return false;

    const bool traditional = mapped.isPasswordProtected(log);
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

    const bool ok = decodeMethod(method, *entry, *image, source, checked, io, log) &&
                    (!aes || od::checkWinZipAesCode(source, *image, entry->fileDataPos + dataLength, log)) &&
                    verifyCrc(*entry, checked.crc32(), log);
    // The traditional check passes one wrong password in 256: the garbage it
    // deciphers then fails the decoder or the CRC-32 instead.
    if (!ok && traditional) log.LogError("The deciphered data is not valid: the password may be wrong.");
    return ok;
}

