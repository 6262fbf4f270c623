// RefCountedObject: an object shared through counted references that
// destroys itself when the last one is released, and RefCountedPtr, the
// scope holder of one such reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "base/crit_sec.h"

class RefCountedObject : public TarnwelCritSec {
public:
    static constexpr std::uint32_t kMarker = 0xC64D29EA;

    RefCountedObject() = default;
    ~RefCountedObject() override;

    bool isRefCountedValid() const { return marker_ == kMarker; }
    // The creator takes the first reference. Both do nothing on a wrong
    // marker; releasing at a count below 1 does nothing either.
    void incRefCount();
    void decRefCount();
    std::int32_t refCount() const { return refCount_.load(); }

private:
    std::atomic<std::int32_t> refCount_{0};
    std::uint32_t marker_ = kMarker;
};

// Holds one reference to T (a RefCountedObject) and releases it on scope exit.
template <class T>
class RefCountedPtr {
public:
    RefCountedPtr() = default;
    // Takes a new reference to object (null allowed).
    explicit RefCountedPtr(T* object) : object_(object) {
        if (object_) object_->incRefCount();
    }
    RefCountedPtr(const RefCountedPtr& other) : RefCountedPtr(other.object_) {}
    RefCountedPtr(RefCountedPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    RefCountedPtr& operator=(RefCountedPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefCountedPtr() { reset(); }

    void reset() {
        if (T* object = std::exchange(object_, nullptr)) object->decRefCount();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};
