// The implode decoder: the trees at the start of the stream, then literals
// and matches until the output is complete.
//
//   [literal tree] length tree, distance tree ->
//   loop: flag bit 1 -> literal (tree code, or 8 bits)
//         flag bit 0 -> 6|7 low distance bits, distance code, length code
//                       [+ 8 bits when the length code is 63]
#include "codec/implode.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/log_base.h"
#include "codec/lsb_bit_reader.h"
#include "codec/output_window.h"

namespace {

constexpr unsigned kLiteralSymbols = 256;
constexpr unsigned kLengthSymbols = 64;
constexpr unsigned kDistanceSymbols = 64;
constexpr unsigned kLongLengthCode = 63;  // followed by 8 more bits of length
constexpr std::size_t kMaxDistance = 64u << 7;
constexpr std::size_t kMaxLength = 63 + 255 + 3;
static_assert(kMaxDistance <= OutputWindow::kHistory && kMaxLength <= OutputWindow::kMaxPut);

// A Shannon-Fano tree as the stream describes it: a byte giving the number
// of description bytes less one, then per byte a run of (high nibble + 1)
// symbols whose code is (low nibble + 1) bits long. Codes are assigned from
// the longest to the shortest, and within one length from the last symbol to
// the first; the stream holds them most significant bit first.
class ShannonFanoTree {
public:
    static constexpr unsigned kMaxLength = 16;
    static constexpr unsigned kPrimaryBits = 9;

    bool read(LsbBitReader& bits, unsigned symbolCount, _twIoParams& io, LogBase& log);

    // The next symbol, or -1 when no code can be read: the input ended
    // inside it (or a refill failed).
    int decode(LsbBitReader& bits, _twIoParams& io, LogBase& log) const {
        bits.need(maxLength_, io, log);
        std::uint32_t entry = table_[bits.peek(primaryBits_)];
        if (entry & kLink) {
            const unsigned subBits = (entry >> 24) & 0x1F;
            const std::uint32_t high = bits.peek(maxLength_) >> primaryBits_;
            entry = table_[(entry & kValueMask) + (high & ((1u << subBits) - 1))];
        }
        const unsigned length = (entry >> 24) & 0x1F;
        if (length == 0 || length > bits.available()) return -1;
        bits.drop(length);
        return static_cast<int>(entry & kValueMask);
    }

private:
    // An entry: the symbol (or where its second-level table starts) in the
    // low 20 bits, the code length (or the second-level index bits) in bits
    // 24-28, and the link flag.
    static constexpr std::uint32_t kValueMask = 0xFFFFF;
    static constexpr std::uint32_t kLink = 0x80000000u;
    static std::uint32_t leaf(unsigned symbol, unsigned length) { return symbol | (length << 24); }

    bool build(const std::array<std::uint8_t, kLiteralSymbols>& lengths, unsigned symbolCount);

    std::vector<std::uint32_t> table_;  // the first-level table, then the second-level ones
    unsigned maxLength_ = 0;
    unsigned primaryBits_ = 0;
};

bool ShannonFanoTree::read(LsbBitReader& bits, unsigned symbolCount, _twIoParams& io, LogBase& log) {
    if (!bits.need(8, io, log)) return false;
    const unsigned descriptionBytes = bits.take(8) + 1;
    std::array<std::uint8_t, kLiteralSymbols> lengths{};
    unsigned symbols = 0;
    for (unsigned i = 0; i < descriptionBytes; ++i) {
        if (!bits.need(8, io, log)) return false;
        const unsigned byte = bits.take(8);
        const unsigned run = (byte >> 4) + 1;
        if (symbols + run > symbolCount) return false;
        std::fill_n(lengths.begin() + symbols, run, static_cast<std::uint8_t>((byte & 0x0F) + 1));
        symbols += run;
    }
    return symbols == symbolCount && build(lengths, symbolCount);
}

bool ShannonFanoTree::build(const std::array<std::uint8_t, kLiteralSymbols>& lengths, unsigned symbolCount) {
    // Only a complete code is a Shannon-Fano tree; anything else would give
    // overlapping codes.
    std::uint32_t kraft = 0;
    maxLength_ = 0;
    for (unsigned s = 0; s < symbolCount; ++s) {
        kraft += 1u << (kMaxLength - lengths[s]);
        maxLength_ = std::max<unsigned>(maxLength_, lengths[s]);
    }
    if (kraft != (1u << kMaxLength)) return false;

    std::array<std::uint16_t, kLiteralSymbols> order{};
    for (unsigned s = 0; s < symbolCount; ++s) order[s] = static_cast<std::uint16_t>(s);
    std::stable_sort(order.begin(), order.begin() + symbolCount,
                     [&lengths](std::uint16_t a, std::uint16_t b) { return lengths[a] < lengths[b]; });
    // Each symbol's code as the stream delivers it: first bit lowest.
    std::array<std::uint16_t, kLiteralSymbols> streamCode{};
    std::uint32_t code = 0, increment = 0;
    unsigned lastLength = 0;
    for (unsigned i = symbolCount; i-- > 0;) {
        const unsigned s = order[i];
        code += increment;
        if (lengths[s] != lastLength) {
            lastLength = lengths[s];
            increment = 1u << (kMaxLength - lastLength);
        }
        const std::uint32_t value = (code & 0xFFFF) >> (kMaxLength - lengths[s]);
        std::uint32_t reversed = 0;
        for (unsigned b = 0; b < lengths[s]; ++b) reversed |= ((value >> b) & 1) << (lengths[s] - 1 - b);
        streamCode[s] = static_cast<std::uint16_t>(reversed);
    }

    primaryBits_ = std::min(kPrimaryBits, maxLength_);
    const std::uint32_t primaryMask = (1u << primaryBits_) - 1;
    table_.assign(std::size_t{1} << primaryBits_, 0);
    std::array<std::uint8_t, 1u << kPrimaryBits> subLength{};  // longest code behind each first-level slot
    for (unsigned s = 0; s < symbolCount; ++s) {
        if (lengths[s] <= primaryBits_) {
            for (std::uint32_t i = streamCode[s]; i <= primaryMask; i += 1u << lengths[s]) table_[i] = leaf(s, lengths[s]);
        } else {
            std::uint8_t& longest = subLength[streamCode[s] & primaryMask];
            longest = std::max(longest, lengths[s]);
        }
    }
    for (std::uint32_t slot = 0; slot <= primaryMask; ++slot) {
        if (subLength[slot] == 0) continue;
        const unsigned subBits = subLength[slot] - primaryBits_;
        table_[slot] = kLink | (subBits << 24) | static_cast<std::uint32_t>(table_.size());
        table_.resize(table_.size() + (std::size_t{1} << subBits), 0);
    }
    for (unsigned s = 0; s < symbolCount; ++s) {
        if (lengths[s] <= primaryBits_) continue;
        const std::uint32_t link = table_[streamCode[s] & primaryMask];
        const unsigned subBits = (link >> 24) & 0x1F;
        const std::size_t base = link & kValueMask;
        for (std::uint32_t i = streamCode[s] >> primaryBits_; i < (1u << subBits); i += 1u << (lengths[s] - primaryBits_)) {
            table_[base + i] = leaf(s, lengths[s]);
        }
    }
    return true;
}

struct Trees {
    ShannonFanoTree literals, lengths, distances;
};

// The trees at the start of the stream: literal (with three), length,
// distance.
bool readTrees(LsbBitReader& bits, bool threeTrees, Trees& trees, _twIoParams& io, LogBase& log) {
    const char* failure = nullptr;
    if (threeTrees && !trees.literals.read(bits, kLiteralSymbols, io, log)) {
        failure = "(Implode) Loading of LitTree failed.";
    } else if (!trees.lengths.read(bits, kLengthSymbols, io, log)) {
        failure = "(Implode) Loading of LengthTree failed.";
    } else if (!trees.distances.read(bits, kDistanceSymbols, io, log)) {
        failure = "(Implode) Loading of DistanceTree failed.";
    } else {
        return true;
    }
    if (!bits.failed()) log.LogError(failure);
    return false;
}

}  // namespace

bool Implode::decode(ByteSource& source, std::uint64_t outputSize, _twOutput& out, _twIoParams& io, LogBase& log) {
    StreamInput input(source);
    OutputWindow window(out, io, log);
    if (!input.allocate(StreamInput::kDefaultSize, log) || !window.allocate()) return false;
    LsbBitReader bits(input);
    Trees trees;
    if (!readTrees(bits, threeTrees_, trees, io, log)) return false;
    const ShannonFanoTree& literals = trees.literals;
    const ShannonFanoTree& lengths = trees.lengths;
    const ShannonFanoTree& distances = trees.distances;

    const unsigned lowDistanceBits = largeDictionary_ ? 7 : 6;
    const unsigned minimumMatch = threeTrees_ ? 3 : 2;
    const char* failure = nullptr;
    while (window.total() < outputSize) {
        if (!bits.need(1, io, log)) break;
        if (bits.take(1) != 0) {
            int literal;
            if (threeTrees_) {
                literal = literals.decode(bits, io, log);
                if (literal < 0) {
                    failure = "Failed to read shannon-fano tree (1)";
                    break;
                }
            } else {
                if (!bits.need(8, io, log)) break;
                literal = static_cast<int>(bits.take(8));
            }
            if (!window.makeRoom(1)) return false;
            window.put(static_cast<std::uint8_t>(literal));
            continue;
        }
        if (!bits.need(lowDistanceBits, io, log)) break;
        const std::uint32_t low = bits.take(lowDistanceBits);
        const int distanceCode = distances.decode(bits, io, log);
        if (distanceCode < 0) {
            failure = "Failed to read shannon-fano tree (2)";
            break;
        }
        int lengthCode = lengths.decode(bits, io, log);
        if (lengthCode < 0) {
            failure = "Failed to read shannon-fano tree (3)";
            break;
        }
        if (lengthCode == static_cast<int>(kLongLengthCode)) {
            if (!bits.need(8, io, log)) break;
            lengthCode += static_cast<int>(bits.take(8));
        }
        const std::size_t distance = ((static_cast<std::size_t>(distanceCode) << lowDistanceBits) | low) + 1;
        std::size_t length = static_cast<std::size_t>(lengthCode) + minimumMatch;
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, outputSize - window.total()));
        if (!window.makeRoom(length)) return false;
        window.copy(distance, length);
    }
    if (bits.failed()) return false;
    if (window.total() < outputSize) {
        if (failure) log.LogError(failure);
        log.LogError("Imploded data ended before the entry's uncompressed size.");
        log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(window.total()));
        return false;
    }
    return window.flush();
}
