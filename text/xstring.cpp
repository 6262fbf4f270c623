// XString: the representation rules.
#include "text/xstring.h"

#include <cstring>
#include <utility>

#include "base/log_base.h"
#include "base/system.h"
#include "text/encoding_convert.h"

namespace {

constexpr std::uint32_t kUtf8 = 65001;
constexpr std::uint32_t kUtf16 = 1200;
constexpr std::uint32_t kUtf32 = 12000;

// Converts and appends to out. False when the converter failed (out then
// holds what it produced); lossy tells whether characters were replaced.
bool convertAppend(std::uint32_t from, std::uint32_t to, const void* bytes, std::size_t count, DataBuffer& out,
                   bool* lossy = nullptr) {
    EncodingConvert converter;
    LogNull log;
    const bool ok = converter.convert(from, to, bytes, count, out, log);
    if (lossy) *lossy = converter.errorFlag();
    return ok;
}

bool convertInto(std::uint32_t from, std::uint32_t to, const void* bytes, std::size_t count, StringBuffer& out,
                 bool* lossy = nullptr) {
    DataBuffer converted;
    converted.setWipeOnFree(out.wipeOnFree());
    const bool ok = convertAppend(from, to, bytes, count, converted, lossy);
    out.clear();
    return out.append(converted.data(), converted.size()) && ok;
}

const char16_t kEmptyUtf16[1] = {0};

}  // namespace

XString::~XString() { marker_ = 0; }

XString::XString(XString&& other) noexcept : XString() { *this = std::move(other); }

XString& XString::operator=(XString&& other) noexcept {
    if (this == &other || !other.isValid()) return *this;
    wideValid_ = other.wideValid_;
    ansiValid_ = other.ansiValid_;
    utf8Valid_ = other.utf8Valid_;
    wideIsUtf16_ = other.wideIsUtf16_;
    ansiLossy_ = other.ansiLossy_;
    wide_ = std::move(other.wide_);
    ansi_ = std::move(other.ansi_);
    utf8_ = std::move(other.utf8_);
    setWipeOnFree(wipeOnFree_ || other.wipeOnFree_);
    other.clear();
    return *this;
}

void XString::setWipeOnFree(bool wipe) {
    wipeOnFree_ = wipe;
    wide_.setWipeOnFree(wipe);
    ansi_.setWipeOnFree(wipe);
    utf8_.setWipeOnFree(wipe);
}

bool XString::clear() {
    if (!isValid()) return false;
    wide_.clear();
    ansi_.clear();
    utf8_.clear();
    wideValid_ = false;
    ansiValid_ = true;
    utf8Valid_ = true;
    wideIsUtf16_ = true;
    ansiLossy_ = false;
    return true;
}

bool XString::isEmpty() const {
    if (!isValid()) return true;
    if (utf8Valid_) return utf8_.isEmpty();
    if (ansiValid_) return ansi_.isEmpty();
    return !wideValid_ || wide_.size() <= wideUnitSize();
}

bool XString::appendAnsi(const char* text) { return appendAnsi(text, text ? std::strlen(text) : 0); }

bool XString::appendAnsi(const void* bytes, std::size_t count) {
    if (!isValid()) return false;
    if (ansiValid_ && !ansiLossy_) {
        if (!ansi_.append(bytes, count)) return false;
        utf8Valid_ = false;
        wideValid_ = false;
        return true;
    }
    StringBuffer utf8;
    utf8.setWipeOnFree(wipeOnFree_);
    const bool ok = convertInto(od::sys::ansiCodePage(), kUtf8, bytes, count, utf8);
    return appendUtf8(utf8) && ok;
}

bool XString::appendUtf8(const char* text) { return appendUtf8(text, text ? std::strlen(text) : 0); }

bool XString::appendUtf8(const void* bytes, std::size_t count) {
    if (!isValid()) return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p && count >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
        count -= 3;
    }
    getUtf8Sb();
    ansiValid_ = false;
    ansiLossy_ = false;
    wideValid_ = false;
    return utf8_.append(p, count);
}

bool XString::appendUtf16(const char16_t* units) {
    std::size_t count = 0;
    if (units) {
        while (units[count]) ++count;
    }
    return appendUtf16(units, count);
}

bool XString::appendUtf16(const char16_t* units, std::size_t count) {
    if (units && count && (units[0] == 0xFEFF || units[0] == 0xFFFE)) {
        ++units;
        --count;
    }
    return appendWide(units, count, true);
}

bool XString::appendUtf32(const char32_t* units, std::size_t count) {
    if (units && count && (units[0] == 0xFEFF || units[0] == 0xFFFE0000)) {
        ++units;
        --count;
    }
    return appendWide(units, count, false);
}

bool XString::appendWide(const void* units, std::size_t count, bool utf16) {
    if (!isValid()) return false;
    const auto* p = static_cast<const std::uint8_t*>(units);
    if (p && count && wide_.data() && p >= wide_.data() && p < wide_.data() + wide_.size()) {
        // A piece of this string's own wide form, which the steps below move.
        DataBuffer copy;
        if (!copy.append(p, count * (utf16 ? 2 : 4))) return false;
        return appendWide(copy.data(), count, utf16);
    }
    if (!makeWideCurrent(utf16)) return false;
    ansiValid_ = false;
    ansiLossy_ = false;
    utf8Valid_ = false;
    const std::size_t unit = wideUnitSize();
    if (!units || count == 0) return true;
    if (count > (SIZE_MAX - wide_.size()) / unit - 1) return false;
    if (!wide_.reserve(wide_.size() + (count + 1) * unit)) return false;
    wide_.shorten(wide_.size() - unit);  // the old zero unit
    wide_.append(units, count * unit);
    const std::uint32_t zero = 0;
    return wide_.append(&zero, unit);
}

bool XString::appendX(const XString& other) {
    if (!isValid() || !other.isValid()) return false;
    if (this == &other) {
        const StringBuffer copy(getUtf8Sb());
        return appendUtf8(copy);
    }
    return appendUtf8(other.getUtf8Sb());
}

// Brings the wide form up to date in the requested width: converted in place
// from the other width, else made from the UTF-8 or ANSI form.
bool XString::makeWideCurrent(bool utf16) const {
    const std::uint32_t target = utf16 ? kUtf16 : kUtf32;
    const std::size_t targetUnit = utf16 ? 2 : 4;
    DataBuffer fresh;
    fresh.setWipeOnFree(wipeOnFree_);
    bool ok = true;
    if (wideValid_) {
        if (wideIsUtf16_ == utf16) return true;
        ok = convertAppend(wideIsUtf16_ ? kUtf16 : kUtf32, target, wide_.data(), wide_.size() - wideUnitSize(), fresh);
    } else if (utf8Valid_) {
        ok = convertAppend(kUtf8, target, utf8_.data(), utf8_.length(), fresh);
    } else if (ansiValid_) {
        ok = convertAppend(od::sys::ansiCodePage(), target, ansi_.data(), ansi_.length(), fresh);
    }
    const std::uint32_t zero = 0;
    if (!fresh.append(&zero, targetUnit)) return false;
    wide_ = std::move(fresh);
    wide_.setWipeOnFree(wipeOnFree_);
    wideIsUtf16_ = utf16;
    wideValid_ = true;
    return ok;
}

const StringBuffer& XString::getUtf8Sb() const {
    if (!isValid() || utf8Valid_) return utf8_;
    if (ansiValid_) {
        convertInto(od::sys::ansiCodePage(), kUtf8, ansi_.data(), ansi_.length(), utf8_);
    } else if (wideValid_) {
        convertInto(wideIsUtf16_ ? kUtf16 : kUtf32, kUtf8, wide_.data(), wide_.size() - wideUnitSize(), utf8_);
    }
    utf8Valid_ = true;
    return utf8_;
}

const StringBuffer& XString::getAnsiSb() const {
    if (!isValid() || ansiValid_) return ansi_;
    bool ok = false;
    bool lossy = false;
    if (utf8Valid_) {
        ok = convertInto(kUtf8, od::sys::ansiCodePage(), utf8_.data(), utf8_.length(), ansi_, &lossy);
    } else if (wideValid_) {
        ok = convertInto(wideIsUtf16_ ? kUtf16 : kUtf32, od::sys::ansiCodePage(), wide_.data(),
                         wide_.size() - wideUnitSize(), ansi_, &lossy);
    }
    ansiValid_ = ok;
    ansiLossy_ = lossy;
    return ansi_;
}

const char16_t* XString::getUtf16() const {
    if (!isValid()) return kEmptyUtf16;
    makeWideCurrent(true);  // a failed conversion still leaves its partial text
    if (!wideValid_ || !wideIsUtf16_ || wide_.size() <= 2) return kEmptyUtf16;
    return reinterpret_cast<const char16_t*>(wide_.data());
}

std::size_t XString::getUtf16Length() const {
    const char16_t* text = getUtf16();
    return text == kEmptyUtf16 ? 0 : wide_.size() / 2 - 1;
}
