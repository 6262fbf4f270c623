// StringBuffer: the component's growable byte string (UTF-8 inside the
// component). Short text lives inside the object; longer text on the heap.
//
// Invariants: the text is always followed by one zero byte, and its length
// never ends on a zero byte -- every append drops trailing zero bytes from the
// length (zero bytes before the end remain). Text converted to UTF-16 therefore
// loses the high zero byte of a final ASCII unit; keep UTF-16 in DataBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class LogBase;

class StringBuffer {
public:
    static constexpr std::uint8_t kMarker = 0xAA;
    // Text plus terminator must stay below 83 bytes to stay inside the object.
    static constexpr std::uint32_t kInlineBytes = 82;

    StringBuffer() { inline_[0] = 0; }
    explicit StringBuffer(const char* text) : StringBuffer() { append(text); }
    StringBuffer(const void* bytes, std::size_t count) : StringBuffer() { append(bytes, count); }
    ~StringBuffer();
    StringBuffer(const StringBuffer& other);
    StringBuffer(StringBuffer&& other) noexcept;
    StringBuffer& operator=(const StringBuffer& other);
    StringBuffer& operator=(StringBuffer&& other) noexcept;

    bool isValid() const { return marker_ == kMarker; }

    // Appends; false (text unchanged) when memory cannot be had or the length
    // would pass 4 GiB. A null pointer appends nothing.
    bool append(const void* bytes, std::size_t count);
    bool append(const char* text);
    bool append(const StringBuffer& other) { return append(other.data(), other.length()); }
    bool append(std::string_view text) { return append(text.data(), text.size()); }
    bool appendChar(char c) { return append(&c, 1); }

    bool assign(const StringBuffer& other);
    bool assign(const char* text);
    bool assign(const void* bytes, std::size_t count);

    // Length 0; heap storage is kept for reuse (and wiped when wipeOnFree).
    void clear();
    // Drops the bytes from newLength on; trailing zeros go with them.
    void shorten(std::uint32_t newLength);
    bool reserve(std::uint32_t totalLength);

    std::uint32_t length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    // Zero-terminated; never null.
    const char* data() const { return heap_ ? heap_ : inline_; }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(data()); }
    std::string_view view() const { return {data(), length_}; }
    // The last byte of the text, 0 when empty.
    std::uint8_t lastByte() const { return length_ ? bytes()[length_ - 1] : 0; }
    bool usesInlineStorage() const { return heap_ == nullptr; }

    // Replaces every occurrence of one byte by another; returns how many.
    std::uint32_t replaceByte(char from, char to);
    // The entry-name filter: drops '<', '>', '*', '?' and '|' and turns '\'
    // into '/'.
    void applyNameFilter();

    // Converts the text between code pages in place; see EncodingConvert. The
    // trivial cases (empty text, a zero or identical page, ASCII-compatible
    // pairs whose text needs no change) never reach the converter.
    bool convert(std::uint32_t fromCodePage, std::uint32_t toCodePage, LogBase& log);

    bool equals(const char* text) const;
    bool equals(const StringBuffer& other) const { return view() == other.view(); }
    bool equalsIgnoreCase(const char* text) const;  // ASCII letters only
    bool beginsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;
    // Byte-wise ordering: negative, 0 or positive.
    int compare(const StringBuffer& other) const { return view().compare(other.view()); }
    bool operator==(const StringBuffer& other) const { return equals(other); }
    bool operator<(const StringBuffer& other) const { return compare(other) < 0; }

    bool wipeOnFree() const { return wipeOnFree_; }
    void setWipeOnFree(bool wipe) { wipeOnFree_ = wipe; }

private:
    char* mutableData() { return heap_ ? heap_ : inline_; }
    std::uint32_t capacity() const { return heap_ ? heapCapacity_ : kInlineBytes - 1; }
    bool growTo(std::uint64_t totalLength);
    void releaseHeap();
    void dropTrailingZeros(std::uint32_t floor);

    std::uint8_t marker_ = kMarker;
    bool wipeOnFree_ = false;
    std::uint32_t length_ = 0;
    char* heap_ = nullptr;
    std::uint32_t heapCapacity_ = 0;  // bytes of text the heap block holds, terminator excluded
    char inline_[kInlineBytes];
};
