// ZipEntryMapped: an entry of an opened archive. The walk of the central
// directory creates it knowing only where its central header lies; the
// header is read and decoded on first use.
#pragma once

#include <cstdint>
#include <memory>

#include "zip/zip_entry_base.h"
#include "zip/zip_entry_info.h"

class ZipEntryMapped : public ZipEntryBase {
public:
    ZipEntryMapped(ZipSystem* owner, std::uint32_t mappedZipId, std::uint64_t centralHeaderPos);
    ~ZipEntryMapped() override;

    std::uint64_t centralHeaderPos() const { return centralHeaderPos_; }

    // Loads the central header unless that was done; false when there is no
    // image or the header cannot be read (logged into log).
    bool ensureCentralLoaded(LogBase& log);
    // The decoded record, null before the first load attempt.
    ZipEntryInfo* info() const { return info_.get(); }

    std::uint32_t getCrc32() override;
    void getFileName(StringBuffer& out) override;
    void getFileNameHex(StringBuffer& out) override;
    std::uint64_t getCompressedSize() override;
    std::uint64_t getUncompressedSize() override;
    int getCompressionLevel() override;
    void setCompressionLevel(int level) override;
    std::uint32_t getCompressionMethod() override;
    void setCompressionMethod(std::uint32_t method) override;
    bool isDirectory() override;
    bool isAesEncrypted() override;
    std::uint32_t getAesKeyLength() override;
    void getDosModTime(TarnwelSysTime& out) override;
    void getComment(StringBuffer& out) override;
    std::uint32_t getFileAttributes() override;
    bool isPasswordProtected(LogBase& log) override;
    bool isAesMethod(LogBase& log) override;
    // Loads the local header unless that was done (central header first).
    bool ensureLocalLoaded(LogBase& log);

    // The entry objects handed to callers that stand for this entry, and the
    // decodes running on it, under the archive's lock. The decoded record is
    // kept while either is there and dropped when the last caller's object
    // goes (it loads again on the next use): walking a large archive holds
    // one record at a time, not one per entry.
    void addHandle() { ++handles_; }
    void releaseHandle();
    void pin() { ++pins_; }
    void unpin() { --pins_; }

    // Set when the entry's local header and data share bytes with another
    // entry's or with the central directory (see entry_overlap.h).
    bool dataOverlaps() const { return dataOverlaps_; }
    void setDataOverlaps() { dataOverlaps_ = true; }

private:
    // The record after a load attempt with a discarding log (null when it
    // cannot be created).
    ZipEntryInfo* loaded();

    std::uint64_t centralHeaderPos_;
    std::unique_ptr<ZipEntryInfo> info_;
    std::uint32_t handles_ = 0;
    std::uint32_t pins_ = 0;
    bool dataOverlaps_ = false;
};

// Keeps an entry's decoded record for the time of a decode.
class EntryRecordPin {
public:
    explicit EntryRecordPin(ZipEntryMapped& entry) : entry_(entry) { entry_.pin(); }
    ~EntryRecordPin() { entry_.unpin(); }
    EntryRecordPin(const EntryRecordPin&) = delete;
    EntryRecordPin& operator=(const EntryRecordPin&) = delete;

private:
    ZipEntryMapped& entry_;
};

// The entry as an archive entry, or null for any other kind of entry.
inline ZipEntryMapped* asMappedEntry(ZipEntryBase* entry) {
    return entry && entry->entryKind() == ZipEntryBase::kArchiveEntry ? static_cast<ZipEntryMapped*>(entry) : nullptr;
}
