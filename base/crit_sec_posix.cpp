#include "base/crit_sec.h"

#include <pthread.h>

#include <new>

static_assert(sizeof(pthread_mutex_t) <= 48, "lock storage too small");

namespace {
pthread_mutex_t* lockOf(unsigned char* storage) { return std::launder(reinterpret_cast<pthread_mutex_t*>(storage)); }
}  // namespace

TarnwelCritSec::TarnwelCritSec() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

TarnwelCritSec::~TarnwelCritSec() {
    if (marker_ != kMarker) return;
    pthread_mutex_destroy(lockOf(storage_));
    marker_ = 0;
}

void TarnwelCritSec::enterCriticalSection() {
    if (marker_ == kMarker) pthread_mutex_lock(lockOf(storage_));
}

void TarnwelCritSec::leaveCriticalSection() {
    if (marker_ == kMarker) pthread_mutex_unlock(lockOf(storage_));
}
