// ZipSystem: the shared state of one opened archive -- its image, the entry
// list in central directory order and the archive-level settings. The
// archive object owns one; entry objects hold counted references so they
// stay safe to use after the archive object is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/ref_counted.h"
#include "text/string_buffer.h"
#include "text/xstring.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_base.h"

class LogBase;

class ZipSystem : public RefCountedObject {
public:
    ZipSystem();
    ~ZipSystem() override;

    // Releases every entry, the current image and every listed image.
    void clearZipSystem(LogBase& log);

    // Makes a fresh, empty image carrying the id the current one (null when
    // memory cannot be had).
    MemoryData* newMappedZip(std::uint32_t mappedZipId);
    MemoryData* getMappedZip(std::uint32_t mappedZipId);

    // Takes ownership; on failure the entry is released and false returned.
    bool addEntry(ZipEntryBase* entry);
    // Room for count entries, for a walk that knows how many follow.
    void reserveEntries(std::uint64_t count);
    std::uint32_t entryCount();
    ZipEntryBase* getEntryAt(std::uint32_t index);
    // The entry with this id (hint tried first as its index, placeholders
    // never match), its index then in hint; null when there is none. The
    // caller holds the lock.
    ZipEntryBase* findEntry(std::uint32_t entryId, std::uint32_t& hint);
    // The first non-placeholder entry after the one with this id; its index
    // goes to nextIndex. The caller holds the lock.
    ZipEntryBase* findNextEntry(std::uint32_t entryId, std::uint32_t hint, std::uint32_t& nextIndex);

    // The archive's encryption kind from its first non-directory entry.
    void detectEncryption(LogBase& log);

    // Facts of the opened archive, set by the central directory walk: the
    // length of data in front of the archive that its stored positions do
    // not count (added to every local header offset), and the bytes of the
    // central directory.
    std::uint64_t archiveOffset() const { return archiveOffset_; }
    void setArchiveOffset(std::uint64_t length) { archiveOffset_ = length; }
    void setCentralDirSpan(std::uint64_t start, std::uint64_t end) {
        centralDirStart_ = start;
        centralDirEnd_ = end;
    }
    std::uint64_t centralDirStart() const { return centralDirStart_; }
    std::uint64_t centralDirEnd() const { return centralDirEnd_; }
    // Whether the entries' data ranges were compared (once per archive,
    // before the first decode; see entry_overlap.h).
    bool overlapsChecked() const { return overlapsChecked_; }
    void setOverlapsChecked() { overlapsChecked_ = true; }

    std::uint32_t encryption() const { return encryption_; }
    void setEncryption(std::uint32_t kind) { encryption_ = kind; }
    std::uint32_t keyLength() const { return keyLength_; }
    void setKeyLength(std::uint32_t bits) { keyLength_ = bits; }
    std::uint32_t oemCodePage() const { return oemCodePage_; }
    void setOemCodePage(std::uint32_t codePage) { oemCodePage_ = codePage; }
    // Extraction skips, without failing, a file it may not create because
    // of access, sharing or lock errors (a file held open by another
    // program).
    bool ignoreAccessDenied() const { return ignoreAccessDenied_; }
    void setIgnoreAccessDenied(bool value) { ignoreAccessDenied_ = value; }
    // The archive password and the charset its bytes are made in ("ansi"
    // unless set; see _twCharset for the names).
    const XString& password() const { return password_; }
    void setPassword(const XString& value) { password_.setFromX(value); }
    const StringBuffer& passwordCharset() const { return passwordCharset_; }
    void setPasswordCharset(const char* name) { passwordCharset_.assign(name ? name : ""); }

    // Writer-side defaults, kept for the archive writer.
    std::uint32_t defaultCompressionMethod() const { return 8; }
    int defaultCompressionLevel() const { return 6; }
    static const char* const* storedExtensions();

private:
    // The index of the entry with this id, as findEntry finds it, or -1.
    std::int64_t indexOf(std::uint32_t entryId, std::uint32_t hint) const;
    void clearArchiveFacts();

    std::unique_ptr<MemoryData> current_;
    std::vector<std::unique_ptr<MemoryData>> images_;
    std::vector<std::unique_ptr<ZipEntryBase>> entries_;
    std::uint32_t encryption_ = 0;
    std::uint32_t keyLength_ = 128;
    std::uint32_t oemCodePage_;
    bool ignoreAccessDenied_ = true;
    std::uint64_t archiveOffset_ = 0;
    std::uint64_t centralDirStart_ = 0;
    std::uint64_t centralDirEnd_ = 0;
    bool overlapsChecked_ = false;
    XString password_;
    StringBuffer passwordCharset_;
};
