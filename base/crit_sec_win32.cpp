#include "base/crit_sec.h"

#include <windows.h>

#include <new>

static_assert(sizeof(CRITICAL_SECTION) <= 48, "lock storage too small");

namespace {
CRITICAL_SECTION* lockOf(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
}  // namespace

TarnwelCritSec::TarnwelCritSec() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

TarnwelCritSec::~TarnwelCritSec() {
    if (marker_ != kMarker) return;
    DeleteCriticalSection(lockOf(storage_));
    marker_ = 0;
}

void TarnwelCritSec::enterCriticalSection() {
    if (marker_ == kMarker) EnterCriticalSection(lockOf(storage_));
}

void TarnwelCritSec::leaveCriticalSection() {
    if (marker_ == kMarker) LeaveCriticalSection(lockOf(storage_));
}
