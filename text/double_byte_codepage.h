// The built-in double-byte code pages 932 (Windows Shift-JIS) and 949
// (Windows Korean, Unified Hangul Code): generated tables
// (double_byte_tables.cpp, made by codepages/generate_tables.py) and the
// lookups over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/single_byte_codepage.h"

namespace od::codepage {

// Marks a lead byte in a page's byte table. No page maps a byte or pair to
// U+FFFF, so it cannot be mistaken for a character.
inline constexpr char16_t kLeadByte = 0xFFFF;

// Code points are looked up for encoding in blocks of this many bits.
inline constexpr unsigned kEncodeBlockBits = 6;

struct DoubleByteTable {
    std::uint32_t codePage;
    // The trail bytes the rows cover. Every byte marked kLeadByte starts a
    // pair; a pair whose trail lies outside this range is not a character.
    std::uint8_t trailFirst;
    std::uint8_t trailLast;
    const char16_t* singleBytes;     // 256: code point, kUndefined or kLeadByte
    const std::uint16_t* rowStart;   // 256: offset of a lead byte's row in rows
    const char16_t* rows;            // code points, kUndefined where none
    const std::uint16_t* encodeIndex;   // 0x10000 >> kEncodeBlockBits block numbers
    const std::uint16_t* encodeBlocks;  // blocks of codes; 0 where none

    // The character of lead byte lead followed by trail, or kUndefined.
    char16_t pair(std::uint8_t lead, std::uint8_t trail) const {
        if (trail < trailFirst || trail > trailLast) return kUndefined;
        return rows[rowStart[lead] + (trail - trailFirst)];
    }

    // Whether a trail byte that did not make a character with its lead
    // byte is taken with it: a byte of the trail range above ASCII is, an
    // ASCII byte is read again on its own (so a bad pair never swallows a
    // path separator or a letter).
    bool swallowsTrail(std::uint8_t trail) const { return trail >= 0x80 && trail <= trailLast; }

    // The code of a code point: a byte (below 0x100) or a pair (lead byte in
    // the high half), or 0 when the page cannot hold it. Code points below
    // 0x80 are their own byte in every double-byte page.
    std::uint16_t encode(std::uint32_t cp) const {
        if (cp > 0xFFFF) return 0;
        const std::uint32_t block = encodeIndex[cp >> kEncodeBlockBits];
        return encodeBlocks[(block << kEncodeBlockBits) | (cp & ((1u << kEncodeBlockBits) - 1))];
    }
};

extern const DoubleByteTable kDoubleByteTables[];
extern const std::size_t kDoubleByteTableCount;

// The 932 code of the full-width form of each half-width katakana U+FF61 to
// U+FF9F, for ISO-2022-JP text that may not hold half-width katakana.
extern const std::uint16_t kHalfwidthKanaFullwidth932[63];

// The table of a code page, or null when it is not a built-in double-byte page.
const DoubleByteTable* findDoubleByteTable(std::uint32_t codePage);

}  // namespace od::codepage
