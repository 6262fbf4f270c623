// TwMultiByteBase: what the public archive and entry classes share -- the
// implementation they stand for, the UTF-8 switch for narrow strings, the
// ten-slot ring that text results live in, and the last-error text.
// TwClassWithCallbacks adds the caller's progress callback.
#pragma once

#include <cstdint>

#include "archive/tw_string.h"
#include "base/progress_event.h"

class ClsBase;
class TwProgressCallback;
class XString;

class TwMultiByteBase : public TwObject {
public:
    static constexpr std::uint32_t kMarker = 0x81F0CA3B;
    static constexpr std::uint32_t kResultSlots = 10;

    ~TwMultiByteBase() override;

    // Narrow strings in and out are UTF-8 when set, ANSI otherwise.
    bool GetUtf8() const { return utf8_; }
    void SetUtf8(bool value) { utf8_ = value; }

    // The text of the last call that started a log on this object. The
    // pointer stays valid for ten further text-returning calls.
    const char* GetLastErrorText();
    bool GetLastMethodSuccess() const;
    // Contexts record their durations and steps log extra detail.
    bool GetVerboseLogging() const;
    void SetVerboseLogging(bool value);

protected:
    TwMultiByteBase() = default;
    // Takes over the caller's reference to the implementation.
    void setBase(ClsBase* base) { base_ = base; }
    ClsBase* base() const { return base_; }
    bool isValidWrapper() const { return marker_ == kMarker; }
    // A narrow argument as text, read by the UTF-8 switch.
    void toXString(const char* narrow, XString& out) const;
    // Advances the ring, fills the slot and returns its narrow text.
    const char* ringResult(const XString& text);

private:
    TwString* nextSlot();

    ClsBase* base_ = nullptr;
    bool utf8_ = false;
    std::uint32_t ringIndex_ = 0;
    TwString* resultRing_[kResultSlots] = {};
    std::uint32_t marker_ = kMarker;
};

class TwClassWithCallbacks : public TwMultiByteBase {
public:
    // The caller keeps the callback alive while this object's calls run.
    void SetEventCallbackObject(TwProgressCallback* callback) { callback_ = callback; }
    TwProgressCallback* GetEventCallbackObject() const { return callback_; }
    void SetCallbackValue(std::uint32_t value) { callbackValue_ = value; }
    std::uint32_t GetCallbackValue() const { return callbackValue_; }

protected:
    TwClassWithCallbacks() = default;
    // Runs call with the caller's callback routed in as progress events, or
    // with no events when there is no callback.
    template <class F>
    bool callWithEvents(F call) {
        if (!callback_) return call(nullptr);
        PevCallbackRouter router(callback_, PevCallbackRouter::kKindProgressCallback);
        return call(&router);
    }

private:
    TwProgressCallback* callback_ = nullptr;
    std::uint32_t callbackValue_ = 0;
};
