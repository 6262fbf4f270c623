// ZipEntryBase: the entry id counter and the answers of a placeholder.
#include "zip/zip_entry_base.h"

#include "base/id_counter.h"

namespace {
od::IdCounter& entryIds() {
    static od::IdCounter counter;
    return counter;
}
}  // namespace

std::uint32_t ZipEntryBase::nextEntryId() { return entryIds().next(); }

ZipEntryBase::ZipEntryBase(ZipSystem* owner, std::uint32_t kind)
    : kind_(kind), entryId_(nextEntryId()), owner_(owner) {}

ZipEntryBase::~ZipEntryBase() { marker_ = 0; }

std::uint32_t ZipEntryBase::getCrc32() { return 0; }
void ZipEntryBase::getFileName(StringBuffer& out) {
    out.clear();
    if (nameOverride_) {
        out.assign(*nameOverride_);
        out.applyNameFilter();
    }
}
void ZipEntryBase::getFileNameHex(StringBuffer& out) { out.clear(); }
std::uint64_t ZipEntryBase::getCompressedSize() { return 0; }
std::uint64_t ZipEntryBase::getUncompressedSize() { return 0; }
int ZipEntryBase::getCompressionLevel() { return compressionLevel_; }
void ZipEntryBase::setCompressionLevel(int level) {
    compressionLevel_ = static_cast<std::uint8_t>(level < 0 ? 0 : (level > 9 ? 9 : level));
}
std::uint32_t ZipEntryBase::getCompressionMethod() { return 0; }
void ZipEntryBase::setCompressionMethod(std::uint32_t) {}
bool ZipEntryBase::isDirectory() { return false; }
bool ZipEntryBase::isAesEncrypted() { return false; }
std::uint32_t ZipEntryBase::getAesKeyLength() { return 0; }
void ZipEntryBase::getDosModTime(TarnwelSysTime& out) { out = TarnwelSysTime::localNow(); }

void ZipEntryBase::getLastModTime(TarnwelSysTime& out) {
    if (hasModTimeOverride_) {
        out.setFromDosDateTime(overrideDosDate_, overrideDosTime_);
    } else {
        getDosModTime(out);
    }
}

void ZipEntryBase::setLastModTime(const TarnwelSysTime& value) {
    value.toDosDateTime(overrideDosDate_, overrideDosTime_);
    hasModTimeOverride_ = true;
}

void ZipEntryBase::getComment(StringBuffer& out) {
    out.clear();
    if (commentOverride_) out.assign(*commentOverride_);
}

void ZipEntryBase::setComment(const StringBuffer& value) {
    if (!commentOverride_) commentOverride_ = std::make_unique<StringBuffer>();
    commentOverride_->assign(value);
}

std::uint32_t ZipEntryBase::getFileAttributes() { return 128; }
bool ZipEntryBase::isPasswordProtected(LogBase&) { return false; }
bool ZipEntryBase::isAesMethod(LogBase&) { return false; }
