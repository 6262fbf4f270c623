// Progress events and their routing to the caller's callback.
#include "base/progress_event.h"

TwProgressCallback::~TwProgressCallback() = default;
void TwProgressCallback::PercentDone(int, bool&) {}
void TwProgressCallback::AbortCheck(bool&) {}

ProgressEvent::~ProgressEvent() { marker_ = 0; }

void ProgressEvent::raisePercentDone(std::uint32_t pct, bool& abort) {
    if (!isValidEvent()) return;
    onPercentDone(pct, abort);
    if (abort) abortFlag_ = true;
}

void ProgressEvent::raiseAbortCheck(bool& abort) {
    if (!isValidEvent()) return;
    onAbortCheck(abort);
    if (abort) abortFlag_ = true;
}

void ProgressEvent::onPercentDone(std::uint32_t, bool&) {}
void ProgressEvent::onAbortCheck(bool&) {}

PevCallbackRouter::PevCallbackRouter(TwProgressCallback* callback, std::uint32_t kind)
    : callback_(callback), kind_(kind) {}

PevCallbackRouter::~PevCallbackRouter() = default;

TwProgressCallback* PevCallbackRouter::progressCallback() const {
    return kind_ == kKindProgressCallback ? callback_ : nullptr;
}

void PevCallbackRouter::onPercentDone(std::uint32_t pct, bool& abort) {
    if (TwProgressCallback* cb = progressCallback()) cb->PercentDone(static_cast<int>(pct), abort);
}

void PevCallbackRouter::onAbortCheck(bool& abort) {
    if (TwProgressCallback* cb = progressCallback()) cb->AbortCheck(abort);
}
