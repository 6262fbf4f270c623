// Marking entry names as UTF-8: the archive is read through the same image,
// end record reader and walk as an opened archive, every header position is
// checked before the first byte changes, and the names are read back as a
// reader with the given code page sees them.
#include "zip/utf8_name_flag.h"

#include <cstring>
#include <limits>

#include "base/log_base.h"
#include "base/ref_counted.h"
#include "zip/byte_cursor.h"
#include "zip/central_dir.h"
#include "zip/local_header.h"
#include "zip/memory_data.h"
#include "zip/name_code_page.h"
#include "zip/zip_entry_info.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace od {
namespace {

using namespace zipfmt;

constexpr std::uint32_t kImageId = 1;
constexpr std::size_t kFlagsInCentralHeader = 8;
constexpr std::size_t kFlagsInLocalHeader = 6;

// An archive opened from a copy of the bytes (with the spare zero bytes an
// opened image always has), walked into its entries.
struct WalkedArchive {
    RefCountedPtr<ZipSystem> system{new ZipSystem()};
    bool ok = false;

    WalkedArchive(const std::vector<std::uint8_t>& bytes, std::uint32_t codePage, LogBase& log) {
        system->setOemCodePage(codePage);
        MemoryData* image = system->newMappedZip(kImageId);
        auto* block = new (std::nothrow) std::uint8_t[bytes.size() + 32]();
        if (!image || !block) {
            delete[] block;
            log.LogError("Out of memory reading the archive.");
            return;
        }
        if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
        image->setData(block, static_cast<std::uint32_t>(bytes.size()));
        CentralDirLocations locations;
        StringBuffer comment;
        ok = readCentralDirLocations(*image, locations, comment, log) &&
             walkCentralDir(*system, *image, kImageId, locations, log);
    }
    MemoryData* image() { return system->getMappedZip(kImageId); }
    ZipEntryMapped* entry(std::uint32_t i) { return static_cast<ZipEntryMapped*>(system->getEntryAt(i)); }
};

// Names in a legacy code page never hold a zero byte; UTF-16LE text of a
// file name always does (every ASCII character has one). So a name with
// zero bytes that is clean UTF-16LE -- even length, no control characters,
// surrogates only in pairs -- was written as UTF-16LE.
bool isUtf16LeName(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0 || count % 2 != 0 || std::memchr(bytes, 0, count) == nullptr) return false;
    for (std::size_t i = 0; i < count; i += 2) {
        const std::uint16_t unit = loadLe16(bytes + i);
        if (unit < 0x20) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low half without its high half
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 >= count) return false;
            const std::uint16_t low = loadLe16(bytes + i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            i += 2;
        }
    }
    return true;
}

// How readers take the stored name. A Unicode path field that belongs to the
// stored name wins over it (the entry's record knows whether it does).
NameFlagState stateOf(const ZipEntryInfo& info, const std::string& stored) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stored.data());
    const bool flagged = (info.bitFlags & kFlagUtf8) != 0;
    const bool utf8 = std::memchr(bytes, 0, stored.size()) == nullptr && isValidUtf8(bytes, stored.size());
    if (flagged) return utf8 ? NameFlagState::kAlreadyUtf8 : NameFlagState::kFlaggedNotUtf8;
    if (utf8) return NameFlagState::kMarked;
    if (info.nameFromUnicodePath) return NameFlagState::kUnicodePathField;
    return isUtf16LeName(bytes, stored.size()) ? NameFlagState::kUtf16Le : NameFlagState::kNotUtf8;
}

}  // namespace

bool markUtf8Names(std::vector<std::uint8_t>& archive, std::uint32_t codePage, std::vector<EntryNameFlag>& entries,
                   LogBase& log) {
    LogContextExitor ctx(log, "markUtf8Names");
    entries.clear();
    if (archive.size() > std::numeric_limits<std::uint32_t>::max() - 32) {
        log.LogError("Archive too large to be held in memory.");
        return false;
    }
    std::vector<std::size_t> flagPositions;
    {
        WalkedArchive walked(archive, codePage, log);
        if (!walked.ok) return false;
        MemoryData& image = *walked.image();
        for (std::uint32_t i = 0; i < walked.system->entryCount(); ++i) {
            ZipEntryMapped* entry = walked.entry(i);
            if (!entry->ensureCentralLoaded(log)) return false;
            const ZipEntryInfo& info = *entry->info();
            EntryNameFlag result;
            // The name as stored, trailing zero bytes included.
            const std::uint8_t* stored =
                info.nameLen ? image.getBytes(info.centralHeaderPos + kCentralHeaderLen, info.nameLen, log) : nullptr;
            if (stored) result.storedName.assign(reinterpret_cast<const char*>(stored), info.nameLen);
            result.state = stateOf(info, result.storedName);
            const bool mark = result.state == NameFlagState::kMarked;
            entries.push_back(std::move(result));
            if (!mark) continue;

            const std::uint8_t* local = image.getBytes(info.lfhOffset, kLocalHeaderLen, log);
            if (!local || loadLe32(local) != kLocalHeaderSignature) {
                log.LogError("No local header where the central header says.");
                log.LogDataInt64("localHeaderPos", static_cast<std::int64_t>(info.lfhOffset));
                entries.clear();
                return false;
            }
            flagPositions.push_back(static_cast<std::size_t>(info.centralHeaderPos) + kFlagsInCentralHeader);
            flagPositions.push_back(static_cast<std::size_t>(info.lfhOffset) + kFlagsInLocalHeader);
        }
    }
    // The flags' high byte: bit 11 of the little-endian 16-bit field.
    std::vector<std::uint8_t> patched(archive);
    for (const std::size_t at : flagPositions) patched[at + 1] |= static_cast<std::uint8_t>(kFlagUtf8 >> 8);

    WalkedArchive marked(patched, codePage, log);
    if (!marked.ok || marked.system->entryCount() != entries.size()) {
        entries.clear();
        return false;
    }
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        StringBuffer name;
        marked.entry(i)->getFileName(name);
        entries[i].name.assign(name.view());
    }
    archive.swap(patched);
    return true;
}

}  // namespace od
