// TwMultiByteBase: result ring, narrow-string conversion, last-error text.
#include "archive/tw_multibyte.h"

#include <new>
#include <string>

#include "base/cls_base.h"
#include "base/crit_sec.h"
#include "text/xstring.h"

TwMultiByteBase::~TwMultiByteBase() {
    marker_ = 0;
    for (TwString*& slot : resultRing_) {
        delete slot;
        slot = nullptr;
    }
    if (base_) base_->decRefCount();
    base_ = nullptr;
}

bool TwMultiByteBase::GetLastMethodSuccess() const {
    return base_ && base_->isValidClsBase() && base_->lastMethodSuccess();
}

bool TwMultiByteBase::GetVerboseLogging() const {
    return base_ && base_->isValidClsBase() && base_->log().verbose();
}

void TwMultiByteBase::SetVerboseLogging(bool value) {
    if (base_ && base_->isValidClsBase()) base_->log().setVerbose(value);
}

void TwMultiByteBase::toXString(const char* narrow, XString& out) const {
    if (utf8_) {
        out.setFromUtf8(narrow);
    } else {
        out.setFromAnsi(narrow);
    }
}

TwString* TwMultiByteBase::nextSlot() {
    ringIndex_ = ringIndex_ >= kResultSlots - 1 ? 0 : ringIndex_ + 1;
    TwString*& slot = resultRing_[ringIndex_];
    if (!slot) slot = new (std::nothrow) TwString();
    if (slot) {
        slot->Clear();
        slot->SetUtf8(utf8_);
    }
    return slot;
}

const char* TwMultiByteBase::ringResult(const XString& text) {
    TwString* slot = nextSlot();
    if (!slot || !slot->impl()) return "";
    slot->impl()->setFromX(text);
    return slot->GetString();
}

const char* TwMultiByteBase::GetLastErrorText() {
    if (!isValidWrapper()) return "Not a valid Tarnwel object.";
    TwString* slot = nextSlot();
    if (!slot || !slot->impl()) return "";
    if (!base_) {
        slot->impl()->setFromUtf8("m_base is NULL.");
        return slot->GetString();
    }
    CritSecExitor lock(base_);
    if (base_->isValidClsBase()) {
        std::string text;
        base_->log().GetLogText(text);
        slot->impl()->setFromUtf8(text.data(), text.size());
    }
    return slot->GetString();
}
