// od::mappedInflateToOutput: an archive entry's stored bytes, decoded by its
// compression method into an output sink, with the size and CRC-32 of the
// output checked against the entry's.
//
//   locate (central + local header) -> data range: its own, inside the
//   image -> [password check] -> [decryptor attached to the source] ->
//   dispatch on the method, output capped at the declared size ->
//   [AES authentication code] -> size and CRC-32 of what was written
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

#include "base/log_base.h"
#include "base/progress_monitor.h"
#include "codec/bzip2_decoder.h"
#include "codec/crc_output.h"
#include "codec/implode.h"
#include "codec/inflate_source.h"
#include "codec/lzma_decoder.h"
#include "codec/ppmd_decoder.h"
#include "codec/unshrink.h"
#include "extract/entry_decryption.h"
#include "extract/entry_extract.h"
#include "zip/data_source.h"
#include "zip/entry_overlap.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

// Stored bytes are copied in pieces of up to this size: each one read from
// the file straight into the buffer and written with one call.
constexpr std::uint32_t kStoredCopyBuffer = 1024 * 1024;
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
bool storedCopy(MemDataObjSource& source, _twOutput& out, _twIoParams& io, LogBase& log) {
    const auto size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(source.remaining(), 1, kStoredCopyBuffer));
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (!buffer) {
        log.LogError("Failed to allocate temp buffer.");
        return false;
    }
    while (!source.endOfSource()) {
        std::uint32_t count = 0;
        bool end = false;
        // The monitor hears about the bytes once they are written, below.
        if (!source.readChunk(buffer.get(), size, count, end, nullptr, log)) {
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

// The cap of the output sink stops anything beyond the declared size; what
// falls short of it is found here.
bool verifySize(const ZipEntryInfo& entry, std::uint64_t written, LogBase& log) {
    if (written == entry.uncompressedSize64) return true;
    log.LogError("Entry data is smaller than its declared size.");
    log.LogDataInt64("declaredSize", static_cast<std::int64_t>(entry.uncompressedSize64));
    log.LogDataInt64("actualSize", static_cast<std::int64_t>(written));
    return false;
}

// Before anything is read: the entry's bytes lie inside the image, so that
// nothing is sized from a header that the archive does not back, and they
// are its own (no other entry and not the central directory share them).
bool dataRangeIsSound(ZipEntryMapped& mapped, ZipSystem& system, MemoryData& image, LogBase& log) {
    const ZipEntryInfo& entry = *mapped.info();
    const std::uint64_t size = image.getSize();
    if (entry.fileDataPos > size || entry.compressedSize64 > size - entry.fileDataPos) {
        log.LogError("Entry data runs past the end of the archive.");
        log.LogDataInt64("compressedSize", static_cast<std::int64_t>(entry.compressedSize64));
        log.LogDataInt64("bytesAvailable",
                         static_cast<std::int64_t>(entry.fileDataPos > size ? 0 : size - entry.fileDataPos));
        return false;
    }
    od::checkEntryOverlaps(system, log);
    if (mapped.dataOverlaps()) {
        log.LogError("Entry data overlaps another entry.");
        return false;
    }
    return true;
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

bool od::mappedInflateToOutput(ZipEntryMapped& mapped, _twOutput& out, ProgressMonitor* progress, LogBase& log,
                               bool verbose) {
    LogContextExitor context(log, "mappedInflateToOutput");
    const EntryRecordPin pin(mapped);
    if (!mapped.ensureCentralLoaded(log)) return false;
    ZipSystem* system = mapped.owner();
    MemoryData* image = system ? system->getMappedZip(mapped.mappedZipId()) : nullptr;
    ZipEntryInfo* entry = mapped.info();
    if (!image || !entry) return false;

    out.setReportBytes(true);
    // No decoder may write more than the entry declares.
    CrcOutput checked(out, entry->uncompressedSize64);
    _twIoParams io;
    io.progressMonitor = progress;

    // Nothing stored, nothing to read; an entry that claims content fails
    // its size and CRC-32 here.
    if (entry->compressedSize64 == 0) {
        const bool sizeOk = verifySize(*entry, 0, log);
        return verifyCrc(*entry, checked.crc32(), log) && sizeOk;
    }
    if (!mapped.ensureLocalLoaded(log)) return false;
    if (!dataRangeIsSound(mapped, *system, *image, log)) return false;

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
    // Stored data is its own uncompressed form: two sizes that differ are a
    // lie in one of them.
    if (method == 0 && source.remaining() != entry->uncompressedSize64) {
        log.LogError("Stored entry's compressed and uncompressed sizes differ.");
        log.LogDataInt64("storedSize", static_cast<std::int64_t>(source.remaining()));
        log.LogDataInt64("declaredSize", static_cast<std::int64_t>(entry->uncompressedSize64));
        return false;
    }

    bool ok = decodeMethod(method, *entry, source, checked, io, log, verbose);
    // The authentication code is checked after a failed decode too: altered
    // ciphertext usually shows first as a decoder error, and the code says
    // what really happened. Not after a refused write (an abort, or output
    // beyond the declared size), when reading on would be wasted.
    if (aes && (ok || !checked.writeFailed())) {
        ok = od::checkWinZipAesCode(source, *image, entry->fileDataPos + dataLength, log) && ok;
    }
    if (ok) {
        const bool sizeOk = verifySize(*entry, checked.bytesPassed(), log);
        ok = verifyCrc(*entry, checked.crc32(), log) && sizeOk;
    }
    // The traditional check passes one wrong password in 256: the garbage it
    // deciphers then fails the decoder or the CRC-32 instead.
    if (!ok && traditional) log.LogError("The deciphered data is not valid: the password may be wrong.");
    return ok;
}

