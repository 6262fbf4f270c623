// DataBuffer storage management.
#include "text/data_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/secure_wipe.h"

namespace {

constexpr std::size_t kMinCapacity = 64;

}  // namespace

DataBuffer::~DataBuffer() { release(); }

DataBuffer::DataBuffer(const DataBuffer& other) : wipeOnFree_(other.wipeOnFree_) {
    append(other.data_, other.size_);
}

DataBuffer::DataBuffer(DataBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      wipeOnFree_(other.wipeOnFree_) {}

DataBuffer& DataBuffer::operator=(const DataBuffer& other) {
    if (this != &other) assign(other.data_, other.size_);
    return *this;
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        wipeOnFree_ = wipeOnFree_ || other.wipeOnFree_;
    }
    return *this;
}

bool DataBuffer::grow(std::size_t minCapacity) {
    if (minCapacity <= capacity_) return true;
    std::size_t newCapacity = capacity_ < kMinCapacity ? kMinCapacity : capacity_;
    while (newCapacity < minCapacity) {
        if (newCapacity > std::numeric_limits<std::size_t>::max() / 2) {
            newCapacity = minCapacity;
            break;
        }
        newCapacity *= 2;
    }
    std::uint8_t* fresh = nullptr;
    if (wipeOnFree_ && data_) {
        // realloc could release the old block unwiped; move by hand instead.
        fresh = static_cast<std::uint8_t*>(std::malloc(newCapacity));
        if (!fresh) return false;
        std::memcpy(fresh, data_, size_);
        od::secureWipe(data_, capacity_);
        std::free(data_);
    } else {
        fresh = static_cast<std::uint8_t*>(std::realloc(data_, newCapacity));
        if (!fresh) return false;
    }
    data_ = fresh;
    capacity_ = newCapacity;
    return true;
}

bool DataBuffer::reserve(std::size_t totalBytes) { return grow(totalBytes); }

bool DataBuffer::ensureCapacity(std::size_t extraBytes) {
    if (extraBytes > std::numeric_limits<std::size_t>::max() - size_) return false;
    return grow(size_ + extraBytes);
}

std::uint8_t* DataBuffer::appendSpace(std::size_t count) {
    if (!ensureCapacity(count)) return nullptr;
    // Never null, even for a count of 0 on an empty buffer.
    if (!data_ && !grow(kMinCapacity)) return nullptr;
    return data_ + size_;
}

bool DataBuffer::append(const void* bytes, std::size_t count) {
    if (count == 0) return true;
    if (!bytes) return false;
    // The bytes may be a piece of this very buffer, which growing would move.
    const std::uint8_t* source = static_cast<const std::uint8_t*>(bytes);
    const bool inside = data_ && source >= data_ && source < data_ + size_;
    const std::size_t offset = inside ? std::size_t(source - data_) : 0;
    if (!ensureCapacity(count)) return false;
    std::memmove(data_ + size_, inside ? data_ + offset : source, count);
    size_ += count;
    return true;
}

bool DataBuffer::appendByte(std::uint8_t b) {
    if (size_ == capacity_ && !ensureCapacity(1)) return false;
    data_[size_++] = b;
    return true;
}

bool DataBuffer::assign(const void* bytes, std::size_t count) {
    const std::uint8_t* source = static_cast<const std::uint8_t*>(bytes);
    if (source && data_ && source >= data_ && source < data_ + size_) {
        // A piece of this buffer: move it to the front.
        if (count > std::size_t(data_ + size_ - source)) return false;
        std::memmove(data_, source, count);
        shorten(count);
        return true;
    }
    clear();
    return append(bytes, count);
}

void DataBuffer::shorten(std::size_t newSize) {
    if (newSize >= size_) return;
    if (wipeOnFree_) od::secureWipe(data_ + newSize, size_ - newSize);
    size_ = newSize;
}

void DataBuffer::clear() { shorten(0); }

void DataBuffer::release() {
    if (data_) {
        if (wipeOnFree_) od::secureWipe(data_, capacity_);
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

bool DataBuffer::equals(const void* bytes, std::size_t count) const {
    if (count != size_) return false;
    return count == 0 || std::memcmp(data_, bytes, count) == 0;
}
