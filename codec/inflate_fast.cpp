// The decoder's hot loop. Its speed comes from a 64-bit bit buffer refilled
// eight bytes at a time without branches, table entries that resolve a length
// or distance together with its extra bits, up to three literals per refill,
// and match copies in 8-byte words.
//
// Tried and kept out: refilling only when the bit count runs low (the branch
// costs more than the unconditional refill).
#include "codec/inflate_fast.h"

#include <bit>
#include <cstring>

#include "codec/inflate_state.h"

namespace od::inflate {

namespace {

inline std::uint64_t loadLe64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void copy8(std::uint8_t* dst, const std::uint8_t* src) {
    std::uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

// Copies a match of length bytes from distance bytes back; may write up to
// kCopyOverrun - 1 bytes past the end. The source may overlap the
// destination: each word read lies at least 8 bytes behind the write, so it
// holds final bytes.
inline void copyMatch(std::uint8_t* out, unsigned distance, unsigned length) {
    const std::uint8_t* src = out - distance;
    std::uint8_t* const end = out + length;
    if (distance >= 8) {
        copy8(out, src);
        copy8(out + 8, src + 8);
        out += 16;
        src += 16;
        while (out < end) {
            copy8(out, src);
            copy8(out + 8, src + 8);
            out += 16;
            src += 16;
        }
    } else if (distance == 1) {
        const std::uint64_t v = src[0] * std::uint64_t{0x0101010101010101};
        do {
            std::memcpy(out, &v, 8);
            std::memcpy(out + 8, &v, 8);
            out += 16;
        } while (out < end);
    } else {
        // A short period: repeat it byte by byte until one whole multiple of
        // it reaches 8 bytes, then copy words from that far back.
        const unsigned period = distance * ((8 + distance - 1) / distance);
        std::uint8_t* const wordsFrom = out + period;
        while (out < wordsFrom && out < end) *out++ = *src++;
        src = out - period;
        while (out < end) {
            copy8(out, src);
            out += 8;
            src += 8;
        }
    }
}

}  // namespace

template <class Traits>
FastExit runFastLoop(FastLoop& f) {
    std::uint64_t bits = f.bitBuffer;
    unsigned count = f.bitCount;
    const std::uint8_t* in = f.in;
    const std::uint8_t* const inLimit = f.inEnd - kFastInputMargin;
    std::uint8_t* out = f.out;
    std::uint8_t* const outLimit = f.outEnd - kFastOutputMargin;
    const TableEntry* const litLen = f.litLen;
    const TableEntry* const dist = f.dist;
    constexpr std::uint64_t litLenMask = (1u << kLitLenTableBits) - 1;
    constexpr std::uint64_t distMask = (1u << kDistTableBits) - 1;
    FastExit result = FastExit::margin;

    // Afterwards 56..63 bits are valid; the bits above them already hold the
    // start of the next byte, which the next refill ORs in again unchanged.
    auto refill = [&] {
        bits |= loadLe64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    };
    auto drop = [&](unsigned n) {
        bits >>= n;
        count -= n;
    };

    while (in < inLimit && out < outLimit) {
        refill();
        TableEntry e = litLen[bits & litLenMask];
        if (e & kLiteral) {
            // Up to three literals from one refill: each code has at most 15 bits.
            drop(entryBits(e));
            *out++ = entryLiteral(e);
            e = litLen[bits & litLenMask];
            if (e & kLiteral) {
                drop(entryBits(e));
                *out++ = entryLiteral(e);
                e = litLen[bits & litLenMask];
                if (e & kLiteral) {
                    drop(entryBits(e));
                    *out++ = entryLiteral(e);
                    continue;
                }
            }
            if (count < Traits::kMaxLengthBits) refill();
        }
        if (e & kExceptional) {
            if (entryKind(e) == kSubTable) {
                drop(entryBits(e));
                e = litLen[(e >> 16) + (bits & ((1u << entryCodeBits(e)) - 1))];
                if (e & kLiteral) {
                    drop(entryBits(e));
                    *out++ = entryLiteral(e);
                    continue;
                }
            }
            if (e & kExceptional) {
                if (entryKind(e) == kEndOfBlock) {
                    drop(entryBits(e));
                    result = FastExit::endOfBlock;
                } else {
                    f.error = InflateState::kBadLiteralLengthSymbol;
                    result = FastExit::error;
                }
                break;
            }
        }
        const unsigned length = entryValue(e, bits);
        drop(entryBits(e));

        if (count < Traits::kMaxDistanceBits) refill();
        TableEntry d = dist[bits & distMask];
        if (d & kExceptional) {
            if (entryKind(d) == kSubTable) {
                drop(entryBits(d));
                d = dist[(d >> 16) + (bits & ((1u << entryCodeBits(d)) - 1))];
            }
            if (d & kExceptional) {
                f.error = entryKind(d) == kBadDistance ? InflateState::kDistanceSymbolNotDeflate
                                                        : InflateState::kBadDistanceSymbol;
                result = FastExit::error;
                break;
            }
        }
        const unsigned distance = entryValue(d, bits);
        drop(entryBits(d));
        if (distance > static_cast<std::size_t>(out - f.outBegin)) {
            f.error = InflateState::kDistanceTooFarBack;
            result = FastExit::error;
            break;
        }
        if constexpr (Traits::kDeflate64) {
            if (length > static_cast<std::size_t>(f.outEnd - out)) {
                f.matchLength = length;
                f.matchDistance = distance;
                result = FastExit::longMatch;
                break;
            }
        }
        copyMatch(out, distance, length);
        out += length;
    }

    f.bitBuffer = bits & ((std::uint64_t{1} << count) - 1);
    f.bitCount = count;
    f.in = in;
    f.out = out;
    return result;
}

template FastExit runFastLoop<DeflateTraits>(FastLoop& f);
template FastExit runFastLoop<Deflate64Traits>(FastLoop& f);

}  // namespace od::inflate
