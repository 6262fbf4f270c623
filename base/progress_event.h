// Progress events: the callback interface a caller of the archive object
// implements (TwProgressCallback), the event object a ProgressMonitor raises
// its events on (ProgressEvent), and PevCallbackRouter, the per-call event
// object that forwards them to the caller's callback.
#pragma once

#include <cstdint>

// Implemented by the caller. Both methods may run often during a long call;
// setting abort to true stops the call at its next check.
class TwProgressCallback {
public:
    virtual ~TwProgressCallback();
    // pct runs from 0 up to the object's percent-done scale (100 by default).
    virtual void PercentDone(int pct, bool& abort);
    // The heartbeat: called every heartbeat interval while no percent moves.
    virtual void AbortCheck(bool& abort);
};

class ProgressEvent {
public:
    static constexpr std::uint32_t kMarker = 0x77109ACD;

    ProgressEvent() = default;
    virtual ~ProgressEvent();
    ProgressEvent(const ProgressEvent&) = delete;
    ProgressEvent& operator=(const ProgressEvent&) = delete;

    bool isValidEvent() const { return marker_ == kMarker; }
    // Set once any event came back with an abort; it stays set.
    bool abortFlag() const { return abortFlag_; }

    // Raise an event. Nothing happens on an object whose marker is wrong.
    void raisePercentDone(std::uint32_t pct, bool& abort);
    void raiseAbortCheck(bool& abort);

protected:
    virtual void onPercentDone(std::uint32_t pct, bool& abort);
    virtual void onAbortCheck(bool& abort);

private:
    std::uint32_t marker_ = kMarker;
    bool abortFlag_ = false;
};

// Built on the stack for one public call when the caller registered a
// callback. The caller keeps the callback alive while its calls run.
class PevCallbackRouter : public ProgressEvent {
public:
    // Which form of callback object the pointer refers to; events for a
    // kind the router does not know are ignored.
    static constexpr std::uint32_t kKindProgressCallback = 1;

    PevCallbackRouter(TwProgressCallback* callback, std::uint32_t kind);
    ~PevCallbackRouter() override;

protected:
    void onPercentDone(std::uint32_t pct, bool& abort) override;
    void onAbortCheck(bool& abort) override;

private:
    TwProgressCallback* progressCallback() const;

    TwProgressCallback* callback_;
    std::uint32_t kind_;
};
