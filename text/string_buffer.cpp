// StringBuffer: storage, the trailing-zero rule, and the byte-level edits.
#include "text/string_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/secure_wipe.h"
#include "text/ascii.h"
#include "text/data_buffer.h"
#include "text/encoding_convert.h"

namespace {

constexpr std::uint64_t kMaxLength = 0xFFFFFFFEu;

bool pointsInto(const void* p, const char* begin, std::size_t size) {
    const char* c = static_cast<const char*>(p);
    return c >= begin && c < begin + size;
}

}  // namespace

StringBuffer::~StringBuffer() {
    if (wipeOnFree_) od::secureWipe(inline_, sizeof inline_);
    releaseHeap();
    marker_ = 0;
}

StringBuffer::StringBuffer(const StringBuffer& other) : StringBuffer() {
    wipeOnFree_ = other.wipeOnFree_;
    append(other);
}

StringBuffer::StringBuffer(StringBuffer&& other) noexcept : StringBuffer() {
    *this = std::move(other);
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
    assign(other);
    return *this;
}

StringBuffer& StringBuffer::operator=(StringBuffer&& other) noexcept {
    if (this == &other) return *this;
    if (!other.heap_) {
        assign(other);
        other.clear();
        return *this;
    }
    clear();
    releaseHeap();
    heap_ = std::exchange(other.heap_, nullptr);
    heapCapacity_ = std::exchange(other.heapCapacity_, 0);
    length_ = std::exchange(other.length_, 0);
    wipeOnFree_ = wipeOnFree_ || other.wipeOnFree_;
    other.inline_[0] = 0;
    return *this;
}

void StringBuffer::releaseHeap() {
    if (!heap_) return;
    if (wipeOnFree_) od::secureWipe(heap_, std::size_t(heapCapacity_) + 1);
    delete[] heap_;
    heap_ = nullptr;
    heapCapacity_ = 0;
}

bool StringBuffer::growTo(std::uint64_t totalLength) {
    if (totalLength <= capacity()) return true;
    if (totalLength > kMaxLength) return false;
    // Grow by half again; the limit keeps capacity + terminator within 32 bits.
    std::uint64_t newCapacity = std::uint64_t(capacity()) + capacity() / 2;
    if (newCapacity < totalLength) newCapacity = totalLength;
    if (newCapacity < 2 * kInlineBytes) newCapacity = 2 * kInlineBytes;
    if (newCapacity > kMaxLength) newCapacity = kMaxLength;
    char* fresh = new (std::nothrow) char[std::size_t(newCapacity) + 1];
    if (!fresh) return false;
    std::memcpy(fresh, data(), std::size_t(length_) + 1);
    if (heap_) {
        releaseHeap();
    } else if (wipeOnFree_) {
        od::secureWipe(inline_, sizeof inline_);
    }
    heap_ = fresh;
    heapCapacity_ = std::uint32_t(newCapacity);
    return true;
}

bool StringBuffer::reserve(std::uint32_t totalLength) { return isValid() && growTo(totalLength); }

void StringBuffer::dropTrailingZeros(std::uint32_t floor) {
    const char* d = data();
    while (length_ > floor && d[length_ - 1] == 0) --length_;
}

bool StringBuffer::append(const void* bytes, std::size_t count) {
    if (!isValid()) return false;
    if (!bytes || count == 0) return true;
    if (std::uint64_t(length_) + count > kMaxLength) return false;
    // The bytes may be a piece of this very string, which growing would free.
    std::size_t selfOffset = SIZE_MAX;
    if (pointsInto(bytes, data(), std::size_t(capacity()) + 1)) {
        selfOffset = static_cast<std::size_t>(static_cast<const char*>(bytes) - data());
    }
    if (!growTo(std::uint64_t(length_) + count)) return false;
    const void* source = selfOffset == SIZE_MAX ? bytes : data() + selfOffset;
    char* d = mutableData();
    std::memmove(d + length_, source, count);
    const std::uint32_t oldLength = length_;
    length_ += std::uint32_t(count);
    dropTrailingZeros(oldLength);
    d[length_] = 0;
    return true;
}

bool StringBuffer::append(const char* text) {
    return text ? append(text, std::strlen(text)) : isValid();
}

bool StringBuffer::assign(const StringBuffer& other) {
    return this == &other ? isValid() : assign(other.data(), other.length());
}

bool StringBuffer::assign(const char* text) {
    return assign(text, text ? std::strlen(text) : 0);
}

bool StringBuffer::assign(const void* bytes, std::size_t count) {
    if (!isValid()) return false;
    if (bytes && count && pointsInto(bytes, data(), length_)) {
        // A piece of this string: move it to the front.
        if (count > length_) return false;
        std::memmove(mutableData(), bytes, count);
        shorten(std::uint32_t(count));
        return true;
    }
    clear();
    return append(bytes, count);
}

void StringBuffer::clear() { shorten(0); }

void StringBuffer::shorten(std::uint32_t newLength) {
    if (!isValid() || newLength >= length_) return;
    char* d = mutableData();
    if (wipeOnFree_) od::secureWipe(d + newLength, length_ - newLength);
    length_ = newLength;
    dropTrailingZeros(0);
    d[length_] = 0;
}

std::uint32_t StringBuffer::replaceByte(char from, char to) {
    if (!isValid() || from == to) return 0;
    // Most texts hold no such byte: the library scan finds that quickly.
    const void* first = std::memchr(data(), static_cast<unsigned char>(from), length_);
    if (!first) return 0;
    std::uint32_t count = 0;
    char* d = mutableData();
    for (auto i = static_cast<std::uint32_t>(static_cast<const char*>(first) - data()); i < length_; ++i) {
        if (d[i] == from) {
            d[i] = to;
            ++count;
        }
    }
    if (to == 0) dropTrailingZeros(0);
    return count;
}

void StringBuffer::applyNameFilter() {
    if (!isValid()) return;
    // Most names hold none of the characters: they are left untouched. The
    // text ends in a zero byte; one inside it only ends the quick scan early.
    std::uint32_t r = static_cast<std::uint32_t>(std::strcspn(data(), "<>*?|\\"));
    if (r >= length_) return;
    char* d = mutableData();
    std::uint32_t w = r;
    for (; r < length_; ++r) {
        const char c = d[r];
        if (c == '<' || c == '>' || c == '*' || c == '?' || c == '|') continue;
        d[w++] = c == '\\' ? '/' : c;
    }
    shorten(w);
}

bool StringBuffer::convert(std::uint32_t fromCodePage, std::uint32_t toCodePage, LogBase& log) {
    if (!isValid()) return false;
    if (length_ == 0 || fromCodePage == 0 || toCodePage == 0 || fromCodePage == toCodePage) return true;
    if (fromCodePage == 20127 && EncodingConvert::extendsAscii(toCodePage)) return true;
    if (fromCodePage == 437 && (toCodePage == 65001 || toCodePage == 1252 || toCodePage == 28591) &&
        od::ascii::isAll(bytes(), length_)) {
        return true;
    }
    EncodingConvert converter;
    DataBuffer out;
    out.setWipeOnFree(wipeOnFree_);
    const bool ok = converter.convert(fromCodePage, toCodePage, bytes(), length_, out, log);
    clear();
    return append(out.data(), out.size()) && ok;
}

bool StringBuffer::equals(const char* text) const {
    return text ? view() == std::string_view(text) : length_ == 0;
}

bool StringBuffer::equalsIgnoreCase(const char* text) const {
    return text ? od::ascii::equalsIgnoreCase(view(), text) : length_ == 0;
}
bool StringBuffer::beginsWith(const char* prefix) const {
    return prefix && view().starts_with(prefix);
}

bool StringBuffer::endsWith(const char* suffix) const {
    return suffix && view().ends_with(suffix);
}
