// TarnwelCritSec: the component's re-entrant lock, and CritSecExitor, the
// scope object that holds one. A Win32 critical section on Windows
// (crit_sec_win32.cpp), a recursive pthread mutex elsewhere (crit_sec_posix.cpp).
#pragma once

#include <cstdint>

class TarnwelCritSec {
public:
    static constexpr std::uint32_t kMarker = 0xCBCB2903;

    TarnwelCritSec();
    virtual ~TarnwelCritSec();
    TarnwelCritSec(const TarnwelCritSec&) = delete;
    TarnwelCritSec& operator=(const TarnwelCritSec&) = delete;

    // Entering or leaving a lock whose marker is wrong does nothing.
    void enterCriticalSection();
    void leaveCriticalSection();

private:
    std::uint32_t marker_ = kMarker;
    alignas(8) unsigned char storage_[48];  // the platform lock object
};

class CritSecExitor {
public:
    explicit CritSecExitor(TarnwelCritSec* cs) : cs_(cs) {
        if (cs_) cs_->enterCriticalSection();
    }
    explicit CritSecExitor(TarnwelCritSec& cs) : CritSecExitor(&cs) {}
    ~CritSecExitor() {
        if (cs_) cs_->leaveCriticalSection();
    }
    CritSecExitor(const CritSecExitor&) = delete;
    CritSecExitor& operator=(const CritSecExitor&) = delete;

private:
    TarnwelCritSec* cs_;
};
