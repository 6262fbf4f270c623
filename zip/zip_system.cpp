// ZipSystem: images, the entry list and the encryption check.
#include "zip/zip_system.h"

#include <new>

#include "base/crit_sec.h"
#include "base/log_base.h"
#include "base/system.h"
#include "zip/zip_entry_info.h"

ZipSystem::ZipSystem() : oemCodePage_(od::sys::oemCodePage()), passwordCharset_("ansi") {
    password_.setWipeOnFree(true);
}

ZipSystem::~ZipSystem() {
    entries_.clear();
    images_.clear();
    current_.reset();
}

const char* const* ZipSystem::storedExtensions() {
    static const char* const extensions[] = {"zip", "gif", "jpg", "gz",  "rar", "jar", "tgz",
                                             "bz2", "z",   "rpm", "msi", "png", nullptr};
    return extensions;
}

void ZipSystem::clearZipSystem(LogBase& log) {
    CritSecExitor lock(this);
    LogContextExitor ctx(log, "clearZipSystem");
    entries_.clear();
    current_.reset();
    images_.clear();
    clearArchiveFacts();
}

void ZipSystem::clearArchiveFacts() {
    archiveOffset_ = 0;
    centralDirStart_ = 0;
    centralDirEnd_ = 0;
    overlapsChecked_ = false;
}

MemoryData* ZipSystem::newMappedZip(std::uint32_t mappedZipId) {
    CritSecExitor lock(this);
    current_.reset();
    clearArchiveFacts();
    current_.reset(new (std::nothrow) MemoryData(mappedZipId));
    return current_.get();
}

MemoryData* ZipSystem::getMappedZip(std::uint32_t mappedZipId) {
    CritSecExitor lock(this);
    if (current_ && current_->mappedZipId() == mappedZipId) return current_.get();
    for (auto& image : images_) {
        if (image->mappedZipId() == mappedZipId) return image.get();
    }
    return nullptr;
}

bool ZipSystem::addEntry(ZipEntryBase* entry) {
    CritSecExitor lock(this);
    std::unique_ptr<ZipEntryBase> owned(entry);
    if (!owned) return false;
    try {
        entries_.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;  // owned still holds the entry and releases it
    }
    return true;
}

void ZipSystem::reserveEntries(std::uint64_t count) {
    CritSecExitor lock(this);
    try {
        entries_.reserve(entries_.size() + static_cast<std::size_t>(count));
    } catch (const std::exception&) {
        // Growing one by one still works.
    }
}

std::uint32_t ZipSystem::entryCount() {
    CritSecExitor lock(this);
    return static_cast<std::uint32_t>(entries_.size());
}

ZipEntryBase* ZipSystem::getEntryAt(std::uint32_t index) {
    CritSecExitor lock(this);
    if (index >= entries_.size()) return nullptr;
    ZipEntryBase* entry = entries_[index].get();
    return entry && entry->isValidEntry() ? entry : nullptr;
}

ZipEntryBase* ZipSystem::findEntry(std::uint32_t entryId, std::uint32_t& hint) {
    const std::int64_t index = indexOf(entryId, hint);
    if (index < 0) return nullptr;
    hint = static_cast<std::uint32_t>(index);
    return entries_[hint].get();
}

std::int64_t ZipSystem::indexOf(std::uint32_t entryId, std::uint32_t hint) const {
    auto matches = [entryId](const ZipEntryBase* e) {
        return e && e->isValidEntry() && e->entryKind() != ZipEntryBase::kPlaceholder && e->entryId() == entryId;
    };
    if (hint < entries_.size() && matches(entries_[hint].get())) return hint;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (matches(entries_[i].get())) return static_cast<std::int64_t>(i);
    }
    return -1;
}

ZipEntryBase* ZipSystem::findNextEntry(std::uint32_t entryId, std::uint32_t hint, std::uint32_t& nextIndex) {
    const std::int64_t at = indexOf(entryId, hint);
    if (at < 0) return nullptr;
    for (std::size_t i = static_cast<std::size_t>(at) + 1; i < entries_.size(); ++i) {
        ZipEntryBase* e = entries_[i].get();
        if (!e || !e->isValidEntry() || e->entryKind() == ZipEntryBase::kPlaceholder) continue;
        nextIndex = static_cast<std::uint32_t>(i);
        return e;
    }
    return nullptr;
}

void ZipSystem::detectEncryption(LogBase& log) {
    CritSecExitor lock(this);
    encryption_ = ZipEntryInfo::kEncryptionNone;
    LogNull quiet;
    for (auto& owned : entries_) {
        ZipEntryBase* entry = owned.get();
        if (!entry || !entry->isValidEntry()) return;
        if (entry->isDirectory()) continue;
        if (entry->isAesMethod(quiet)) {
            encryption_ = ZipEntryInfo::kEncryptionAes;
            if (log.verbose()) log.LogInfo("This zip is AES encrypted.");
        } else if (entry->isPasswordProtected(quiet)) {
            encryption_ = ZipEntryInfo::kEncryptionTraditional;
            if (log.verbose()) log.LogInfo("This zip is password protected.");
        } else if (log.verbose()) {
            log.LogInfo("The 1st non-directory entry in this zip is not encrypted.");
        }
        return;
    }
}
