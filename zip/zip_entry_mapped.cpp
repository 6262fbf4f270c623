// ZipEntryMapped: lazy loading and the answers of an archive entry.
#include "zip/zip_entry_mapped.h"

#include <new>

#include "base/log_base.h"
#include "zip/memory_data.h"
#include "zip/zip_system.h"

using namespace od::zipfmt;

ZipEntryMapped::ZipEntryMapped(ZipSystem* owner, std::uint32_t mappedZipId, std::uint64_t centralHeaderPos)
    : ZipEntryBase(owner, kArchiveEntry), centralHeaderPos_(centralHeaderPos) {
    setMappedZipId(mappedZipId);
    flags_ |= 0x02;
}

ZipEntryMapped::~ZipEntryMapped() = default;

void ZipEntryMapped::releaseHandle() {
    if (handles_ == 0 || --handles_ != 0 || pins_ != 0) return;
    info_.reset();
}

bool ZipEntryMapped::ensureCentralLoaded(LogBase& log) {
    if (info_ && info_->centralLoaded) return true;
    ZipSystem* system = owner();
    if (!system) return false;
    MemoryData* image = system->getMappedZip(mappedZipId());
    if (!image) return false;
    if (!info_) {
        info_.reset(new (std::nothrow) ZipEntryInfo());
        if (!info_) return false;
    }
    info_->archiveOffset = system->archiveOffset();
    return info_->loadCentralDirInfo(*image, centralHeaderPos_, system->oemCodePage(), log);
}

ZipEntryInfo* ZipEntryMapped::loaded() {
    LogNull quiet;
    ensureCentralLoaded(quiet);
    return info_.get();
}

std::uint32_t ZipEntryMapped::getCrc32() {
    const ZipEntryInfo* i = loaded();
    return i ? i->crc32 : 0;
}

void ZipEntryMapped::getFileName(StringBuffer& out) {
    out.clear();
    const ZipEntryInfo* i = loaded();
    if (nameOverride()) {
        out.assign(*nameOverride());
    } else if (i && i->utf8Name) {
        out.assign(*i->utf8Name);
    } else if (i) {
        out.assign(i->rawName);
    }
    out.applyNameFilter();
}

void ZipEntryMapped::getFileNameHex(StringBuffer& out) {
    static const char hex[] = "0123456789ABCDEF";
    out.clear();
    const ZipEntryInfo* i = loaded();
    if (!i) return;
    for (std::uint32_t k = 0; k < i->rawName.length(); ++k) {
        const std::uint8_t b = i->rawName.bytes()[k];
        const char pair[2] = {hex[b >> 4], hex[b & 15]};
        out.append(pair, 2);
    }
}

std::uint64_t ZipEntryMapped::getCompressedSize() {
    const ZipEntryInfo* i = loaded();
    return i ? i->compressedSize64 : 0;
}

std::uint64_t ZipEntryMapped::getUncompressedSize() {
    const ZipEntryInfo* i = loaded();
    return i ? i->uncompressedSize64 : 0;
}

int ZipEntryMapped::getCompressionLevel() {
    const ZipEntryInfo* i = loaded();
    return i && i->actualCompressionMethod != 0 ? 6 : 0;
}

// The level and method of an archive entry are what its header says.
void ZipEntryMapped::setCompressionLevel(int) {}
void ZipEntryMapped::setCompressionMethod(std::uint32_t) {}

std::uint32_t ZipEntryMapped::getCompressionMethod() {
    const ZipEntryInfo* i = loaded();
    return i ? i->actualCompressionMethod : 0;
}

bool ZipEntryMapped::isDirectory() {
    const ZipEntryInfo* i = loaded();
    if (!i) return false;
    if (i->externalAttr & kAttrDirectory) return true;
    if (i->uncompressedSize32 != 0) return false;
    // Only a trailing '/' marks a folder; '\' does not.
    return i->rawName.lastByte() == '/';
}

bool ZipEntryMapped::isAesEncrypted() {
    const ZipEntryInfo* i = loaded();
    return i && i->encryption == ZipEntryInfo::kEncryptionAes;
}

std::uint32_t ZipEntryMapped::getAesKeyLength() {
    const ZipEntryInfo* i = loaded();
    return i && i->encryption == ZipEntryInfo::kEncryptionAes ? i->keyLength : 0;
}

void ZipEntryMapped::getDosModTime(TarnwelSysTime& out) {
    const ZipEntryInfo* i = loaded();
    if (!i) {
        out = TarnwelSysTime::localNow();
        return;
    }
    out.setFromDosDateTime(i->lastModDate, i->lastModTime);
}

void ZipEntryMapped::getComment(StringBuffer& out) {
    out.clear();
    const ZipEntryInfo* i = loaded();
    if (commentOverride()) {
        out.assign(*commentOverride());
    } else if (i && i->entryComment) {
        out.assign(*i->entryComment);
    }
}

// Archive entries' attributes are taken from the external attributes when
// the entry is written out.
std::uint32_t ZipEntryMapped::getFileAttributes() { return 128; }

bool ZipEntryMapped::isPasswordProtected(LogBase& log) {
    if (!ensureCentralLoaded(log)) return false;
    const ZipEntryInfo& i = *info_;
    if (i.compressionMethod == kMethodAes || (i.bitFlags & kFlagStrongEncryption)) return false;
    return (i.bitFlags & kFlagEncrypted) != 0;
}

bool ZipEntryMapped::isAesMethod(LogBase& log) {
    if (!ensureCentralLoaded(log)) return false;
    return info_->compressionMethod == kMethodAes;
}

bool ZipEntryMapped::ensureLocalLoaded(LogBase& log) {
    if (!ensureCentralLoaded(log)) return false;
    if (info()->localLoaded) return true;
    ZipSystem* system = owner();
    MemoryData* image = system ? system->getMappedZip(mappedZipId()) : nullptr;
    if (!image) return false;
    return info()->loadLocalFileHeader(*image, centralHeaderPos(), system->oemCodePage(), log);
}
