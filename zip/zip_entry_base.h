// ZipEntryBase: what every entry of an archive's entry list has in common,
// and the operations each kind of entry answers. A bare ZipEntryBase is a
// placeholder that iteration skips; archive entries are ZipEntryMapped.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "text/string_buffer.h"
#include "zip/dos_time.h"

class LogBase;
class XString;
class ZipSystem;

class ZipEntryBase {
public:
    static constexpr std::uint32_t kMarker = 0xAABBCCDD;

    enum Kind : std::uint32_t {
        kArchiveEntry = 0,  // ZipEntryMapped
        kFileEntry = 1,
        kDataEntry = 2,
        kPlaceholder = 3,
        kWriterDirectory = 4,
    };

    // The owner's entry list keeps the entry; the owner outlives it.
    ZipEntryBase(ZipSystem* owner, std::uint32_t kind);
    virtual ~ZipEntryBase();
    ZipEntryBase(const ZipEntryBase&) = delete;
    ZipEntryBase& operator=(const ZipEntryBase&) = delete;

    bool isValidEntry() const { return marker_ == kMarker; }
    std::uint32_t entryKind() const { return kind_; }
    std::uint32_t entryId() const { return entryId_; }
    std::uint32_t mappedZipId() const { return mappedZipId_; }
    ZipSystem* owner() const { return owner_; }

    virtual std::uint32_t getCrc32();
    // The entry's path inside the archive as UTF-8, after the name filter.
    virtual void getFileName(StringBuffer& out);
    virtual void getFileNameHex(StringBuffer& out);
    virtual std::uint64_t getCompressedSize();
    virtual std::uint64_t getUncompressedSize();
    virtual int getCompressionLevel();
    virtual void setCompressionLevel(int level);
    virtual std::uint32_t getCompressionMethod();
    virtual void setCompressionMethod(std::uint32_t method);
    virtual bool isDirectory();
    virtual bool isAesEncrypted();
    virtual std::uint32_t getAesKeyLength();
    virtual void getDosModTime(TarnwelSysTime& out);
    virtual void getLastModTime(TarnwelSysTime& out);
    virtual void setLastModTime(const TarnwelSysTime& value);
    virtual void getComment(StringBuffer& out);
    virtual void setComment(const StringBuffer& value);
    virtual std::uint32_t getFileAttributes();
    virtual bool isPasswordProtected(LogBase& log);
    virtual bool isAesMethod(LogBase& log);
    // Process-wide entry ids: never 0.
    static std::uint32_t nextEntryId();

protected:
    void setMappedZipId(std::uint32_t id) { mappedZipId_ = id; }
    // Writer-side overrides; when present they win over stored values.
    const StringBuffer* nameOverride() const { return nameOverride_.get(); }
    const StringBuffer* commentOverride() const { return commentOverride_.get(); }

private:
    std::uint32_t marker_ = kMarker;
    std::uint32_t kind_;
    std::uint32_t entryId_;
    std::uint32_t mappedZipId_ = 0;
    ZipSystem* owner_;

protected:
    std::uint8_t flags_ = 0;             // bit 1: archive entry
    std::uint8_t compressionLevel_ = 6;
    bool hasModTimeOverride_ = false;
    std::uint16_t overrideDosTime_ = 0;
    std::uint16_t overrideDosDate_ = 0;

private:
    std::unique_ptr<StringBuffer> nameOverride_;
    std::unique_ptr<StringBuffer> commentOverride_;
};
