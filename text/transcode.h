// The conversion engine under EncodingConvert: a decoder turns bytes of one
// encoding into code points, an encoder writes code points in another, and
// transcode() runs any pair in one pass into space reserved up front, so no
// pair needs an intermediate buffer or an allocation per character.
//
// Decoders never fail: input they cannot read becomes U+FFFD and sets
// Flags::badInput; encoders write '?' for a code point their page cannot
// hold and set Flags::unmappable. Decoders only ever yield scalar values (no
// surrogates, nothing above U+10FFFF), so encoders need not check.
//
// The stateful encodings (ISO-2022, UTF-7; see iso2022_codec.h and
// utf7_codec.h) fit the same frame: their decoders may consume escapes that
// yield kNoPoint and may hold one last code point for finish(), and their
// encoders close their state in finish().
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/ascii.h"
#include "text/data_buffer.h"
#include "text/double_byte_codepage.h"
#include "text/single_byte_codepage.h"

namespace od::transcode {

static_assert(std::endian::native == std::endian::little,
              "UTF-16 and UTF-32 text is handed around as native code units");

inline constexpr std::uint32_t kReplacement = 0xFFFD;
// What a stateful decoder's next() yields when it consumed only escapes or
// shifts; never a code point.
inline constexpr std::uint32_t kNoPoint = 0xFFFFFFFF;

struct Flags {
    bool badInput = false;
    bool unmappable = false;
};

inline bool isSurrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// What every decoder yields for input it cannot read.
inline void replaceBadInput(std::uint32_t& cp, Flags& flags) {
    cp = kReplacement;
    flags.badInput = true;
}

// ---- decoders: next() reads one code point at p (p < end); asciiRun()
// is the length of the run at p that reads as plain ASCII bytes ----

struct Utf8Decoder {
    static constexpr std::size_t kMinBytes = 1;
    std::size_t asciiRun(const std::uint8_t* p, const std::uint8_t* end) const { return ascii::runLength(p, end); }

    // Well-formed UTF-8 only: overlong forms, surrogates and values above
    // U+10FFFF are invalid. Each maximal invalid piece becomes one U+FFFD.
    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                             Flags& flags) const {
        const std::uint8_t b0 = *p++;
        if (b0 < 0x80) {
            cp = b0;
            return p;
        }
        std::uint32_t need;
        std::uint8_t lower = 0x80;
        std::uint8_t upper = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1Fu;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0Fu;
            if (b0 == 0xE0) lower = 0xA0;
            if (b0 == 0xED) upper = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07u;
            if (b0 == 0xF0) lower = 0x90;
            if (b0 == 0xF4) upper = 0x8F;
        } else {
            return invalid(p, cp, flags);
        }
        if (p == end || *p < lower || *p > upper) return invalid(p, cp, flags);
        cp = (cp << 6) | (*p++ & 0x3Fu);
        while (--need) {
            if (p == end || (*p & 0xC0) != 0x80) return invalid(p, cp, flags);
            cp = (cp << 6) | (*p++ & 0x3Fu);
        }
        return p;
    }

    static const std::uint8_t* invalid(const std::uint8_t* p, std::uint32_t& cp, Flags& flags) {
        replaceBadInput(cp, flags);
        return p;
    }
};

template <bool BigEndian>
struct Utf16Decoder {
    static constexpr std::size_t kMinBytes = 2;
    std::size_t asciiRun(const std::uint8_t*, const std::uint8_t*) const { return 0; }

    static std::uint32_t unit(const std::uint8_t* p) {
        return BigEndian ? (std::uint32_t(p[0]) << 8) | p[1] : (std::uint32_t(p[1]) << 8) | p[0];
    }

    // A lone surrogate, or a final odd byte, becomes U+FFFD.
    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                             Flags& flags) const {
        if (end - p < 2) return Utf8Decoder::invalid(end, cp, flags);
        const std::uint32_t u = unit(p);
        if (!isSurrogate(u)) {
            cp = u;
            return p + 2;
        }
        if (u < 0xDC00 && end - p >= 4) {
            const std::uint32_t low = unit(p + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                return p + 4;
            }
        }
        return Utf8Decoder::invalid(p + 2, cp, flags);
    }
};

template <bool BigEndian>
struct Utf32Decoder {
    static constexpr std::size_t kMinBytes = 4;
    std::size_t asciiRun(const std::uint8_t*, const std::uint8_t*) const { return 0; }

    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                             Flags& flags) const {
        if (end - p < 4) return Utf8Decoder::invalid(end, cp, flags);
        const std::uint32_t v = BigEndian ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                                (std::uint32_t(p[2]) << 8) | p[3]
                                          : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
                                                (std::uint32_t(p[1]) << 8) | p[0];
        if (v > 0x10FFFF || isSurrogate(v)) return Utf8Decoder::invalid(p + 4, cp, flags);
        cp = v;
        return p + 4;
    }
};

struct SingleByteDecoder {
    static constexpr std::size_t kMinBytes = 1;
    const codepage::SingleByteTable* table;
    std::size_t asciiRun(const std::uint8_t* p, const std::uint8_t* end) const {
        return table->firstByte == 0x80 ? ascii::runLength(p, end) : 0;
    }

    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t*, std::uint32_t& cp,
                             Flags& flags) const {
        cp = table->decode(*p);
        if (cp == codepage::kUndefined) flags.badInput = true;
        return p + 1;
    }
};

// A double-byte page: a lead byte and the byte after it make one character.
// A pair the page leaves undefined is one U+FFFD, taken with its trail byte
// only when the trail is not ASCII (DoubleByteTable::swallowsTrail); a lead
// byte at the end of the text is a U+FFFD of its own.
struct DoubleByteDecoder {
    static constexpr std::size_t kMinBytes = 1;
    const codepage::DoubleByteTable* table;
    std::size_t asciiRun(const std::uint8_t* p, const std::uint8_t* end) const { return ascii::runLength(p, end); }

    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                             Flags& flags) const {
        const std::uint8_t lead = *p++;
        const char16_t single = table->singleBytes[lead];
        if (single != codepage::kLeadByte) {
            cp = single;
            if (single == codepage::kUndefined) flags.badInput = true;
            return p;
        }
        if (p == end) return Utf8Decoder::invalid(p, cp, flags);
        const char16_t c = table->pair(lead, *p);
        if (c != codepage::kUndefined) {
            cp = c;
            return p + 1;
        }
        if (table->swallowsTrail(*p)) ++p;
        return Utf8Decoder::invalid(p, cp, flags);
    }
};

// ---- encoders: put() writes one code point, putAscii() a run of ASCII bytes ----

struct Utf8Encoder {
    static constexpr std::size_t kMaxBytes = 4;

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags&) const {
        if (cp < 0x80) {
            *o++ = std::uint8_t(cp);
        } else if (cp < 0x800) {
            *o++ = std::uint8_t(0xC0 | (cp >> 6));
            *o++ = std::uint8_t(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = std::uint8_t(0xE0 | (cp >> 12));
            *o++ = std::uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *o++ = std::uint8_t(0x80 | (cp & 0x3F));
        } else {
            *o++ = std::uint8_t(0xF0 | (cp >> 18));
            *o++ = std::uint8_t(0x80 | ((cp >> 12) & 0x3F));
            *o++ = std::uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *o++ = std::uint8_t(0x80 | (cp & 0x3F));
        }
        return o;
    }
    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) const {
        std::memcpy(o, p, n);
        return o + n;
    }
};

template <bool BigEndian>
struct Utf16Encoder {
    static constexpr std::size_t kMaxBytes = 4;

    static std::uint8_t* unit(std::uint8_t* o, std::uint32_t u) {
        o[BigEndian ? 1 : 0] = std::uint8_t(u);
        o[BigEndian ? 0 : 1] = std::uint8_t(u >> 8);
        return o + 2;
    }
    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags&) const {
        if (cp < 0x10000) return unit(o, cp);
        cp -= 0x10000;
        return unit(unit(o, 0xD800 + (cp >> 10)), 0xDC00 + (cp & 0x3FF));
    }
    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) o = unit(o, p[i]);
        return o;
    }
};

template <bool BigEndian>
struct Utf32Encoder {
    static constexpr std::size_t kMaxBytes = 4;

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags&) const {
        for (int i = 0; i < 4; ++i) o[BigEndian ? 3 - i : i] = std::uint8_t(cp >> (8 * i));
        return o + 4;
    }
    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) const {
        Flags unused;
        for (std::size_t i = 0; i < n; ++i) o = put(o, p[i], unused);
        return o;
    }
};

struct SingleByteEncoder {
    static constexpr std::size_t kMaxBytes = 1;
    const codepage::SingleByteTable* table;

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags& flags) const {
        const int b = table->encode(cp);
        if (b < 0) flags.unmappable = true;
        *o = b < 0 ? codepage::kDefaultChar : std::uint8_t(b);
        return o + 1;
    }
    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) const {
        if (table->firstByte == 0x80) {
            std::memcpy(o, p, n);
            return o + n;
        }
        Flags unused;
        for (std::size_t i = 0; i < n; ++i) o = put(o, p[i], unused);
        return o;
    }
};

struct DoubleByteEncoder {
    static constexpr std::size_t kMaxBytes = 2;
    const codepage::DoubleByteTable* table;

    std::uint8_t* put(std::uint8_t* o, std::uint32_t cp, Flags& flags) const {
        if (cp < 0x80) {
            *o = std::uint8_t(cp);
            return o + 1;
        }
        const std::uint16_t code = table->encode(cp);
        if (code == 0) {
            flags.unmappable = true;
            *o = codepage::kDefaultChar;
            return o + 1;
        }
        if (code > 0xFF) *o++ = std::uint8_t(code >> 8);
        *o++ = std::uint8_t(code);
        return o;
    }
    std::uint8_t* putAscii(std::uint8_t* o, const std::uint8_t* p, std::size_t n) const {
        std::memcpy(o, p, n);
        return o + n;
    }
};

template <class Encoder>
constexpr std::size_t finishBytes() {
    if constexpr (requires { Encoder::kFinishBytes; }) {
        return Encoder::kFinishBytes;
    } else {
        return 0;
    }
}

// Converts n bytes from in and appends the result to out. False only when
// the output space cannot be had (out is then unchanged). The decoder and
// encoder are copies: a stateful one starts afresh with each call.
//
// Space: every code point a decoder yields consumes at least kMinBytes of
// input, but for the few a stateful decoder yields at the end of a run or
// of the text; two points more cover them.
template <class Decoder, class Encoder>
bool transcode(Decoder dec, Encoder enc, const std::uint8_t* in, std::size_t n, DataBuffer& out, Flags& flags) {
    constexpr bool kStatefulDecoder = requires(std::uint32_t& cp) { dec.finish(cp, flags); };
    const std::size_t maxPoints = n / Decoder::kMinBytes + 2;
    constexpr std::size_t kFinish = finishBytes<Encoder>();
    if (maxPoints > (SIZE_MAX - kFinish) / Encoder::kMaxBytes) return false;
    std::uint8_t* const start = out.appendSpace(maxPoints * Encoder::kMaxBytes + kFinish);
    if (!start) return false;
    std::uint8_t* o = start;
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + n;
    while (p < end) {
        const std::size_t run = dec.asciiRun(p, end);
        if (run) {
            o = enc.putAscii(o, p, run);
            p += run;
            if (p == end) break;
        }
        std::uint32_t cp;
        p = dec.next(p, end, cp, flags);
        if constexpr (kStatefulDecoder) {
            if (cp == kNoPoint) continue;
        }
        o = enc.put(o, cp, flags);
    }
    if constexpr (kStatefulDecoder) {
        std::uint32_t cp;
        while (dec.finish(cp, flags)) o = enc.put(o, cp, flags);
    }
    if constexpr (requires { enc.finish(o); }) o = enc.finish(o);
    out.commitAppend(std::size_t(o - start));
    return true;
}

// Reverses the byte order of every 16-bit unit (an odd last byte stays).
inline void swapUtf16(std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const std::uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

}  // namespace od::transcode
