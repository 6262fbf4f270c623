// TwZip: the calling protocol around ClsZip.
#include "archive/tw_zip.h"

#include <new>

#include "archive/cls_zip.h"
#include "archive/cls_zip_entry.h"
#include "archive/tw_zip_entry.h"
#include "text/xstring.h"

TwZip::TwZip() {
    impl_ = ClsZip::createNewCls();
    setBase(impl_);
}

TwZip::~TwZip() { impl_ = nullptr; }  // the base releases the reference

bool TwZip::implValid() const { return impl_ && impl_->isValidClsBase(); }

void TwZip::SetOemCodePage(int codePage) {
    if (impl_) impl_->SetOemCodePage(static_cast<std::uint32_t>(codePage));
}

int TwZip::GetOemCodePage() { return impl_ ? static_cast<int>(impl_->GetOemCodePage()) : 0; }

bool TwZip::OpenZip(const char* zipPath) {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    XString path;
    toXString(zipPath, path);
    const bool ok = callWithEvents([&](ProgressEvent* events) { return impl_->OpenZip(path, events); });
    impl_->setLastMethodSuccess(ok);
    return ok;
}

int TwZip::GetEntryCount() { return impl_ ? static_cast<int>(impl_->GetEntryCount()) : 0; }

TwZipEntry* TwZip::FirstEntry() {
    if (!implValid()) return nullptr;
    impl_->setLastMethodSuccess(false);
    TwZipEntry* first = TwZipEntry::wrap(impl_->FirstEntry(), GetUtf8());
    if (first) impl_->setLastMethodSuccess(true);
    return first;
}

void TwZip::SetPassword(const char* password) {
    if (!implValid()) return;
    XString value;
    value.setWipeOnFree(true);
    toXString(password, value);
    impl_->setPassword(value);
}

const char* TwZip::GetPwdCharset() {
    if (!implValid()) return "";
    StringBuffer name;
    impl_->getPasswordCharset(name);
    XString text;
    text.setFromUtf8(name);
    return ringResult(text);
}

void TwZip::SetPwdCharset(const char* charset) {
    if (!implValid()) return;
    XString value;
    toXString(charset, value);
    impl_->setPasswordCharset(value.getUtf8());
}

bool TwZip::OpenMyEmbedded(const char* resourceName) {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    XString name;
    toXString(resourceName, name);
    const bool ok = impl_->OpenMyEmbedded(name);
    impl_->setLastMethodSuccess(ok);
    return ok;
}

bool TwZip::OpenExeEmbedded(const char* exePath, const char* resourceName) {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    XString path;
    toXString(exePath, path);
    XString name;
    toXString(resourceName, name);
    const bool ok = impl_->OpenExeEmbedded(path, name);
    impl_->setLastMethodSuccess(ok);
    return ok;
}
