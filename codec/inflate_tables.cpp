// The table builder and the symbol meanings of DEFLATE (RFC 1951) and
// Deflate64. The same constexpr builder makes the fixed tables at compile
// time and the dynamic tables of each block at run time.
#include "codec/inflate_tables.h"

#include <algorithm>
#include <array>
#include <bit>

namespace od::inflate {

namespace {

// Lengths for symbols 257..285 and distances for symbols 0..31 (RFC 1951
// 3.2.5; distances 30 and 31 exist only in Deflate64).
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                           15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[32] = {1,    2,    3,    4,     5,     7,     9,     13,
                                         17,   25,   33,   49,    65,    97,    129,   193,
                                         257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                         4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Deflate64 gives length symbol 285 a base of 3 and 16 extra bits (up to 65,538).
constexpr unsigned kDeflate64LengthBase285 = 3;
constexpr unsigned kDeflate64LengthExtra285 = 16;

constexpr TableEntry describe(unsigned base, unsigned extraBits) {
    return TableEntry{base} << 16 | extraBits;
}

using LitLenDescriptors = std::array<TableEntry, kNumLitLenSymbols>;
using DistDescriptors = std::array<TableEntry, kNumDistSymbols>;

constexpr LitLenDescriptors makeLitLenDescriptors(bool deflate64) {
    LitLenDescriptors d{};
    for (unsigned s = 0; s < 256; ++s) d[s] = kLiteral | TableEntry{s} << 16;
    d[256] = kEndOfBlock;
    for (unsigned s = 257; s <= 285; ++s) d[s] = describe(kLengthBase[s - 257], kLengthExtra[s - 257]);
    if (deflate64) d[285] = describe(kDeflate64LengthBase285, kDeflate64LengthExtra285);
    d[286] = kUndecodable;  // codes may exist for 286 and 287, but they mean nothing
    d[287] = kUndecodable;
    return d;
}

constexpr DistDescriptors makeDistDescriptors(bool deflate64) {
    DistDescriptors d{};
    for (unsigned s = 0; s < kNumDistSymbols; ++s) d[s] = describe(kDistBase[s], kDistExtra[s]);
    if (!deflate64) d[30] = d[31] = kBadDistance;
    return d;
}

// Symbols 0-15 are lengths; 16 repeats the previous length 3-6 times (2 extra
// bits), 17 writes 3-10 zeros (3 bits), 18 writes 11-138 zeros (7 bits).
constexpr std::array<TableEntry, kNumCodeLenSymbols> makeCodeLenDescriptors() {
    std::array<TableEntry, kNumCodeLenSymbols> d{};
    for (unsigned s = 0; s < 16; ++s) d[s] = describe(s, 0);
    d[16] = kRepeatPrevious | describe(3, 2);
    d[17] = kRepeatZero | describe(3, 3);
    d[18] = kRepeatZero | describe(11, 7);
    return d;
}

constexpr LitLenDescriptors kLitLenDeflate = makeLitLenDescriptors(false);
constexpr LitLenDescriptors kLitLenDeflate64 = makeLitLenDescriptors(true);
constexpr DistDescriptors kDistDeflate = makeDistDescriptors(false);
constexpr DistDescriptors kDistDeflate64 = makeDistDescriptors(true);
constexpr auto kCodeLenDescriptors = makeCodeLenDescriptors();

constexpr unsigned reverseBits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// A resolved entry for a code of codeBits bits at its table level.
constexpr TableEntry makeEntry(TableEntry descriptor, unsigned codeBits) {
    return descriptor + codeBits + (TableEntry{codeBits} << 8);
}

// An entry no code reaches; it needs all index bits of its level to be known.
constexpr TableEntry makeUndecodable(unsigned indexBits) {
    return kUndecodable | indexBits | TableEntry{indexBits} << 8;
}

// The canonical codes (RFC 1951 3.2.2) in the order the bit buffer delivers
// them, least significant bit first. Codes of one length are consecutive
// numbers and each length continues from the last code of the previous one,
// shifted; reversed, the shift changes nothing and adding one becomes adding
// one at the top bit with the carry running down.
constexpr unsigned nextReversedCode(unsigned reversed, unsigned len) {
    const unsigned zeros = ~reversed & ((1u << len) - 1);
    if (zeros == 0) return 0;  // past the last code
    const unsigned bit = 1u << (31 - std::countl_zero(zeros));
    return (reversed & (bit - 1)) | bit;
}

// The lengths' census: how many codes of each length, the longest, and the
// symbols with a code in canonical order (by length, then by symbol).
struct CodeSet {
    unsigned countOfLength[kMaxCodeBits + 1]{};
    unsigned longest = 0;
    std::uint16_t sorted[kNumLitLenSymbols];
    unsigned placed = 0;    // symbols of sorted in the table so far
    unsigned reversed = 0;  // the next one's code as the bit buffer delivers it
};

constexpr BuildResult takeCensus(const std::uint8_t* lengths, unsigned count, CodeSet& codes) {
    for (unsigned s = 0; s < count; ++s) ++codes.countOfLength[lengths[s]];
    codes.countOfLength[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - static_cast<int>(codes.countOfLength[len]);
        if (left < 0) return BuildResult::overSubscribed;
        if (codes.countOfLength[len] != 0) codes.longest = len;
    }
    unsigned next[kMaxCodeBits + 1]{};
    for (unsigned len = 1; len < kMaxCodeBits; ++len) next[len + 1] = next[len] + codes.countOfLength[len];
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] != 0) codes.sorted[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    return BuildResult::ok;
}

// Codes of up to tableBits bits fill every primary entry whose low bits are
// their reversed code. The table is filled length by length from the
// shortest: once the codes of one length are in, the entries so far are
// repeated to fill twice as many, which is where each of them recurs when
// one more bit indexes the table.
constexpr void fillPrimary(TableEntry* table, unsigned tableBits, const TableEntry* descriptors,
                           CodeSet& codes) {
    unsigned len = 1;
    while (len < tableBits && codes.countOfLength[len] == 0) ++len;
    std::size_t filled = std::size_t{1} << len;
    for (std::size_t i = 0; i < filled; ++i) table[i] = makeUndecodable(tableBits);
    for (;; ++len) {
        for (unsigned n = codes.countOfLength[len]; n > 0; --n) {
            table[codes.reversed] = makeEntry(descriptors[codes.sorted[codes.placed++]], len);
            codes.reversed = nextReversedCode(codes.reversed, len);
        }
        if (len == tableBits) return;
        std::copy_n(table, filled, table + filled);
        filled *= 2;
    }
}

// Longer codes share a primary entry by their first tableBits bits; it
// links to a sub-table indexed by the following bits. Codes that share one
// are consecutive in canonical order, and a sub-table is as large as the
// codes not placed yet need to fill it: sized for the longest code with its
// prefix (only the last sub-table of an incomplete code is not filled).
constexpr BuildResult fillSubTables(TableEntry* table, std::size_t capacity, unsigned tableBits,
                                    const TableEntry* descriptors, CodeSet& codes) {
    const unsigned primaryMask = (1u << tableBits) - 1;
    std::size_t used = std::size_t{1} << tableBits;
    unsigned prefix = ~0u;
    std::size_t subTable = 0;
    unsigned subBits = 0;
    for (unsigned len = tableBits + 1; len <= kMaxCodeBits; ++len) {
        for (unsigned& left = codes.countOfLength[len]; left > 0; --left) {
            if ((codes.reversed & primaryMask) != prefix) {
                prefix = codes.reversed & primaryMask;
                subBits = len - tableBits;
                for (int room = 1 << subBits;; ++subBits, room <<= 1) {
                    const unsigned bits = tableBits + subBits;
                    // The longest code ends the loop first; the bound keeps
                    // the count's index inside its array all the same.
                    if (bits > kMaxCodeBits) break;
                    room -= static_cast<int>(codes.countOfLength[bits]);
                    if (room <= 0 || bits == codes.longest) break;
                }
                const std::size_t size = std::size_t{1} << subBits;
                if (used + size > capacity) return BuildResult::tooLarge;
                table[prefix] = kSubTable | TableEntry(used) << 16 | TableEntry{subBits} << 8 | tableBits;
                subTable = used;
                for (std::size_t i = 0; i < size; ++i) table[used + i] = makeUndecodable(subBits);
                used += size;
            }
            const unsigned rest = len - tableBits;
            const TableEntry e = makeEntry(descriptors[codes.sorted[codes.placed++]], rest);
            for (unsigned i = codes.reversed >> tableBits; i < (1u << subBits); i += 1u << rest) {
                table[subTable + i] = e;
            }
            codes.reversed = nextReversedCode(codes.reversed, len);
        }
    }
    return BuildResult::ok;
}

constexpr BuildResult buildTableImpl(TableEntry* table, std::size_t capacity, unsigned tableBits,
                                     const std::uint8_t* lengths, unsigned count,
                                     const TableEntry* descriptors) {
    CodeSet codes;
    const BuildResult census = takeCensus(lengths, count, codes);
    if (census != BuildResult::ok) return census;
    fillPrimary(table, tableBits, descriptors, codes);
    return fillSubTables(table, capacity, tableBits, descriptors, codes);
}

constexpr FixedTables makeFixedTables(bool deflate64) {
    FixedTables t{};
    std::uint8_t lengths[kNumLitLenSymbols]{};
    for (unsigned s = 0; s < kNumLitLenSymbols; ++s) {
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    buildTableImpl(t.litLen, std::size(t.litLen), kLitLenTableBits, lengths, kNumLitLenSymbols,
                   deflate64 ? kLitLenDeflate64.data() : kLitLenDeflate.data());
    std::uint8_t distLengths[kNumDistSymbols]{};
    for (auto& len : distLengths) len = 5;
    buildTableImpl(t.dist, std::size(t.dist), kDistTableBits, distLengths, kNumDistSymbols,
                   deflate64 ? kDistDeflate64.data() : kDistDeflate.data());
    return t;
}

constexpr FixedTables kFixedDeflate = makeFixedTables(false);
constexpr FixedTables kFixedDeflate64 = makeFixedTables(true);

// Spot checks of the fixed code: 7-bit 0000000 is symbol 256, 8-bit 00110000
// is literal 0, 5-bit 11110 is distance symbol 30.
static_assert(kFixedDeflate.litLen[0] == makeEntry(kEndOfBlock, 7));
static_assert(kFixedDeflate.litLen[reverseBits(0x30, 8)] == makeEntry(kLiteral, 8));
static_assert(kFixedDeflate.dist[reverseBits(30, 5)] == makeEntry(kBadDistance, 5));
static_assert(entryValue(kFixedDeflate64.dist[reverseBits(30, 5)], 0) == 32769);

}  // namespace

BuildResult buildTable(TableEntry* table, std::size_t capacity, unsigned tableBits,
                       const std::uint8_t* lengths, unsigned count, const TableEntry* descriptors) {
    return buildTableImpl(table, capacity, tableBits, lengths, count, descriptors);
}

const TableEntry* litLenDescriptors(bool deflate64) {
    return deflate64 ? kLitLenDeflate64.data() : kLitLenDeflate.data();
}

const TableEntry* distDescriptors(bool deflate64) {
    return deflate64 ? kDistDeflate64.data() : kDistDeflate.data();
}

const TableEntry* codeLenDescriptors() { return kCodeLenDescriptors.data(); }

const FixedTables& fixedTables(bool deflate64) { return deflate64 ? kFixedDeflate64 : kFixedDeflate; }

}  // namespace od::inflate
