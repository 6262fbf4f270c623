// RefCountedObject: the atomic reference count.
#include "base/ref_counted.h"

RefCountedObject::~RefCountedObject() { marker_ = 0; }

void RefCountedObject::incRefCount() {
    if (marker_ != kMarker) return;
    refCount_.fetch_add(1);
}

void RefCountedObject::decRefCount() {
    if (marker_ != kMarker) return;
    std::int32_t count = refCount_.load();
    do {
        if (count < 1) return;
    } while (!refCount_.compare_exchange_weak(count, count - 1));
    if (count == 1) delete this;
}
