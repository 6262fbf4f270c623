// XString: text held in up to three representations at once -- ANSI (the
// process code page), UTF-8, and wide (UTF-16LE or UTF-32LE) -- each made
// from another on demand and kept until the text changes.
//
// Validity: a new or cleared string is empty with the ANSI and UTF-8 forms
// valid. Appending in one form invalidates the others (ANSI appends stay
// ANSI-only while the ANSI form is exact). Reading a form that is not valid
// converts from UTF-8 if valid, else ANSI, else wide (getUtf8 prefers ANSI
// over wide). A lossy ANSI read (characters the page cannot hold become '?')
// leaves the UTF-8 form untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/data_buffer.h"
#include "text/string_buffer.h"

class XString {
public:
    static constexpr std::uint32_t kMarker = 0xC8E20FF6;

    XString() = default;
    ~XString();
    XString(const XString&) = default;
    XString& operator=(const XString&) = default;
    // The source is left empty.
    XString(XString&& other) noexcept;
    XString& operator=(XString&& other) noexcept;

    // False when the object is not a live XString; then nothing changes.
    bool isValid() const { return marker_ == kMarker; }

    // Appending. Null text appends nothing. A leading byte-order mark of the
    // appended text is skipped (UTF-8, UTF-16 and UTF-32 forms).
    bool appendAnsi(const char* text);
    bool appendAnsi(const void* bytes, std::size_t count);
    bool appendUtf8(const char* text);
    bool appendUtf8(const void* bytes, std::size_t count);
    bool appendUtf8(const StringBuffer& text) { return appendUtf8(text.data(), text.length()); }
    bool appendUtf16(const char16_t* units);
    bool appendUtf16(const char16_t* units, std::size_t count);
    bool appendUtf32(const char32_t* units, std::size_t count);
    bool appendX(const XString& other);

    // Assigning: clear, then append.
    bool setFromAnsi(const char* text) { return clear() && appendAnsi(text); }
    bool setFromAnsi(const void* bytes, std::size_t count) { return clear() && appendAnsi(bytes, count); }
    bool setFromUtf8(const char* text) { return clear() && appendUtf8(text); }
    bool setFromUtf8(const void* bytes, std::size_t count) { return clear() && appendUtf8(bytes, count); }
    bool setFromUtf8(const StringBuffer& text) { return clear() && appendUtf8(text); }
    bool setFromUtf16(const char16_t* units) { return clear() && appendUtf16(units); }
    bool setFromUtf16(const char16_t* units, std::size_t count) { return clear() && appendUtf16(units, count); }
    bool setFromUtf32(const char32_t* units, std::size_t count) { return clear() && appendUtf32(units, count); }
    bool setFromX(const XString& other) { return this == &other || (clear() && appendX(other)); }

    // Reading. Each result is zero-terminated, never null, and stays valid
    // until the string changes or another form is read.
    const char* getUtf8() const { return getUtf8Sb().data(); }
    const StringBuffer& getUtf8Sb() const;
    const char* getAnsi() const { return getAnsiSb().data(); }
    const StringBuffer& getAnsiSb() const;
    const char16_t* getUtf16() const;
    std::size_t getUtf16Length() const;  // in code units, terminator excluded

    bool isEmpty() const;
    bool clear();
    bool equalsUtf8(const char* text) const { return isValid() && getUtf8Sb().equals(text); }

    // All three forms are overwritten with zeros when released.
    bool wipeOnFree() const { return wipeOnFree_; }
    void setWipeOnFree(bool wipe);

    // Which forms are current (for diagnostics and tests).
    bool ansiValid() const { return ansiValid_; }
    bool utf8Valid() const { return utf8Valid_; }
    bool wideValid() const { return wideValid_; }
    bool wideIsUtf16() const { return wideIsUtf16_; }

private:
    std::size_t wideUnitSize() const { return wideIsUtf16_ ? 2 : 4; }
    bool makeWideCurrent(bool utf16) const;
    bool appendWide(const void* units, std::size_t count, bool utf16);

    std::uint32_t marker_ = kMarker;
    // The forms are caches of one text, so const readers may fill them.
    mutable bool wideValid_ = false;
    mutable bool ansiValid_ = true;
    mutable bool utf8Valid_ = true;
    mutable bool wideIsUtf16_ = true;
    // The ANSI form was made from another with characters replaced by '?':
    // appending ANSI text to it would make the loss permanent.
    mutable bool ansiLossy_ = false;
    bool wipeOnFree_ = false;
    mutable DataBuffer wide_;  // code units and a zero unit, when valid
    mutable StringBuffer ansi_;
    mutable StringBuffer utf8_;
};
