// DataBuffer: the component's growable byte buffer (file windows, headers,
// decoded data). Heap storage with geometric growth; optionally wiped before
// any storage it held is released.
#pragma once

#include <cstddef>
#include <cstdint>

class DataBuffer {
public:
    DataBuffer() = default;
    ~DataBuffer();
    DataBuffer(const DataBuffer& other);
    DataBuffer(DataBuffer&& other) noexcept;
    DataBuffer& operator=(const DataBuffer& other);
    DataBuffer& operator=(DataBuffer&& other) noexcept;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool isEmpty() const { return size_ == 0; }
    // Null only while nothing was ever stored.
    const std::uint8_t* data() const { return data_; }
    std::uint8_t* data() { return data_; }

    // Each returns false, leaving the contents as they were, when memory
    // cannot be had.
    bool append(const void* bytes, std::size_t count);
    bool append(const DataBuffer& other) { return append(other.data_, other.size_); }
    bool appendByte(std::uint8_t b);
    bool assign(const void* bytes, std::size_t count);
    // Capacity for totalBytes in all.
    bool reserve(std::size_t totalBytes);
    // Capacity for extraBytes more beyond size().
    bool ensureCapacity(std::size_t extraBytes);

    // Direct writing: appendSpace returns room for at least count bytes past
    // the end (null when memory cannot be had); commitAppend then adds the
    // bytes actually written, at most count.
    std::uint8_t* appendSpace(std::size_t count);
    void commitAppend(std::size_t count) { size_ += count; }

    // Drops everything from newSize on (no effect when newSize >= size()).
    void shorten(std::size_t newSize);
    // Size 0; the storage is kept (and wiped first when wipeOnFree is set).
    void clear();
    // Size 0 and the storage released.
    void release();

    bool wipeOnFree() const { return wipeOnFree_; }
    void setWipeOnFree(bool wipe) { wipeOnFree_ = wipe; }

    bool equals(const void* bytes, std::size_t count) const;
    bool operator==(const DataBuffer& other) const { return equals(other.data_, other.size_); }

private:
    bool grow(std::size_t minCapacity);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool wipeOnFree_ = false;
};
