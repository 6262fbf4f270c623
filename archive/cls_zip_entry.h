// ClsZipEntry: the implementation of an entry object. It holds no pointer
// to its entry: each operation finds the entry again by id in the archive's
// entry list (the position hint first), so an entry object whose archive was
// closed or reopened fails cleanly instead of touching freed memory.
#pragma once

#include <cstdint>

#include "base/cls_base.h"
#include "base/ref_counted.h"
#include "text/xstring.h"
#include "zip/zip_system.h"

class LogBase;
class ProgressEvent;
class ProgressMonitor;
class ZipEntryBase;

class ClsZipEntry : public ClsBase {
public:
    // A new entry object with one reference for the caller; null when memory
    // cannot be had.
    static ClsZipEntry* createNewZipEntry(ZipSystem* zipSystem, std::uint32_t entryId, std::uint32_t hint);
    ~ClsZipEntry() override;

    std::uint32_t entryId() const { return entryId_; }

    // The entry after this one (placeholders skipped), or null. No log.
    ClsZipEntry* GetNextEntry();
    // This object stands for the entry after this one; false (unchanged)
    // when there is none.
    bool moveToNextEntry();
    // The entry's path inside the archive; false (out unchanged) when the
    // entry is no longer in the list.
    bool getFileName(XString& out);

    // What a listing shows; each is 0 or false when the entry is gone.
    std::uint64_t getUncompressedSize();
    std::uint64_t getCompressedSize();
    std::uint32_t getCompressionMethod();
    std::uint32_t getCrc32();
    bool isDirectory();
    // Traditional or WinZip AES encryption.
    bool isEncrypted();

    // Writes the entry below the folder: with its own folders (Extract) or
    // straight into it (ExtractInto). events may be null.
    bool Extract(const XString& dir, ProgressEvent* events);
    bool ExtractInto(const XString& dir, ProgressEvent* events);
    // Decodes the entry without writing it anywhere, checking its CRC-32.
    bool Test(ProgressEvent* events);
    bool inflateToBaseDir(bool discardPaths, const XString& dir, ProgressMonitor* progress, LogBase& log);

private:
    bool extractCommon(const char* method, bool discardPaths, const XString& dir, ProgressEvent* events);
    // The entry, looked up under the archive's lock (which the caller holds).
    ZipEntryBase* lookUpEntry();
    ClsZipEntry(ZipSystem* zipSystem, std::uint32_t entryId, std::uint32_t hint);
    // Looks the entry up under the archive's lock and runs f on it; fallback
    // when the entry is gone.
    template <class F, class R>
    R withEntry(F f, R fallback);
    // Finds the entry after this one under both locks and runs
    // f(archive, next entry, its index) on it; fallback when there is none.
    template <class F, class R>
    R withNextEntry(F f, R fallback);

    RefCountedPtr<ZipSystem> zipSystem_;
    std::uint32_t entryId_;
    std::uint32_t hint_;
};
