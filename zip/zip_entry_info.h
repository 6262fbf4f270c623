// ZipEntryInfo: one archive entry's decoded central header -- fixed fields,
// name, extra fields that matter, comment -- loaded once from the image.
#pragma once

#include <cstdint>
#include <memory>

#include "text/string_buffer.h"
#include "zip/local_header.h"
#include "zip/zip_format.h"

class LogBase;
class MemoryData;

class ZipEntryInfo {
public:
    // Encryption kinds.
    static constexpr std::uint32_t kEncryptionNone = 0;
    static constexpr std::uint32_t kEncryptionAes = 4;
    static constexpr std::uint32_t kEncryptionTraditional = 5;

    // Reads the central header at position and decodes it; names and the
    // comment without the UTF-8 flag are read in codePage (or a guess, see
    // guessNameCodePage). True at once when already loaded.
    bool loadCentralDirInfo(MemoryData& image, std::uint64_t position, std::uint32_t codePage, LogBase& log);
    // Reads the local header once (the central header first, if need be) to
    // find fileDataPos; picks up the component's local marker field.
    bool loadLocalFileHeader(MemoryData& image, std::uint64_t centralHeaderPos, std::uint32_t codePage,
                             LogBase& log);

    bool centralLoaded = false;
    bool localLoaded = false;
    // Added to the stored local header offset: the length of data in front
    // of the archive that its positions do not count. Set before the load.
    std::uint64_t archiveOffset = 0;
    std::uint64_t lfhOffset = 0;  // after the Zip64 extra field and archiveOffset
    std::uint64_t centralHeaderPos = 0;
    std::uint32_t signature = 0;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t bitFlags = 0;
    std::uint16_t compressionMethod = 0;
    std::uint16_t lastModTime = 0;
    std::uint16_t lastModDate = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t nameLen = 0;
    std::uint16_t extraLen = 0;
    std::uint16_t entryCommentLen = 0;
    std::uint16_t diskNumberStart = 0;
    std::uint16_t internalAttr = 0;
    std::uint32_t externalAttr = 0;
    std::uint64_t compressedSize64 = 0;
    std::uint64_t uncompressedSize64 = 0;
    std::uint64_t lfhOffset64 = 0;
    std::uint32_t lfhOffset32 = 0;
    std::uint32_t compressedSize32 = 0;
    std::uint32_t uncompressedSize32 = 0;
    StringBuffer rawName;
    // The name as UTF-8 when it differs from rawName (a Unicode path field,
    // or a legacy name whose conversion changed it); null otherwise. Kept
    // apart so that an archive of plain names costs one string per entry.
    std::unique_ptr<StringBuffer> utf8Name;
    bool nameFromUnicodePath = false;  // utf8Name came from a Unicode path field that matches the stored name
    std::unique_ptr<StringBuffer> entryComment;  // null when the length is 0
    std::uint32_t encryption = kEncryptionNone;
    std::uint32_t keyLength = 128;
    std::uint16_t actualCompressionMethod = 0;
    std::uint16_t aesVendorVersion = 0;  // 1 = AE-1, 2 = AE-2; 0 without the field
    LocalFileHeader localHeader;
    std::uint64_t fileDataPos = 0;

private:
    void copyFixedFields(const std::uint8_t* header);
    void parseExtraFields(const std::uint8_t* extra, std::uint32_t length, LogBase& log);
    void takeZip64(const std::uint8_t* data, std::uint16_t length);
    void takeWinZipAes(const std::uint8_t* data, std::uint16_t length, LogBase& log);
    void takeUnicodePath(const std::uint8_t* data, std::uint16_t length, LogBase& log);
    void decodeNameAndComment(std::uint32_t codePage, LogBase& log);
};
