// The table builder and the symbol meanings of DEFLATE (RFC 1951) and
// Deflate64. The same constexpr builder makes the fixed tables at compile
// time and the dynamic tables of each block at run time.
#include "codec/inflate_tables.h"

#include <array>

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

// First canonical code of each length (RFC 1951 3.2.2).
struct CanonicalCodes {
    unsigned next[kMaxCodeBits + 1]{};

    constexpr explicit CanonicalCodes(const unsigned (&countOfLength)[kMaxCodeBits + 1]) {
        unsigned code = 0;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            code = (code + countOfLength[len - 1]) << 1;
            next[len] = code;
        }
    }
    // The reversed code (the order the bit buffer delivers it) of the next
    // symbol of length len.
    constexpr unsigned take(unsigned len) { return reverseBits(next[len]++, len); }
};

constexpr unsigned kMaxTableBits = kLitLenTableBits;

// Codes of up to tableBits bits fill every primary entry whose low bits are
// their reversed code. Longer codes share a primary entry by their first
// tableBits bits; that entry links to a sub-table indexed by the following
// bits, sized for the longest code with that prefix.
constexpr BuildResult buildTableImpl(TableEntry* table, std::size_t capacity, unsigned tableBits,
                                     const std::uint8_t* lengths, unsigned count,
                                     const TableEntry* descriptors) {
    unsigned countOfLength[kMaxCodeBits + 1]{};
    for (unsigned s = 0; s < count; ++s) ++countOfLength[lengths[s]];
    countOfLength[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - static_cast<int>(countOfLength[len]);
        if (left < 0) return BuildResult::overSubscribed;
    }

    const unsigned primarySize = 1u << tableBits;
    for (unsigned i = 0; i < primarySize; ++i) table[i] = makeUndecodable(tableBits);

    std::uint8_t subBits[1u << kMaxTableBits]{};
    CanonicalCodes codes(countOfLength);
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned reversed = codes.take(len);
        if (len <= tableBits) {
            const TableEntry e = makeEntry(descriptors[s], len);
            for (unsigned i = reversed; i < primarySize; i += 1u << len) table[i] = e;
        } else {
            std::uint8_t& bits = subBits[reversed & (primarySize - 1)];
            if (len - tableBits > bits) bits = static_cast<std::uint8_t>(len - tableBits);
        }
    }

    std::size_t used = primarySize;
    for (unsigned p = 0; p < primarySize; ++p) {
        if (subBits[p] == 0) continue;
        const std::size_t size = std::size_t{1} << subBits[p];
        if (used + size > capacity) return BuildResult::tooLarge;
        table[p] = kSubTable | TableEntry(used) << 16 | TableEntry{subBits[p]} << 8 | tableBits;
        for (std::size_t i = 0; i < size; ++i) table[used + i] = makeUndecodable(subBits[p]);
        used += size;
    }

    CanonicalCodes again(countOfLength);
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned reversed = again.take(len);
        if (len <= tableBits) continue;
        const TableEntry link = table[reversed & (primarySize - 1)];
        const unsigned offset = link >> 16;
        const unsigned size = 1u << entryCodeBits(link);
        const unsigned rest = len - tableBits;
        const TableEntry e = makeEntry(descriptors[s], rest);
        for (unsigned i = reversed >> tableBits; i < size; i += 1u << rest) table[offset + i] = e;
    }
    return BuildResult::ok;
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
