// TwZipEntry: the calling protocol around ClsZipEntry.
#include "archive/tw_zip_entry.h"

#include <new>

#include "archive/cls_zip_entry.h"
#include "text/xstring.h"

TwZipEntry::TwZipEntry(ClsZipEntry* impl) : impl_(impl) { setBase(impl); }

TwZipEntry::~TwZipEntry() { impl_ = nullptr; }  // the base releases the reference

TwZipEntry* TwZipEntry::wrap(ClsZipEntry* impl, bool utf8) {
    if (!impl) return nullptr;
    TwZipEntry* wrapper = new (std::nothrow) TwZipEntry(impl);
    if (!wrapper) {
        impl->decRefCount();
        return nullptr;
    }
    wrapper->SetUtf8(utf8);
    return wrapper;
}

bool TwZipEntry::implValid() const { return impl_ && impl_->isValidClsBase(); }

TwZipEntry* TwZipEntry::GetNextEntry() {
    if (!implValid()) return nullptr;
    impl_->setLastMethodSuccess(false);
    TwZipEntry* next = wrap(impl_->GetNextEntry(), GetUtf8());
    if (next) impl_->setLastMethodSuccess(true);
    return next;
}

bool TwZipEntry::MoveToNextEntry() {
    if (!implValid()) return false;
    const bool moved = impl_->moveToNextEntry();
    impl_->setLastMethodSuccess(moved);
    return moved;
}

void TwZipEntry::GetEntryFileName(TwString& out) {
    if (!implValid() || !out.impl()) return;
    impl_->getFileName(*out.impl());
}

std::uint64_t TwZipEntry::GetUncompressedSize() { return implValid() ? impl_->getUncompressedSize() : 0; }
std::uint64_t TwZipEntry::GetCompressedSize() { return implValid() ? impl_->getCompressedSize() : 0; }
int TwZipEntry::GetCompressionMethod() {
    return implValid() ? static_cast<int>(impl_->getCompressionMethod()) : 0;
}
std::uint32_t TwZipEntry::GetCrc32() { return implValid() ? impl_->getCrc32() : 0; }
bool TwZipEntry::IsDirectory() { return implValid() && impl_->isDirectory(); }
bool TwZipEntry::GetEncrypted() { return implValid() && impl_->isEncrypted(); }
