// ClsZipEntry: entry lookup by id and the entry operations.
#include "archive/cls_zip_entry.h"

#include <new>

#include "base/crit_sec.h"
#include "zip/zip_entry_base.h"
#include "zip/zip_entry_mapped.h"

ClsZipEntry* ClsZipEntry::createNewZipEntry(ZipSystem* zipSystem, std::uint32_t entryId, std::uint32_t hint) {
    ClsZipEntry* entry = new (std::nothrow) ClsZipEntry(zipSystem, entryId, hint);
    if (entry) entry->incRefCount();
    return entry;
}

ClsZipEntry::ClsZipEntry(ZipSystem* zipSystem, std::uint32_t entryId, std::uint32_t hint)
    : zipSystem_(zipSystem), entryId_(entryId), hint_(hint) {
    if (!zipSystem) return;
    CritSecExitor systemLock(zipSystem);
    if (ZipEntryMapped* mapped = asMappedEntry(lookUpEntry())) mapped->addHandle();
}

ClsZipEntry::~ClsZipEntry() {
    ZipSystem* system = zipSystem_.get();
    if (!system) return;
    CritSecExitor systemLock(system);
    if (ZipEntryMapped* mapped = asMappedEntry(lookUpEntry())) mapped->releaseHandle();
}

ZipEntryBase* ClsZipEntry::lookUpEntry() {
    ZipSystem* system = zipSystem_.get();
    if (!system) return nullptr;
    return system->findEntry(entryId_, hint_);
}

template <class F, class R>
R ClsZipEntry::withEntry(F f, R fallback) {
    CritSecExitor lock(this);
    ZipSystem* system = zipSystem_.get();
    if (!system) return fallback;
    // The archive's lock stays held while the entry reads the image: entry
    // objects of one archive share its file window.
    CritSecExitor systemLock(system);
    ZipEntryBase* entry = lookUpEntry();
    return entry ? f(*entry) : fallback;
}

template <class F, class R>
R ClsZipEntry::withNextEntry(F f, R fallback) {
    CritSecExitor lock(this);
    ZipSystem* system = zipSystem_.get();
    if (!system) return fallback;
    CritSecExitor systemLock(system);
    std::uint32_t nextIndex = 0;
    ZipEntryBase* next = system->findNextEntry(entryId_, hint_, nextIndex);
    return next ? f(*system, *next, nextIndex) : fallback;
}

ClsZipEntry* ClsZipEntry::GetNextEntry() {
    return withNextEntry(
        [](ZipSystem& system, ZipEntryBase& next, std::uint32_t index) {
            return createNewZipEntry(&system, next.entryId(), index);
        },
        static_cast<ClsZipEntry*>(nullptr));
}

bool ClsZipEntry::moveToNextEntry() {
    return withNextEntry(
        [this](ZipSystem&, ZipEntryBase& next, std::uint32_t index) {
            if (ZipEntryMapped* mapped = asMappedEntry(lookUpEntry())) mapped->releaseHandle();
            entryId_ = next.entryId();
            hint_ = index;
            if (ZipEntryMapped* mapped = asMappedEntry(&next)) mapped->addHandle();
            return true;
        },
        false);
}

bool ClsZipEntry::getFileName(XString& out) {
    return withEntry(
        [&out](ZipEntryBase& entry) {
            StringBuffer name;
            entry.getFileName(name);
            // setFromUtf8 drops a leading byte-order mark.
            out.setFromUtf8(name);
            return true;
        },
        false);
}

std::uint64_t ClsZipEntry::getUncompressedSize() {
    return withEntry([](ZipEntryBase& e) { return e.getUncompressedSize(); }, std::uint64_t{0});
}

std::uint64_t ClsZipEntry::getCompressedSize() {
    return withEntry([](ZipEntryBase& e) { return e.getCompressedSize(); }, std::uint64_t{0});
}

std::uint32_t ClsZipEntry::getCompressionMethod() {
    return withEntry([](ZipEntryBase& e) { return e.getCompressionMethod(); }, std::uint32_t{0});
}

std::uint32_t ClsZipEntry::getCrc32() {
    return withEntry([](ZipEntryBase& e) { return e.getCrc32(); }, std::uint32_t{0});
}

bool ClsZipEntry::isDirectory() {
    return withEntry([](ZipEntryBase& e) { return e.isDirectory(); }, false);
}

bool ClsZipEntry::isEncrypted() {
    return withEntry(
        [](ZipEntryBase& e) {
            LogNull quiet;
            return e.isPasswordProtected(quiet) || e.isAesMethod(quiet) || e.isAesEncrypted();
        },
        false);
}
