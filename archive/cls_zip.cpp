// ClsZip: opening, counting and the first entry.
#include "archive/cls_zip.h"

#include <cstring>
#include <memory>
#include <new>

#include "archive/cls_zip_entry.h"
#include "base/crit_sec.h"
#include "base/id_counter.h"
#include "base/progress_monitor.h"
#include "base/system.h"
#include "pe/exe_image.h"
#include "zip/memory_data.h"
#include "zip/zip_system.h"

namespace {

od::IdCounter& mappedZipIds() {
    static od::IdCounter counter;
    return counter;
}

constexpr const char* kGzipWarning =
    "Warning: The .gz file extension indicates a GZip file format.  This is not the same format as a .zip "
    "archive.  Gzip compressed files should be decompressed using Tarnwel.Gzip (or TwGzip)";

}  // namespace

ClsZip* ClsZip::createNewCls() {
    ZipSystem* system = new (std::nothrow) ZipSystem();
    if (!system) return nullptr;
    ClsZip* zip = new (std::nothrow) ClsZip(system);
    if (!zip) {
        delete system;
        return nullptr;
    }
    zip->incRefCount();
    return zip;
}

ClsZip::ClsZip(ZipSystem* zipSystem) : zipSystem_(zipSystem), mappedZipId_(mappedZipIds().next()) {
    zipSystem_->incRefCount();
    password_.setWipeOnFree(true);
}

ClsZip::~ClsZip() {
    LogNull quiet;
    closeZip(quiet);
    if (zipSystem_) zipSystem_->decRefCount();
    zipSystem_ = nullptr;
}

void ClsZip::SetOemCodePage(std::uint32_t codePage) {
    CritSecExitor lock(this);
    if (zipSystem_) zipSystem_->setOemCodePage(codePage);
}

std::uint32_t ClsZip::GetOemCodePage() {
    CritSecExitor lock(this);
    return zipSystem_ ? zipSystem_->oemCodePage() : od::sys::oemCodePage();
}

void ClsZip::copySettingsFromSystem() {
    if (!zipSystem_) return;
    encryption_ = zipSystem_->encryption();
    keyLength_ = zipSystem_->keyLength();
    password_.setFromX(zipSystem_->password());
}

void ClsZip::copyEncryptionBack(LogBase& log) {
    encryption_ = zipSystem_->encryption();
    keyLength_ = zipSystem_->keyLength();
    if (encryption_ != 0) {
        log.LogDataLong("encryption", static_cast<std::int32_t>(encryption_));
        log.LogDataLong("keyLength", static_cast<std::int32_t>(keyLength_));
    }
}

bool ClsZip::OpenZip(const XString& path, ProgressEvent* events) {
    CritSecExitor lock(this);
    LogContextExitor ctx(this, "OpenZip");
    LogBase& log = this->log();
    if (path.getUtf8Sb().endsWith(".gz")) log.LogError(kGzipWarning);
    ProgressMonitorPtr progress(events, heartbeatMs(), percentDoneScale(), 0);
    const bool ok = openZip(path, progress.get(), log);
    if (ok) lastOpenedPath_.setFromX(path);
    logSuccessFailure(ok);
    return ok;
}

bool ClsZip::openZip(const XString& path, ProgressMonitor* progress, LogBase& log) {
    CritSecExitor lock(this);
    LogContextExitor ctx(log, "openZip");
    log.LogDataX("zipPath", path);
    log.LogDataLong("oemCodePage", static_cast<std::int32_t>(GetOemCodePage()));
    const std::uint32_t startTick = log.tickNow();

    copySettingsFromSystem();
    closeZip(log);
    archivePath_.setFromX(path);

    MemoryData* image = nullptr;
    {
        CritSecExitor systemLock(zipSystem_);
        image = zipSystem_->newMappedZip(mappedZipId_);
    }
    if (!image) {
        log.LogError("No mapped zip (4)");
        return false;
    }
    if (!image->setFromFile(path.getUtf8(), log)) return false;
    image->setReadAhead(kFileReadAhead);
    if (!openFromMemData(*image, progress, log)) return false;
    log.LogElapsedMs("timeToOpenMillisec", startTick);
    copyEncryptionBack(log);
    return true;
}

bool ClsZip::openFromMemory(const void* bytes, std::uint32_t length, ProgressMonitor* progress, LogBase& log) {
    CritSecExitor lock(this);
    CritSecExitor systemLock(zipSystem_);
    if (length == 0 || !bytes) {
        log.LogError("Data length must be > 0");
        return false;
    }
    log.LogDataLong("oemCodePage", static_cast<std::int32_t>(GetOemCodePage()));
    copySettingsFromSystem();

    // 32 spare zero bytes after the copy, as the block has always had.
    const std::uint64_t blockSize = std::uint64_t{length} + 32;
    std::uint8_t* block = nullptr;
    if (blockSize <= SIZE_MAX) block = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(blockSize)];
    if (!block) {
        log.LogError("Failed to copy zip in-memory zip image.");
        log.LogDataInt64("numBytes", length);
        return false;
    }
    std::memcpy(block, bytes, length);
    std::memset(block + length, 0, 32);

    closeZip(log);
    MemoryData* image = zipSystem_->newMappedZip(mappedZipId_);
    if (!image) {
        delete[] block;
        return false;
    }
    image->setData(block, length, true);
    if (!openFromMemData(*image, progress, log)) return false;
    copyEncryptionBack(log);
    return true;
}

bool ClsZip::OpenMyEmbedded(const XString& resourceName) {
    CritSecExitor lock(this);
    LogContextExitor ctx(this, "OpenMyEmbedded");
    LogBase& log = this->log();
    log.LogDataLong("oemCodePage", static_cast<std::int32_t>(GetOemCodePage()));
    copySettingsFromSystem();
    const std::unique_ptr<ExeImage> exe = ExeImage::openOwnExe(log);
    if (!exe) {
        log.LogError("Failed to open my EXE");
        return false;
    }
    return openEmbeddedResource(exe.get(), resourceName, log);
}

bool ClsZip::OpenExeEmbedded(const XString& exePath, const XString& resourceName) {
    CritSecExitor lock(this);
    LogContextExitor ctx(this, "OpenExeEmbedded");
    LogBase& log = this->log();
    log.LogDataX("exePath", exePath);
    log.LogDataLong("oemCodePage", static_cast<std::int32_t>(GetOemCodePage()));
    copySettingsFromSystem();
    const std::unique_ptr<ExeImage> exe = ExeImage::openExe(exePath.getUtf8(), log);
    if (!exe) {
        log.LogError("Failed to open EXE");
        return false;
    }
    return openEmbeddedResource(exe.get(), resourceName, log);
}

// The image stays mapped only until openFromMemory has taken its copy.
bool ClsZip::openEmbeddedResource(const ExeImage* exe, const XString& resourceName, LogBase& log) {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!exe->findResourceByName(resourceName.getAnsi(), data, size, nullptr)) {
        log.LogError("Resource not found within my EXE");
        log.LogDataX("resourceName", resourceName);
        return false;
    }
    return openFromMemory(data, size, nullptr, log);
}

void ClsZip::closeZip(LogBase& log) {
    CritSecExitor lock(this);
    locations_.clear();
    lastOpenedPath_.clear();
    // A comment kept from an earlier archive would be reported for this one.
    comment_.clear();
    if (zipSystem_) zipSystem_->clearZipSystem(log);
}

bool ClsZip::getCentralDirLocations(LogBase& log) {
    CritSecExitor lock(this);
    CritSecExitor systemLock(zipSystem_);
    locations_.clear();
    MemoryData* image = zipSystem_->getMappedZip(mappedZipId_);
    if (!image) {
        log.LogError("No mapped zip (2)");
        return false;
    }
    return od::readCentralDirLocations(*image, locations_, comment_, log);
}

bool ClsZip::openFromMemData(MemoryData& image, ProgressMonitor*, LogBase& log) {
    CritSecExitor lock(this);
    LogContextExitor ctx(log, "openFromMemData");
    if (!zipSystem_) return false;
    CritSecExitor systemLock(zipSystem_);
    if (!getCentralDirLocations(log)) {
        log.LogError("Failed to get central dir locations.");
        return false;
    }
    if (!od::walkCentralDir(*zipSystem_, image, mappedZipId_, locations_, log)) return false;
    zipSystem_->detectEncryption(log);
    return true;
}

std::uint32_t ClsZip::GetEntryCount() {
    CritSecExitor lock(this);
    if (!zipSystem_) return 0;
    CritSecExitor systemLock(zipSystem_);
    std::uint32_t files = 0;
    const std::uint32_t n = zipSystem_->entryCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        ZipEntryBase* entry = zipSystem_->getEntryAt(i);
        if (entry && !entry->isDirectory()) ++files;
    }
    return files;
}

ClsZipEntry* ClsZip::FirstEntry() {
    CritSecExitor lock(this);
    LogContextExitor ctx(this, "FirstEntry");
    if (!zipSystem_) return nullptr;
    CritSecExitor systemLock(zipSystem_);
    ZipEntryBase* entry = zipSystem_->getEntryAt(0);
    if (!entry) return nullptr;
    return ClsZipEntry::createNewZipEntry(zipSystem_, entry->entryId(), 0);
}

void ClsZip::setPassword(const XString& password) {
    CritSecExitor lock(this);
    if (zipSystem_) zipSystem_->setPassword(password);
    password_.setFromX(password);
}

void ClsZip::getPasswordCharset(StringBuffer& out) {
    CritSecExitor lock(this);
    out.clear();
    if (zipSystem_) out.assign(zipSystem_->passwordCharset());
}

void ClsZip::setPasswordCharset(const char* name) {
    CritSecExitor lock(this);
    if (zipSystem_) zipSystem_->setPasswordCharset(name);
}
