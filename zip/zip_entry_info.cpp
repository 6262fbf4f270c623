// ZipEntryInfo: loading the central header, its extra fields and the name
// and comment decoding.
#include "zip/zip_entry_info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/log_base.h"
#include "codec/zip_crc.h"
#include "text/data_buffer.h"
#include "text/ascii.h"
#include "text/encoding_convert.h"
#include "zip/byte_cursor.h"
#include "zip/memory_data.h"
#include "zip/name_code_page.h"

namespace {

using namespace od::zipfmt;

// The name bytes as quoted-printable, for the verbose log.
std::string quotedPrintable(const StringBuffer& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.length());
    for (std::uint32_t i = 0; i < bytes.length(); ++i) {
        const std::uint8_t b = bytes.bytes()[i];
        if (b >= 32 && b < 127 && b != '=') {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back('=');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    return out;
}

// Stored legacy text (storedLen bytes in the header) to UTF-8. The byte
// string has dropped the trailing zero bytes, so UTF-16 text that ends in a
// character below U+0100 arrives a byte short; the zeros are put back before
// the conversion instead of letting the last character turn into U+FFFD.
// Text that is odd in the header itself still ends in U+FFFD.
void legacyToUtf8(const StringBuffer& stored, std::uint32_t storedLen, std::uint32_t codePage, StringBuffer& out,
                  LogBase& log) {
    out.clear();
    if ((codePage == 1200 || codePage == 1201) && stored.length() < storedLen) {
        DataBuffer padded;
        DataBuffer converted;
        EncodingConvert converter;
        if (!padded.append(stored.data(), stored.length())) return;
        while (padded.size() < storedLen) {
            if (!padded.appendByte(0)) return;
        }
        converter.convert(codePage, 65001, padded.data(), padded.size(), converted, log);
        out.append(converted.data(), converted.size());
        return;
    }
    out.assign(stored);
    out.convert(codePage, 65001, log);
}

// Converts stored text; an empty result is retried from 437, which maps
// every byte.
void decodeLegacyText(const StringBuffer& stored, std::uint32_t storedLen, std::uint32_t codePage, StringBuffer& out,
                      LogBase& log) {
    legacyToUtf8(stored, storedLen, codePage, out, log);
    out.replaceByte('\\', '/');
    if (out.isEmpty()) {
        legacyToUtf8(stored, storedLen, 437, out, log);
        out.replaceByte('\\', '/');
    }
}

// Pages in which every byte below 0x80 is the ASCII character.
bool readsAsAscii(std::uint32_t codePage) {
    return codePage == 437 || codePage == 850 || codePage == 20127 || EncodingConvert::extendsAscii(codePage);
}

// One variable part of the header; a failure logs message and the position.
const std::uint8_t* readPart(MemoryData& image, std::uint64_t position, std::uint32_t size, const char* message,
                             LogBase& log) {
    const std::uint8_t* bytes = image.getBytes(position, size, log);
    if (!bytes) {
        log.LogError(message);
        log.LogDataInt64("filePosition", static_cast<std::int64_t>(position));
    }
    return bytes;
}

}  // namespace

void ZipEntryInfo::copyFixedFields(const std::uint8_t* header) {
    od::ByteCursor c(header, kCentralHeaderLen);
    signature = c.u32();
    versionMadeBy = c.u16();
    versionNeeded = c.u16();
    bitFlags = c.u16();
    compressionMethod = c.u16();
    lastModTime = c.u16();
    lastModDate = c.u16();
    crc32 = c.u32();
    compressedSize32 = c.u32();
    uncompressedSize32 = c.u32();
    nameLen = c.u16();
    extraLen = c.u16();
    entryCommentLen = c.u16();
    diskNumberStart = c.u16();
    internalAttr = c.u16();
    externalAttr = c.u32();
    lfhOffset32 = c.u32();
    // 0xFFFFFFFF means "in the Zip64 extra field"; without one the value is 0.
    compressedSize64 = compressedSize32 == 0xFFFFFFFFu ? 0 : compressedSize32;
    uncompressedSize64 = uncompressedSize32 == 0xFFFFFFFFu ? 0 : uncompressedSize32;
    lfhOffset64 = lfhOffset32 == 0xFFFFFFFFu ? 0 : lfhOffset32;
    actualCompressionMethod = compressionMethod;
}

bool ZipEntryInfo::loadCentralDirInfo(MemoryData& image, std::uint64_t position, std::uint32_t codePage,
                                      LogBase& log) {
    if (centralLoaded) return true;
    LogContextExitor ctx(log, "loadCentralDirInfo");
    centralHeaderPos = position;
    // A load that failed earlier may have kept parts; start them afresh.
    rawName.clear();
    utf8Name.reset();
    nameFromUnicodePath = false;
    entryComment.reset();
    encryption = kEncryptionNone;
    keyLength = 128;
    aesVendorVersion = 0;

    const std::uint8_t* header = readPart(image, position, kCentralHeaderLen, "Failed to read central dir header.", log);
    if (!header) return false;
    copyFixedFields(header);

    std::uint64_t cursor = position + kCentralHeaderLen;
    if (nameLen != 0) {
        const std::uint8_t* name = readPart(image, cursor, nameLen, "Failed to read central dir filename", log);
        if (!name) return false;
        rawName.append(name, nameLen);
        if (log.verbose()) log.LogDataStr("filenameQP", quotedPrintable(rawName));
        cursor += nameLen;
    }

    if (extraLen != 0) {
        const std::uint8_t* extra = readPart(image, cursor, extraLen, "Failed to get central dir extra fields", log);
        if (!extra) return false;
        cursor += extraLen;
        parseExtraFields(extra, extraLen, log);
    }

    lfhOffset = lfhOffset64 > UINT64_MAX - archiveOffset ? UINT64_MAX : lfhOffset64 + archiveOffset;
    if (log.verbose()) log.LogDataInt64("lfhOffset", static_cast<std::int64_t>(lfhOffset));

    if (entryCommentLen != 0) {
        const std::uint8_t* comment =
            readPart(image, cursor, entryCommentLen, "Failed to get central dir comment", log);
        if (!comment) return false;
        entryComment = std::make_unique<StringBuffer>(comment, entryCommentLen);
    }

    if ((bitFlags & kFlagUtf8) == 0) decodeNameAndComment(codePage, log);
    centralLoaded = true;
    return true;
}

void ZipEntryInfo::parseExtraFields(const std::uint8_t* extra, std::uint32_t length, LogBase& log) {
    LogContextExitor ctx(log, "parseExtraCentralDirFields");
    od::ByteCursor fields(extra, length);
    while (fields.remaining() != 0) {
        if (!fields.has(4)) {
            // Fewer bytes than a record header: nothing to parse.
            log.LogInfo("Ignoring extra field bytes too short for a record header.");
            log.LogDataLong("bytesLeft", static_cast<std::int32_t>(fields.remaining()));
            return;
        }
        const std::uint16_t id = fields.u16();
        const std::uint16_t size = fields.u16();
        if (log.verbose()) {
            log.LogDataHex("ExtraHeaderId", id);
            log.LogDataLong("ExtraHeaderLen", size);
        }
        const std::uint8_t* data = fields.bytes(size);
        if (!data) {
            // The record claims more bytes than the extra field holds; it and
            // anything after it are ignored.
            log.LogInfo("Extra field record runs past the end of the extra field.");
            log.LogDataHex("extraHeaderId", id);
            log.LogDataLong("extraHeaderLen", size);
            return;
        }
        switch (id) {
        case kExtraZip64:
            takeZip64(data, size);
            break;
        case kExtraWinZipAes:
            takeWinZipAes(data, size, log);
            break;
        case kExtraUnicodePath:
            takeUnicodePath(data, size, log);
            break;
        case kExtraStrongEncryption:
            if (log.verbose() && size >= 8) {
                od::ByteCursor c(data, size);
                log.LogInfo("Strong Encryption Header (0x0017)");
                log.LogDataLong("Format", c.u16());
                log.LogDataLong("AlgId", c.u16());
                log.LogDataLong("Bitlen", c.u16());
                log.LogDataLong("Flags", c.u16());
            }
            break;
        default:
            break;
        }
    }
}

// Each value is present only when its 32-bit field says so, in this order.
void ZipEntryInfo::takeZip64(const std::uint8_t* data, std::uint16_t length) {
    od::ByteCursor c(data, length);
    if (uncompressedSize32 == 0xFFFFFFFFu && c.has(8)) uncompressedSize64 = c.u64();
    if (compressedSize32 == 0xFFFFFFFFu && c.has(8)) compressedSize64 = c.u64();
    if (lfhOffset32 == 0xFFFFFFFFu && c.has(8)) lfhOffset64 = c.u64();
}

// Vendor version (u16), vendor id "AE" (u16), strength (u8), method (u16).
// A short record still marks the entry as AES; what it lacks keeps its default.
void ZipEntryInfo::takeWinZipAes(const std::uint8_t* data, std::uint16_t length, LogBase& log) {
    encryption = kEncryptionAes;
    od::ByteCursor c(data, length);
    if (c.has(2)) aesVendorVersion = c.u16();
    if (c.has(2)) c.u16();
    if (c.has(1)) {
        switch (c.u8()) {
        case 2:
            keyLength = 192;
            break;
        case 3:
            keyLength = 256;
            break;
        default:
            keyLength = 128;
            break;
        }
    }
    if (c.has(2)) {
        actualCompressionMethod = c.u16();
    } else {
        log.LogInfo("WinZip AES extra field is too short to hold the compression method.");
        log.LogDataLong("extraHeaderLen", length);
    }
}

// Version (u8), CRC-32 of the stored name (u32), then the name as UTF-8.
// A field whose CRC-32 does not match the stored name was written for
// another name (a tool renamed the entry without knowing the field): it is
// stale and the stored name stays in force.
void ZipEntryInfo::takeUnicodePath(const std::uint8_t* data, std::uint16_t length, LogBase& log) {
    constexpr std::uint16_t kPrefixLen = 5;
    if (length <= kPrefixLen) {
        // Too short to hold a name: the stored name stays in force.
        log.LogInfo("Unicode path extra field holds no name; ignored.");
        log.LogDataLong("extraHeaderLen", length);
        return;
    }
    const std::uint8_t version = data[0];
    const std::uint32_t nameCrc = od::loadLe32(data + 1);
    // The name as stored: the string has dropped its trailing zero bytes.
    std::vector<std::uint8_t> stored(rawName.bytes(), rawName.bytes() + rawName.length());
    stored.resize(std::max<std::size_t>(nameLen, stored.size()), 0);
    const std::uint32_t storedNameCrc = ZipCRC::getCRC(stored.data(), stored.size());
    if (version != kUnicodePathVersion || nameCrc != storedNameCrc) {
        log.LogInfo("Unicode path extra field does not belong to the stored name; ignored.");
        log.LogDataLong("unicodePathVersion", version);
        log.LogDataHex("unicodePathNameCrc", nameCrc);
        log.LogDataHex("storedNameCrc", storedNameCrc);
        return;
    }
    utf8Name = std::make_unique<StringBuffer>(data + kPrefixLen, length - kPrefixLen);
    // Trailing zero bytes are dropped on the way in; nothing may be left.
    if (utf8Name->isEmpty()) utf8Name.reset();
    nameFromUnicodePath = utf8Name != nullptr;
}

void ZipEntryInfo::decodeNameAndComment(std::uint32_t codePage, LogBase& log) {
    bool nameConverted = false;
    std::uint32_t nameCodePage = codePage;
    if (!utf8Name && !rawName.isEmpty() && readsAsAscii(codePage) &&
        od::ascii::isAll(rawName.bytes(), rawName.length())) {
        // Most names: ASCII, which such a page reads as itself; only the
        // separators change.
        if (rawName.view().find('\\') != std::string_view::npos) {
            utf8Name = std::make_unique<StringBuffer>(rawName);
            utf8Name->replaceByte('\\', '/');
        }
        nameConverted = true;
    } else if (!utf8Name && !rawName.isEmpty()) {
        nameCodePage = od::guessNameCodePage(codePage, rawName.bytes(), rawName.length());
        StringBuffer converted;
        decodeLegacyText(rawName, nameLen, nameCodePage, converted, log);
        if (!converted.equals(rawName)) utf8Name = std::make_unique<StringBuffer>(std::move(converted));
        nameConverted = true;
    }
    if (entryComment) {
        const std::uint32_t commentCodePage =
            nameConverted ? nameCodePage
                          : od::guessNameCodePage(codePage, entryComment->bytes(), entryComment->length());
        const StringBuffer stored(*entryComment);
        decodeLegacyText(stored, entryCommentLen, commentCodePage, *entryComment, log);
    }
}
