// ISO-2022-JP (50220, 50221, 50222) over code page 932 and ISO-2022-KR
// (50225) over code page 949, as decoders and encoders of the transcode.h
// engine. A character of the 7-bit text is read by turning it into its code
// of the double-byte page and looking that up in the page's table, and
// written the other way round.
//
// Decoding is the same for the three Japanese pages. Escapes understood:
//   ESC ( B  ASCII              ESC $ @, ESC $ B, ESC $ ( @, ESC $ ( B  JIS X 0208
//   ESC ( J  JIS-Roman (read as ASCII, as 932 does)
//   ESC ( I  half-width katakana   ESC $ ( D  JIS X 0212 (not held by 932: U+FFFD)
//   ESC ) I  katakana for SO (the only set SO selects), ESC & @ (revision mark)
// SO and SI shift to half-width katakana and back; a byte 0xA1-0xDF is a
// half-width katakana in any state. Controls and space read the same in every
// state. In JIS X 0208 state the first byte of a pair may run to 0x92: rows
// 95-114 hold 932's user-defined characters there, as Windows writes them.
//
// Encoding differs only in the half-width katakana: 50220 writes their
// full-width forms, 50221 switches with ESC ( I, 50222 shifts with SO/SI
// from ASCII state. Every text ends in ASCII state.
//
// ISO-2022-KR: ESC $ ) C designates KS X 1001 for SO, which shifts to it; SI
// shifts back to ASCII. The encoder writes the designation once, before the
// first SO. Only the KS X 1001 part of 949 (both bytes 0xA1-0xFE) is held.
//
// Bad input (an unknown or cut escape, a broken pair, a byte the state does
// not hold) becomes U+FFFD, with the escape's first byte or the pair's first
// byte consumed and the rest read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/double_byte_codepage.h"
#include "text/transcode.h"

namespace od::transcode {

namespace iso2022 {

inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kShiftOut = 0x0E;
inline constexpr std::uint8_t kShiftIn = 0x0F;

// Length of the run at p of ASCII bytes that are neither ESC nor a shift.
inline std::size_t plainRun(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t* q = p;
    while (q < end && *q < 0x80 && *q != kEsc && *q != kShiftOut && *q != kShiftIn) ++q;
    return std::size_t(q - p);
}

// Steps p over the escapes and shifts in front of it; escape(p) gives the
// position after a known escape at p, or null. False when p is left on an
// escape that is not known (or cut short).
template <class Escape>
bool skipDesignations(const std::uint8_t*& p, const std::uint8_t* end, bool& shifted, Escape&& escape) {
    while (p < end) {
        if (*p == kEsc) {
            const std::uint8_t* after = escape(p);
            if (!after) return false;
            p = after;
        } else if (*p == kShiftOut || *p == kShiftIn) {
            shifted = *p++ == kShiftOut;
        } else {
            break;
        }
    }
    return true;
}

// JIS X 0208 row/cell bytes to the 932 pair, by table so that no branch
// depends on the text: a 932 lead byte holds two rows, the odd row in the
// trail bytes 0x40-0x9E (skipping 0x7F) and the even row in 0x9F-0xFC.
struct JisTo932Table {
    std::uint8_t lead[0x100];      // by row byte 0x21-0x92
    std::uint8_t trail[2][0x80];   // by row byte parity, then cell byte 0x21-0x7E
};

inline constexpr JisTo932Table kJisTo932 = [] {
    JisTo932Table t{};
    for (int j1 = 0x21; j1 <= 0x92; ++j1) t.lead[j1] = std::uint8_t(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
        t.trail[1][j2] = std::uint8_t(j2 + (j2 < 0x60 ? 0x1F : 0x20));
        t.trail[0][j2] = std::uint8_t(j2 + 0x7E);
    }
    return t;
}();

// Row byte j1 in 0x21-0x92, cell byte j2 in 0x21-0x7E.
inline void jisTo932(std::uint8_t j1, std::uint8_t j2, std::uint8_t& s1, std::uint8_t& s2) {
    s1 = kJisTo932.lead[j1];
    s2 = kJisTo932.trail[j1 & 1][j2];
}

// The 932 pair (lead 0x81-0x9F or 0xE0-0xF9) to JIS row/cell bytes.
inline void sjisToJis(std::uint8_t s1, std::uint8_t s2, std::uint8_t& j1, std::uint8_t& j2) {
    j1 = std::uint8_t(((s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) << 1) - 1);
    if (s2 >= 0x9F) {
        ++j1;
        j2 = std::uint8_t(s2 - 0x7E);
    } else {
        j2 = std::uint8_t(s2 - (s2 >= 0x80 ? 0x20 : 0x1F));
    }
}

inline constexpr std::uint8_t kLastJisRow = 0x92;  // 932 lead 0xF9

}  // namespace iso2022

class Iso2022JpDecoder {
public:
    static constexpr std::size_t kMinBytes = 1;

    explicit Iso2022JpDecoder(const codepage::DoubleByteTable* table932) : table_(table932) {}

    std::size_t asciiRun(const std::uint8_t* p, const std::uint8_t* end) const {
        return set_ == Set::Ascii && !shifted_ ? iso2022::plainRun(p, end) : 0;
    }

    // Entry assumption: p < end. A whole pair in JIS X 0208 state is read
    // at once; everything else (escapes, shifts, faults) goes the long way.
    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp, Flags& flags) {
        return wholePair(p, end, cp) ? p + 2 : nextSlow(p, end, cp, flags);
    }

    // Nothing is held back at the end (next() may yield kNoPoint, though).
    bool finish(std::uint32_t&, Flags&) { return false; }

private:
    enum class Set { Ascii, Kana, Jis0208, Jis0212 };

    // A defined pair at p in JIS X 0208 state, into cp. Entry: p < end.
    bool wholePair(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp) const {
        if (set_ != Set::Jis0208 || shifted_ || end - p < 2) return false;
        if (p[0] < 0x21 || p[0] > iso2022::kLastJisRow || p[1] < 0x21 || p[1] > 0x7E) return false;
        std::uint8_t s1;
        std::uint8_t s2;
        iso2022::jisTo932(p[0], p[1], s1, s2);
        const char16_t c = table_->pair(s1, s2);
        cp = c;
        return c != codepage::kUndefined;
    }

    // Escapes, shifts, katakana, ASCII and faults (iso2022_codec.cpp).
    const std::uint8_t* nextSlow(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp, Flags& flags);
    // The escape at p: the position after it, or null when it is unknown
    // or cut short.
    const std::uint8_t* escape(const std::uint8_t* p, const std::uint8_t* end);
    // A half-width katakana: 0x21-0x5F in katakana state, 0xA1-0xDF anywhere.
    const std::uint8_t* kana(const std::uint8_t* p, std::uint32_t& cp, Flags& flags) const;
    const std::uint8_t* pair(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp, Flags& flags) const;

    const codepage::DoubleByteTable* table_;
    Set set_ = Set::Ascii;
    bool shifted_ = false;
};

class Iso2022JpEncoder {
public:
    // ESC $ B and a pair, after SI when shifted.
    static constexpr std::size_t kMaxBytes = 6;
    static constexpr std::size_t kFinishBytes = 3;

    Iso2022JpEncoder(const codepage::DoubleByteTable* table932, std::uint32_t codePage)
        : table_(table932), codePage_(codePage) {}

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags& flags) {
        if (cp < 0x80) {
            o = toAscii(o);
            *o = std::uint8_t(cp);
            return o + 1;
        }
        std::uint16_t code = table_->encode(cp);
        if (code >= 0xA1 && code <= 0xDF) {
            if (codePage_ != 50220) return halfwidthKana(o, std::uint8_t(code));
            code = codepage::kHalfwidthKanaFullwidth932[code - 0xA1];
        }
        std::uint8_t j1 = 0;
        std::uint8_t j2 = 0;
        if (code > 0xFF) iso2022::sjisToJis(std::uint8_t(code >> 8), std::uint8_t(code), j1, j2);
        if (j1 < 0x21 || j1 > iso2022::kLastJisRow) {
            flags.unmappable = true;
            o = toAscii(o);
            *o = codepage::kDefaultChar;
            return o + 1;
        }
        o = unshift(o);
        if (set_ != Set::Jis0208) o = designate(o, "\x1B$B", Set::Jis0208);
        o[0] = j1;
        o[1] = j2;
        return o + 2;
    }

    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) {
        o = toAscii(o);
        std::memcpy(o, p, n);
        return o + n;
    }

    std::uint8_t* finish(std::uint8_t* o) { return toAscii(o); }

private:
    enum class Set { Ascii, Kana, Jis0208 };

    std::uint8_t* halfwidthKana(std::uint8_t* o, std::uint8_t code) {
        if (codePage_ == 50222) {
            if (!shifted_) {
                if (set_ != Set::Ascii) o = designate(o, "\x1B(B", Set::Ascii);
                *o++ = iso2022::kShiftOut;
                shifted_ = true;
            }
        } else if (set_ != Set::Kana) {
            o = designate(o, "\x1B(I", Set::Kana);
        }
        *o = std::uint8_t(code & 0x7F);
        return o + 1;
    }

    std::uint8_t* unshift(std::uint8_t* o) {
        if (!shifted_) return o;
        shifted_ = false;
        *o = iso2022::kShiftIn;
        return o + 1;
    }

    std::uint8_t* toAscii(std::uint8_t* o) {
        o = unshift(o);
        return set_ == Set::Ascii ? o : designate(o, "\x1B(B", Set::Ascii);
    }

    std::uint8_t* designate(std::uint8_t* o, const char* escape, Set s) {
        std::memcpy(o, escape, 3);
        set_ = s;
        return o + 3;
    }

    const codepage::DoubleByteTable* table_;
    std::uint32_t codePage_;
    Set set_ = Set::Ascii;
    bool shifted_ = false;
};

class Iso2022KrDecoder {
public:
    static constexpr std::size_t kMinBytes = 1;

    explicit Iso2022KrDecoder(const codepage::DoubleByteTable* table949) : table_(table949) {}

    std::size_t asciiRun(const std::uint8_t* p, const std::uint8_t* end) const {
        return shifted_ ? 0 : iso2022::plainRun(p, end);
    }

    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp, Flags& flags) {
        const auto escape = [end](const std::uint8_t* e) {
            return end - e >= 4 && std::memcmp(e, "\x1B$)C", 4) == 0 ? e + 4 : nullptr;
        };
        if (!iso2022::skipDesignations(p, end, shifted_, escape)) return Utf8Decoder::invalid(p + 1, cp, flags);
        if (p == end) {
            cp = kNoPoint;
            return p;
        }
        const std::uint8_t b = *p;
        if (b >= 0x80) return Utf8Decoder::invalid(p + 1, cp, flags);
        if (!shifted_ || b <= 0x20 || b == 0x7F) {
            cp = b;
            return p + 1;
        }
        if (end - p < 2 || p[1] < 0x21 || p[1] > 0x7E) return Utf8Decoder::invalid(p + 1, cp, flags);
        const char16_t c = table_->pair(std::uint8_t(b | 0x80), std::uint8_t(p[1] | 0x80));
        if (c == codepage::kUndefined) return Utf8Decoder::invalid(p + 2, cp, flags);
        cp = c;
        return p + 2;
    }

    // Nothing is held back at the end (next() may yield kNoPoint, though).
    bool finish(std::uint32_t&, Flags&) { return false; }

private:
    const codepage::DoubleByteTable* table_;
    bool shifted_ = false;
};

class Iso2022KrEncoder {
public:
    // The designation, SO and a pair.
    static constexpr std::size_t kMaxBytes = 7;
    static constexpr std::size_t kFinishBytes = 1;

    explicit Iso2022KrEncoder(const codepage::DoubleByteTable* table949) : table_(table949) {}

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags& flags) {
        const std::uint16_t code = cp < 0x80 ? 0 : table_->encode(cp);
        const auto inKsX1001 = [](std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; };
        if (code <= 0xFF || !inKsX1001(std::uint8_t(code >> 8)) || !inKsX1001(std::uint8_t(code))) {
            if (cp >= 0x80) {
                flags.unmappable = true;
                cp = codepage::kDefaultChar;
            }
            o = finish(o);
            *o = std::uint8_t(cp);
            return o + 1;
        }
        if (!designated_) {
            std::memcpy(o, "\x1B$)C", 4);
            o += 4;
            designated_ = true;
        }
        if (!shifted_) {
            *o++ = iso2022::kShiftOut;
            shifted_ = true;
        }
        o[0] = std::uint8_t((code >> 8) & 0x7F);
        o[1] = std::uint8_t(code & 0x7F);
        return o + 2;
    }

    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) {
        o = finish(o);
        std::memcpy(o, p, n);
        return o + n;
    }

    // Back to ASCII.
    std::uint8_t* finish(std::uint8_t* o) {
        if (!shifted_) return o;
        shifted_ = false;
        *o = iso2022::kShiftIn;
        return o + 1;
    }

private:
    const codepage::DoubleByteTable* table_;
    bool designated_ = false;
    bool shifted_ = false;
};

}  // namespace od::transcode
