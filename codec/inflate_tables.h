// Decoding tables for DEFLATE and Deflate64: the packed table entry, the
// canonical-Huffman table builder, and the fixed codes of block type 1 (made
// at compile time, so decoders on several threads share them safely).
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::inflate {

// One table entry, 32 bits:
//   bits 0-7    bits taken when the entry is used: code bits plus extra bits
//               (a sub-table link: the primary table's index bits)
//   bits 8-11   code bits at this level; the extra bits follow them
//               (a sub-table link: the sub-table's index bits)
//   bits 12-14  kind, for exceptional entries and code-length repeats
//   bit  15     exceptional: sub-table link, end of block or undecodable
//   bits 16-31  value: a base to which the extra bits are added, a literal
//               byte, or a sub-table's offset
//   bit  31     literal (literal/length tables only, whose values stay small)
// Length and distance entries thus resolve symbol and extra bits in one step.
using TableEntry = std::uint32_t;

inline constexpr TableEntry kExceptional = 0x8000;
inline constexpr TableEntry kKindMask = 0xF000;
inline constexpr TableEntry kSubTable = kExceptional | 0x1000;
inline constexpr TableEntry kEndOfBlock = kExceptional | 0x2000;
inline constexpr TableEntry kUndecodable = kExceptional | 0x3000;
inline constexpr TableEntry kBadDistance = kExceptional | 0x4000;  // 30 and 31 in a 32 KiB stream
inline constexpr TableEntry kRepeatPrevious = 0x1000;              // code-length symbol 16
inline constexpr TableEntry kRepeatZero = 0x2000;                  // code-length symbols 17 and 18
inline constexpr TableEntry kLiteral = 0x80000000;

constexpr unsigned entryBits(TableEntry e) { return e & 0xFF; }
constexpr unsigned entryCodeBits(TableEntry e) { return (e >> 8) & 0xF; }
constexpr TableEntry entryKind(TableEntry e) { return e & kKindMask; }
constexpr std::uint8_t entryLiteral(TableEntry e) { return static_cast<std::uint8_t>(e >> 16); }

// Base plus the extra bits that follow the code in bits (LSB first).
constexpr unsigned entryValue(TableEntry e, std::uint64_t bits) {
    const std::uint64_t taken = bits & ((std::uint64_t{1} << entryBits(e)) - 1);
    return (e >> 16) + static_cast<unsigned>(taken >> entryCodeBits(e));
}

inline constexpr unsigned kMaxCodeBits = 15;
inline constexpr unsigned kNumLitLenSymbols = 288;
inline constexpr unsigned kNumDistSymbols = 32;
inline constexpr unsigned kNumCodeLenSymbols = 19;

// Primary table sizes. Larger primary tables resolve more codes in one step;
// 11 and 8 bits keep both tables within a few KiB of cache.
inline constexpr unsigned kLitLenTableBits = 11;
inline constexpr unsigned kDistTableBits = 8;
inline constexpr unsigned kCodeLenTableBits = 7;

// The most entries any set of lengths (complete or not, never
// over-subscribed) can need, primary table and sub-tables together, for
// 288/32/19 symbols, the table bits above and codes of up to 15/15/7 bits.
inline constexpr std::size_t kLitLenTableSize = 2342;
inline constexpr std::size_t kDistTableSize = 402;
inline constexpr std::size_t kCodeLenTableSize = 128;
static_assert(kLitLenTableSize >= (std::size_t{1} << kLitLenTableBits));
static_assert(kDistTableSize >= (std::size_t{1} << kDistTableBits));
static_assert(kCodeLenTableSize == (std::size_t{1} << kCodeLenTableBits));

enum class BuildResult { ok, overSubscribed, tooLarge };

// Builds a decoding table from the code length of each symbol (0: unused).
// descriptors[s] gives what symbol s decodes to: value and kind bits, with the
// extra bit count in bits 0-7. Entries no code reaches decode as undecodable.
BuildResult buildTable(TableEntry* table, std::size_t capacity, unsigned tableBits,
                       const std::uint8_t* lengths, unsigned count, const TableEntry* descriptors);

// What each symbol means, for 32 KiB DEFLATE or for Deflate64.
const TableEntry* litLenDescriptors(bool deflate64);
const TableEntry* distDescriptors(bool deflate64);
const TableEntry* codeLenDescriptors();

// The fixed literal/length and distance codes of block type 1.
struct FixedTables {
    TableEntry litLen[std::size_t{1} << kLitLenTableBits];
    TableEntry dist[std::size_t{1} << kDistTableBits];
};
const FixedTables& fixedTables(bool deflate64);

}  // namespace od::inflate
