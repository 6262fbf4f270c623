// The fast inner loop of the decoder: literals and matches of one block while
// plenty of input and output room remain. Everything near the edges of the
// input chunk or of the window is left to the state machine (inflate_state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/inflate_tables.h"

namespace od::inflate {

// The variants differ in window size, length symbol 285 and distance symbols
// 30/31 (all in the tables) and in how many bits one length or distance
// takes at most, code and extra bits together.
struct DeflateTraits {
    static constexpr bool kDeflate64 = false;
    static constexpr unsigned kMaxLengthBits = 15 + 5;
    static constexpr unsigned kMaxDistanceBits = 15 + 13;
};
struct Deflate64Traits {
    static constexpr bool kDeflate64 = true;
    static constexpr unsigned kMaxLengthBits = 15 + 16;
    static constexpr unsigned kMaxDistanceBits = 15 + 14;
};

// The loop refills once before its first pass and at most twice in each,
// each time reading 8 bytes and advancing at most 7.
inline constexpr std::size_t kFastInputMargin = 32;
// Match copies move whole 8-byte words, the first 40 bytes at once, and may
// write up to this many bytes minus one past the match; the window buffer has
// that much slack behind its capacity.
inline constexpr std::size_t kCopyOverrun = 40;
// One iteration writes at most two literals and one match of up to 258 bytes
// (longer Deflate64 matches are checked one by one).
inline constexpr std::size_t kFastOutputMargin = 264;

enum class FastExit { margin, endOfBlock, longMatch, error };

struct FastLoop {
    std::uint64_t bitBuffer;
    unsigned bitCount;
    const std::uint8_t* in;
    const std::uint8_t* inEnd;
    std::uint8_t* out;
    std::uint8_t* outBegin;  // the window's first byte: the oldest history
    std::uint8_t* outEnd;    // the window's capacity
    const TableEntry* litLen;
    const TableEntry* dist;
    // Set on FastExit::longMatch: a match the window cannot take in one piece.
    unsigned matchLength;
    unsigned matchDistance;
    // Set on FastExit::error: an InflateState decode error number.
    int error;
};

// For tests and benchmarks: run the plain build of the loop even where the
// processor has BMI2 (see inflate_fast.cpp).
void allowBmi2(bool allowed);

// Entry assumptions: inEnd - in > kFastInputMargin, outEnd - out >
// kFastOutputMargin, kCopyOverrun writable bytes behind outEnd, bitCount < 64
// with the bits above it zero, and the decoder at a literal/length symbol.
// On return the bits above bitCount are zero again.
template <class Traits>
FastExit runFastLoop(FastLoop& f);

}  // namespace od::inflate
