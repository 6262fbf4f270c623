// UTF-7 (65000) as a decoder and an encoder of the transcode.h engine.
//
// "+" opens a run of modified base64 holding UTF-16 code units, any byte
// outside the base64 alphabet closes it, and a "-" that closes it is
// dropped; "+-" is "+". The encoder writes the directly encoded characters
// and the optional direct ones ( !"#$%&*;<=>@[]^_`{|} ) as themselves and
// everything else, "\" and "~" included, in base64, closing a run with "-"
// where the next byte would otherwise be read as part of it and at the end.
//
// The decoder reads every other ASCII byte as itself, as most readers do.
// U+FFFD stands for: a byte above 0x7F, a "+" followed by neither base64
// nor "-", a run that ends with six or more bits or with bits that are not
// zero, and a surrogate without its partner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/transcode.h"

namespace od::transcode {

namespace utf7 {

inline constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 character, or -1.
inline int base64Value(std::uint8_t b) {
    if (b >= 'A' && b <= 'Z') return b - 'A';
    if (b >= 'a' && b <= 'z') return b - 'a' + 26;
    if (b >= '0' && b <= '9') return b - '0' + 52;
    if (b == '+') return 62;
    if (b == '/') return 63;
    return -1;
}

// Characters written as themselves: the direct and optional direct sets,
// space, tab, CR and LF.
inline bool writtenDirectly(std::uint32_t cp) {
    if (cp >= 0x80) return false;
    if (base64Value(std::uint8_t(cp)) >= 0 && cp != '+' && cp != '/') return true;
    switch (cp) {
        case ' ': case '\t': case '\r': case '\n':
        case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
        case '!': case '"': case '#': case '$': case '%': case '&': case '*': case ';': case '<': case '=':
        case '>': case '@': case '[': case ']': case '^': case '_': case '`': case '{': case '|': case '}':
            return true;
        default:
            return false;
    }
}

}  // namespace utf7

class Utf7Decoder {
public:
    static constexpr std::size_t kMinBytes = 1;

    std::size_t asciiRun(const std::uint8_t* p, const std::uint8_t* end) const {
        if (inBase64_) return 0;
        const std::uint8_t* q = p;
        while (q < end && *q < 0x80 && *q != '+') ++q;
        return std::size_t(q - p);
    }

    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp, Flags& flags) {
        if (!inBase64_) {
            const std::uint8_t b = *p++;
            if (b >= 0x80) return Utf8Decoder::invalid(p, cp, flags);
            if (b != '+') {
                cp = b;
                return p;
            }
            if (p < end && *p == '-') {
                cp = '+';
                return p + 1;
            }
            if (p == end || utf7::base64Value(*p) < 0) return Utf8Decoder::invalid(p, cp, flags);
            inBase64_ = true;
            bits_ = 0;
            bitCount_ = 0;
        }
        // Base64: fill up to one code unit, or close the run.
        while (bitCount_ < 16 && p < end) {
            const int v = utf7::base64Value(*p);
            if (v < 0) break;
            bits_ = (bits_ << 6) | std::uint32_t(v);
            bitCount_ += 6;
            ++p;
        }
        if (bitCount_ >= 16) {
            takeUnit(cp, flags);
            return p;
        }
        if (p == end) {
            cp = kNoPoint;
            return p;
        }
        // A byte outside the alphabet: the run ends, and a "-" with it.
        if (*p == '-') ++p;
        inBase64_ = false;
        if (!closeRun(cp, flags)) cp = kNoPoint;
        return p;
    }

    // At the end of the text: a unit still held, then a faulty end of run.
    bool finish(std::uint32_t& cp, Flags& flags) {
        if (bitCount_ >= 16) {
            takeUnit(cp, flags);
            if (cp != kNoPoint) return true;
        }
        if (!inBase64_) return false;
        inBase64_ = false;
        return closeRun(cp, flags);
    }

private:
    // Takes the next 16 bits as a code unit; cp is kNoPoint when it is a
    // high surrogate waiting for its partner.
    void takeUnit(std::uint32_t& cp, Flags& flags) {
        bitCount_ -= 16;
        const std::uint32_t unit = (bits_ >> bitCount_) & 0xFFFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high_) {
            const std::uint32_t high = high_;
            high_ = 0;
            if (low) {
                cp = 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
                return;
            }
            // The high surrogate stands alone; this unit is read again.
            bitCount_ += 16;
            replaceBadInput(cp, flags);
            return;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
            cp = kNoPoint;
            return;
        }
        if (low) {
            replaceBadInput(cp, flags);
            return;
        }
        cp = unit;
    }

    // The end of a run: true with U+FFFD when it was not clean.
    bool closeRun(std::uint32_t& cp, Flags& flags) {
        const bool clean = high_ == 0 && bitCount_ < 6 && (bits_ & ((1u << bitCount_) - 1)) == 0;
        high_ = 0;
        bitCount_ = 0;
        if (clean) return false;
        replaceBadInput(cp, flags);
        return true;
    }

    bool inBase64_ = false;
    std::uint32_t bits_ = 0;  // the last bits read; bitCount_ of them not yet used
    unsigned bitCount_ = 0;
    std::uint32_t high_ = 0;  // a high surrogate waiting for its partner
};

class Utf7Encoder {
public:
    // Worst cases: closing a run and "+-", or "+" and a surrogate pair (32
    // bits and up to 4 pending: six characters).
    static constexpr std::size_t kMaxBytes = 8;
    static constexpr std::size_t kFinishBytes = 2;

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags&) {
        if (cp == '+' || utf7::writtenDirectly(cp)) {
            if (inBase64_) o = close(o, utf7::base64Value(std::uint8_t(cp)) >= 0 || cp == '-');
            if (cp == '+') {
                *o++ = '+';
                cp = '-';
            }
            *o = std::uint8_t(cp);
            return o + 1;
        }
        if (!inBase64_) {
            *o++ = '+';
            inBase64_ = true;
            bits_ = 0;
            bitCount_ = 0;
        }
        if (cp < 0x10000) return unit(o, cp);
        cp -= 0x10000;
        return unit(unit(o, 0xD800 + (cp >> 10)), 0xDC00 + (cp & 0x3FF));
    }

    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) {
        Flags unused;
        for (std::size_t i = 0; i < n; ++i) o = put(o, p[i], unused);
        return o;
    }

    std::uint8_t* finish(std::uint8_t* o) { return inBase64_ ? close(o, true) : o; }

private:
    std::uint8_t* unit(std::uint8_t* o, std::uint32_t u) {
        bits_ = (bits_ << 16) | u;
        bitCount_ += 16;
        while (bitCount_ >= 6) {
            bitCount_ -= 6;
            *o++ = std::uint8_t(utf7::kBase64[(bits_ >> bitCount_) & 0x3F]);
        }
        return o;
    }

    // Writes the pending bits and, when asked, the closing "-".
    std::uint8_t* close(std::uint8_t* o, bool dash) {
        if (bitCount_) *o++ = std::uint8_t(utf7::kBase64[(bits_ << (6 - bitCount_)) & 0x3F]);
        if (dash) *o++ = '-';
        inBase64_ = false;
        bitCount_ = 0;
        return o;
    }

    bool inBase64_ = false;
    std::uint32_t bits_ = 0;
    unsigned bitCount_ = 0;
};

}  // namespace od::transcode
