// ClsZip: the archive object's implementation. It owns the archive's shared
// state (ZipSystem), opens an archive from a file or from bytes in memory,
// reads its central directory into entries, counts them and hands out the
// first one. Every public method runs under the object's lock and records
// its steps in the object's log.
#pragma once

#include <cstdint>

#include "base/cls_base.h"
#include "text/string_buffer.h"
#include "text/xstring.h"
#include "zip/central_dir.h"

class ClsZipEntry;
class ExeImage;
class MemoryData;
class ProgressEvent;
class ProgressMonitor;
class ZipSystem;

class ClsZip : public ClsBase {
public:
    // File-mode reads below this size fill a window of this size, so that a
    // walk over a large central directory costs one system read per window.
    // Measured on 100,000 stored entries (tools/odzip/bench_list.py): with
    // exact reads (several system reads per entry) `odzip list` took 1.4x
    // the time of `unzip -l`; with 64 KiB windows 0.65x.
    static constexpr std::uint32_t kFileReadAhead = 64 * 1024;

    // A new archive object with a fresh ZipSystem, holding one reference for
    // the caller; null when memory cannot be had.
    static ClsZip* createNewCls();
    ~ClsZip() override;

    // Public methods (the wrappers set lastMethodSuccess).
    void SetOemCodePage(std::uint32_t codePage);
    std::uint32_t GetOemCodePage();
    bool OpenZip(const XString& path, ProgressEvent* events);
    // The archive stored as a named resource in the program's own executable.
    bool OpenMyEmbedded(const XString& resourceName);
    // The same for another executable, given its path (an installer, for
    // tools and support staff).
    bool OpenExeEmbedded(const XString& exePath, const XString& resourceName);
    std::uint32_t GetEntryCount();
    ClsZipEntry* FirstEntry();

    // Opens a copy of length bytes as the archive (the embedded-package road).
    bool openFromMemory(const void* bytes, std::uint32_t length, ProgressMonitor* progress, LogBase& log);
    // Inner open by path.
    bool openZip(const XString& path, ProgressMonitor* progress, LogBase& log);
    // The central directory walk over the current image.
    bool openFromMemData(MemoryData& image, ProgressMonitor* progress, LogBase& log);
    bool getCentralDirLocations(LogBase& log);
    // Forgets the open archive: its entries, its image and the file it held.
    void closeZip(LogBase& log);

    // Settings the encryption and extraction code use.
    void setPassword(const XString& password);
    void getPasswordCharset(StringBuffer& out);
    void setPasswordCharset(const char* name);
    std::uint32_t encryption() const { return encryption_; }
    std::uint32_t keyLength() const { return keyLength_; }

    ZipSystem* zipSystem() const { return zipSystem_; }
    std::uint32_t mappedZipId() const { return mappedZipId_; }
    const od::CentralDirLocations& locations() const { return locations_; }
    const StringBuffer& archiveComment() const { return comment_; }
    const XString& archivePath() const { return archivePath_; }
    const XString& lastOpenedPath() const { return lastOpenedPath_; }

private:
    explicit ClsZip(ZipSystem* zipSystem);
    // The lookup in an opened executable and the open of the bytes found.
    bool openEmbeddedResource(const ExeImage* exe, const XString& resourceName, LogBase& log);
    void copySettingsFromSystem();
    void copyEncryptionBack(LogBase& log);

    od::CentralDirLocations locations_;
    std::uint32_t encryption_ = 0;
    std::uint32_t keyLength_ = 128;
    XString password_;
    XString archivePath_;
    XString lastOpenedPath_;
    StringBuffer comment_;  // the archive comment, as stored
    ZipSystem* zipSystem_;  // one counted reference
    std::uint32_t mappedZipId_;
};
