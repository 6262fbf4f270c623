// The built-in single-byte code pages: generated tables (codepage_tables.cpp,
// made by codepages/generate_tables.py) and the two lookups over them.
#pragma once

#include <cstddef>
#include <cstdint>

class DataBuffer;

namespace od::codepage {

// What a byte decodes to when its page leaves it undefined. No page maps a
// real byte to it, so the decoders also use it as the "undefined" sentinel.
inline constexpr char16_t kUndefined = 0xFFFD;

// The byte written for a code point a page cannot hold (no best-fit guesses).
inline constexpr std::uint8_t kDefaultChar = '?';

struct SingleByteTable {
    std::uint32_t codePage;
    // Bytes below firstByte are their own code point: 0x80 for the pages that
    // extend ASCII, 0 for a page that redefines the lower half too.
    std::uint16_t firstByte;
    std::uint16_t reverseCount;
    const char16_t* toUnicode;             // 256 - firstByte entries
    const char16_t* fromUnicodeKeys;       // reverseCount code points, ascending
    const std::uint8_t* fromUnicodeBytes;  // the byte of each key

    char16_t decode(std::uint8_t b) const {
        return b < firstByte ? char16_t(b) : toUnicode[b - firstByte];
    }

    // The byte for a code point, or -1 when the page cannot hold it.
    int encode(std::uint32_t cp) const {
        if (cp < firstByte) return int(cp);
        // Lower bound over at most 256 sorted keys: eight probes, 512 bytes.
        std::size_t lo = 0;
        std::size_t hi = reverseCount;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (fromUnicodeKeys[mid] < cp) lo = mid + 1; else hi = mid;
        }
        return lo < reverseCount && fromUnicodeKeys[lo] == cp ? fromUnicodeBytes[lo] : -1;
    }
};

extern const SingleByteTable kSingleByteTables[];
extern const std::size_t kSingleByteTableCount;

// The table of a code page, or null when it is not a built-in single-byte page.
const SingleByteTable* findSingleByteTable(std::uint32_t codePage);

// Mac Arabic (10004) repeats ASCII punctuation in its upper half as
// right-to-left forms that read as the same characters. The pass before its
// table folds each such byte onto its ASCII byte, so the table stays one
// byte per character; kMacArabicFold gives the ASCII byte of each upper-half
// byte, or 0. Returns false only when memory cannot be had.
extern const std::uint8_t kMacArabicFold[128];
bool macArabicPass(const std::uint8_t* in, std::size_t n, DataBuffer& out);

}  // namespace od::codepage
