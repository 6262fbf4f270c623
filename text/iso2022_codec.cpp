// The long way of the ISO-2022-JP decoder: escapes, shifts, katakana, ASCII
// and faults (the pairs of JIS X 0208 state are read in iso2022_codec.h).
#include "text/iso2022_codec.h"


namespace od::transcode {

const std::uint8_t* Iso2022JpDecoder::nextSlow(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                                               Flags& flags) {
    if (!iso2022::skipDesignations(p, end, shifted_, [&](const std::uint8_t* e) { return escape(e, end); })) {
        return Utf8Decoder::invalid(p + 1, cp, flags);
    }
    if (p == end) {
        cp = kNoPoint;
        return p;
    }
    if (wholePair(p, end, cp)) return p + 2;
    const std::uint8_t b = *p;
    if (b <= 0x20) {
        cp = b;
        return p + 1;
    }
    if (shifted_ || set_ == Set::Kana) return kana(p, cp, flags);
    if ((set_ == Set::Jis0208 || set_ == Set::Jis0212) && b <= iso2022::kLastJisRow) return pair(p, end, cp, flags);
    if (b < 0x80) {
        cp = b;
        return p + 1;
    }
    return kana(p, cp, flags);
}

const std::uint8_t* Iso2022JpDecoder::escape(const std::uint8_t* p, const std::uint8_t* end) {
    const std::size_t left = std::size_t(end - p);
    if (left < 3) return nullptr;
    const auto designate = [&](Set s, std::size_t length) {
        set_ = s;
        return p + length;
    };
    switch (p[1]) {
        case '(':  // a 94-character set for G0
            if (p[2] == 'B' || p[2] == 'J') return designate(Set::Ascii, 3);
            if (p[2] == 'I') return designate(Set::Kana, 3);
            return nullptr;
        case '$':  // a 94x94-character set for G0, with or without "("
            if (p[2] == '@' || p[2] == 'B') return designate(Set::Jis0208, 3);
            if (p[2] != '(' || left < 4) return nullptr;
            if (p[3] == '@' || p[3] == 'B') return designate(Set::Jis0208, 4);
            if (p[3] == 'D') return designate(Set::Jis0212, 4);
            return nullptr;
        case ')':  // katakana for G1, the only set SO selects
            return p[2] == 'I' ? p + 3 : nullptr;
        case '&':  // the revision announcer before ESC $ B
            return p[2] == '@' ? p + 3 : nullptr;
        default:
            return nullptr;
    }
}

const std::uint8_t* Iso2022JpDecoder::kana(const std::uint8_t* p, std::uint32_t& cp, Flags& flags) const {
    const std::uint8_t code = std::uint8_t(*p | 0x80);
    if (code < 0xA1 || code > 0xDF) return Utf8Decoder::invalid(p + 1, cp, flags);
    cp = table_->singleBytes[code];
    return p + 1;
}

const std::uint8_t* Iso2022JpDecoder::pair(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& cp,
                                           Flags& flags) const {
    if (end - p < 2 || p[1] < 0x21 || p[1] > 0x7E) return Utf8Decoder::invalid(p + 1, cp, flags);
    if (set_ == Set::Jis0212) return Utf8Decoder::invalid(p + 2, cp, flags);
    std::uint8_t s1;
    std::uint8_t s2;
    iso2022::jisTo932(p[0], p[1], s1, s2);
    const char16_t c = table_->pair(s1, s2);
    if (c == codepage::kUndefined) return Utf8Decoder::invalid(p + 2, cp, flags);
    cp = c;
    return p + 2;
}

}  // namespace od::transcode
