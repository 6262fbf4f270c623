// TwString over an owned XString.
#include "archive/tw_string.h"

#include <new>

#include "text/xstring.h"

TwObject::~TwObject() = default;

TwString::TwString() : impl_(new (std::nothrow) XString()) {}

TwString::~TwString() {
    delete impl_;
    impl_ = nullptr;
}

const char* TwString::GetString() const { return utf8_ ? GetStringUtf8() : GetStringAnsi(); }

const char* TwString::GetStringUtf8() const { return impl_ ? impl_->getUtf8() : ""; }

const char* TwString::GetStringAnsi() const { return impl_ ? impl_->getAnsi() : ""; }

const char16_t* TwString::GetUnicode() const { return impl_ ? impl_->getUtf16() : u""; }

void TwString::SetString(const char* text) {
    if (!impl_) return;
    if (utf8_) {
        impl_->setFromUtf8(text);
    } else {
        impl_->setFromAnsi(text);
    }
}

void TwString::Clear() {
    if (impl_) impl_->clear();
}

bool TwString::IsEmpty() const { return !impl_ || impl_->isEmpty(); }
