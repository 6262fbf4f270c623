// ByteCursor: reads little-endian numbers from a bounded byte range. Every
// read checks the bytes that remain; a read past the end yields 0 and marks
// the cursor failed, so a header parser can read all its fields and test
// ok() once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool has(std::size_t count) const { return count <= remaining(); }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }

    // The next count bytes (null, and the cursor failed, when fewer remain).
    const std::uint8_t* bytes(std::size_t count) {
        if (!has(count)) return fail();
        const std::uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }
    bool skip(std::size_t count) { return bytes(count) != nullptr || count == 0; }

private:
    std::nullptr_t fail() {
        ok_ = false;
        pos_ = size_;
        return nullptr;
    }
    std::uint64_t take(std::size_t width) {
        if (!has(width)) {
            fail();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = (value << 8) | data_[pos_ + i];
        pos_ += width;
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Little-endian loads at a fixed offset of a block the caller has already
// bounds-checked (a fixed-size header returned whole by the image).
inline std::uint16_t loadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t loadLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(loadLe32(p)) | (static_cast<std::uint64_t>(loadLe32(p + 4)) << 32);
}

}  // namespace od
