// The decoder's hot loop. Its speed comes from:
// - a 64-bit bit buffer topped up eight bytes at a time without branches;
// - table entries that resolve a length or distance together with its extra
//   bits, and that are consumed by subtracting the whole entry from the bit
//   count (only the count's low byte matters), which saves a mask per symbol;
// - the next literal/length entry looked up before the match is copied, so
//   that the lookup's latency hides behind the copy, and up to three literals
//   per refill;
// - match copies in 8-byte words, the first 40 bytes without a loop, and
//   short periods by doubling the copied run (no division, no byte loop);
// - a second build of the loop for processors with BMI2, whose shifts and bit
//   extraction take one instruction instead of three.
//
// Tried and kept out (inflate_benchmark, mixed corpus):
// - refilling before every distance (instead of only when the bits left may
//   not cover it and the next lookup): 5-10% slower;
// - copying 16 bytes before the loop instead of 40: 2-3% slower;
// - 16-byte copies for distances of 16 and more: no faster than words;
// - a 12-bit literal/length table: fewer sub-table lookups in executables,
//   but twice the building and the cache; no gain overall;
// - entries that hold two literals: in executables two literal codes almost
//   never fit the table's 11 bits together (under 0.1% of literals), and in
//   text literals are rare.
#include "codec/inflate_fast.h"

#include <atomic>
#include <cstring>

#include "base/byte_order.h"
#include "codec/inflate_state.h"

namespace od::inflate {

namespace {

constexpr std::uint64_t kLitLenMask = (1u << kLitLenTableBits) - 1;
constexpr std::uint64_t kDistMask = (1u << kDistTableBits) - 1;

[[gnu::always_inline]] inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

[[gnu::always_inline]] inline void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// The loop's bit buffer. The low byte of count is the number of valid bits;
// the bits above it may hold anything, because a symbol is consumed by
// subtracting its whole table entry (whose low byte is its bit count) and an
// entry is only consumed when its bits are present, so no borrow ever leaves
// the low byte.
struct BitReader {
    std::uint64_t buffer;
    std::uint32_t count;
    const std::uint8_t* in;

    // Afterwards 56..63 bits are valid; the bits above them already hold the
    // start of the next byte, which the next refill ORs in again unchanged.
    [[gnu::always_inline]] void refill() {
        buffer |= od::loadLe64(in) << static_cast<std::uint8_t>(count);
        in += 7 - ((count >> 3) & 7);
        count |= 56;
    }
    [[gnu::always_inline]] unsigned available() const { return static_cast<std::uint8_t>(count); }
    [[gnu::always_inline]] void consume(TableEntry e) {
        buffer >>= static_cast<std::uint8_t>(e);
        count -= e;
    }
};

// Which build of the loop: plain, or for processors with BMI2.
enum class Isa { plain, bmi2 };

// The low n bits of x (n < 64).
template <Isa isa>
[[gnu::always_inline]] inline std::uint64_t lowBits(std::uint64_t x, unsigned n) {
    return x & ((std::uint64_t{1} << n) - 1);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One BZHI. GCC would keep the all-ones mask of the expression above in a
// register through the loop and spend three instructions (and the register).
template <>
[[gnu::always_inline]] inline std::uint64_t lowBits<Isa::bmi2>(std::uint64_t x, unsigned n) {
    std::uint64_t r;
    asm("bzhi %2, %1, %0" : "=r"(r) : "r"(x), "r"(std::uint64_t{n}));
    return r;
}
#endif

// A length or distance: the entry's base plus the extra bits that follow its
// code in bits, the buffer as it was before the entry was consumed. (A
// length or distance entry has no kind bits, so cutting the shift to the six
// bits the processor uses anyway leaves exactly its code bits.)
template <Isa isa>
[[gnu::always_inline]] inline unsigned valueOf(TableEntry e, std::uint64_t bits) {
    return (e >> 16) + static_cast<unsigned>(lowBits<isa>(bits, static_cast<std::uint8_t>(e)) >> ((e >> 8) & 63));
}

// Copies a match of length bytes from distance bytes back (1 <= distance <=
// out - window start) and may write up to kCopyOverrun - 1 bytes past its end.
// Source and destination may overlap; each word read lies at least 8 bytes
// behind the write, so it holds final bytes.
[[gnu::always_inline]] inline void copyMatch(std::uint8_t* out, unsigned distance, unsigned length) {
    const std::uint8_t* src = out - distance;
    std::uint8_t* const end = out + length;
    if (distance >= 8) [[likely]] {
        store64(out, load64(src));
        store64(out + 8, load64(src + 8));
        store64(out + 16, load64(src + 16));
        store64(out + 24, load64(src + 24));
        store64(out + 32, load64(src + 32));
        if (length <= 40) return;
        out += 40;
        src += 40;
        do {
            store64(out, load64(src));
            out += 8;
            src += 8;
        } while (out < end);
    } else if (distance == 1) {
        const std::uint64_t v = src[0] * std::uint64_t{0x0101010101010101};
        store64(out, v);
        store64(out + 8, v);
        store64(out + 16, v);
        store64(out + 24, v);
        store64(out + 32, v);
        if (length <= 40) return;
        out += 40;
        do {
            store64(out, v);
            out += 8;
        } while (out < end);
    } else {
        // A short period: a word copied from distance back is right only in
        // its first distance bytes, after which the run of known bytes is
        // twice as long. Two doublings at most make it 8 or more.
        store64(out, load64(src));
        out += distance;
        if (distance < 4) {
            store64(out, load64(src));
            out += 2 * distance;
        }
        while (out < end) {
            store64(out, load64(src));
            out += 8;
            src += 8;
        }
    }
}

template <class Traits, Isa isa>
[[gnu::always_inline]] inline FastExit fastLoop(FastLoop& f) {
    BitReader b{f.bitBuffer, f.bitCount, f.in};
    const std::uint8_t* const inLimit = f.inEnd - kFastInputMargin;
    std::uint8_t* out = f.out;
    std::uint8_t* const outBegin = f.outBegin;
    std::uint8_t* const outLimit = f.outEnd - kFastOutputMargin;
    const TableEntry* const litLen = f.litLen;
    const TableEntry* const dist = f.dist;
    FastExit result = FastExit::margin;

    // Each pass starts with 56 or more bits and the next literal/length entry
    // looked up (not consumed). Literals in the primary table take at most
    // kLitLenTableBits each, so up to three fit before the next refill; a
    // length that follows two of them, its extra bits included, still fits.
    static_assert(3 * kLitLenTableBits + kLitLenTableBits <= 56);
    static_assert(2 * kLitLenTableBits + Traits::kMaxLengthBits <= 56);
    static_assert(Traits::kMaxDistanceBits + kLitLenTableBits <= 56);
    b.refill();
    TableEntry e = litLen[b.buffer & kLitLenMask];
    do {
        std::uint64_t saved = b.buffer;
        b.consume(e);
        if (e & kLiteral) {
            std::uint8_t literal = entryLiteral(e);
            e = litLen[b.buffer & kLitLenMask];
            saved = b.buffer;
            b.consume(e);
            *out++ = literal;
            if (e & kLiteral) {
                literal = entryLiteral(e);
                e = litLen[b.buffer & kLitLenMask];
                saved = b.buffer;
                b.consume(e);
                *out++ = literal;
                if (e & kLiteral) {
                    literal = entryLiteral(e);
                    e = litLen[b.buffer & kLitLenMask];
                    b.refill();
                    *out++ = literal;
                    continue;
                }
            }
        }
        if (e & kExceptional) [[unlikely]] {
            if (entryKind(e) == kSubTable) {
                e = litLen[(e >> 16) + lowBits<isa>(b.buffer, entryCodeBits(e))];
                saved = b.buffer;
                b.consume(e);
                if (e & kLiteral) {
                    const std::uint8_t literal = entryLiteral(e);
                    e = litLen[b.buffer & kLitLenMask];
                    b.refill();
                    *out++ = literal;
                    continue;
                }
            }
            if (e & kExceptional) {
                if (entryKind(e) == kEndOfBlock) {
                    result = FastExit::endOfBlock;
                } else {
                    f.error = InflateState::kBadLiteralLengthSymbol;
                    result = FastExit::error;
                }
                break;
            }
        }
        const unsigned length = valueOf<isa>(e, saved);

        // The distance, its extra bits included, and the next literal/length
        // lookup must fit in what is left, else one refill makes room.
        if (b.available() < Traits::kMaxDistanceBits + kLitLenTableBits) b.refill();
        TableEntry d = dist[b.buffer & kDistMask];
        if (d & kExceptional) [[unlikely]] {
            if (entryKind(d) == kSubTable) {
                b.consume(d);
                d = dist[(d >> 16) + lowBits<isa>(b.buffer, entryCodeBits(d))];
            }
            if (d & kExceptional) {
                f.error = entryKind(d) == kBadDistance ? InflateState::kDistanceSymbolNotDeflate
                                                        : InflateState::kBadDistanceSymbol;
                result = FastExit::error;
                break;
            }
        }
        saved = b.buffer;
        b.consume(d);
        const unsigned distance = valueOf<isa>(d, saved);
        if (distance > static_cast<std::size_t>(out - outBegin)) [[unlikely]] {
            f.error = InflateState::kDistanceTooFarBack;
            result = FastExit::error;
            break;
        }
        if constexpr (Traits::kDeflate64) {
            if (length > static_cast<std::size_t>(f.outEnd - out)) [[unlikely]] {
                f.matchLength = length;
                f.matchDistance = distance;
                result = FastExit::longMatch;
                break;
            }
        }
        e = litLen[b.buffer & kLitLenMask];
        b.refill();
        copyMatch(out, distance, length);
        out += length;
    } while (b.in < inLimit && out < outLimit);

    const unsigned count = b.available();
    f.bitBuffer = lowBits<isa>(b.buffer, count);
    f.bitCount = count;
    f.in = b.in;
    f.out = out;
    return result;
}

// The BMI2 build: the same loop compiled for BMI2, run only where the
// processor has it.
#if defined(__x86_64__) || defined(__i386__)
template <class Traits>
__attribute__((target("bmi2"))) FastExit fastLoopBmi2(FastLoop& f) {
    return fastLoop<Traits, Isa::bmi2>(f);
}

bool hasBmi2() {
    static const bool present = __builtin_cpu_supports("bmi2");
    return present;
}
#else
template <class Traits>
FastExit fastLoopBmi2(FastLoop& f) {
    return fastLoop<Traits, Isa::plain>(f);
}

bool hasBmi2() { return false; }
#endif

std::atomic<bool> bmi2Allowed{true};

}  // namespace

void allowBmi2(bool allowed) { bmi2Allowed.store(allowed); }

template <class Traits>
FastExit runFastLoop(FastLoop& f) {
    const bool bmi2 = hasBmi2() && bmi2Allowed.load(std::memory_order_relaxed);
    return bmi2 ? fastLoopBmi2<Traits>(f) : fastLoop<Traits, Isa::plain>(f);
}

template FastExit runFastLoop<DeflateTraits>(FastLoop& f);
template FastExit runFastLoop<Deflate64Traits>(FastLoop& f);

}  // namespace od::inflate
