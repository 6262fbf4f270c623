// The implode decoder on streams built bit by bit (trees of equal code
// lengths, so symbol s of n has the code n - 1 - s) and the lines of its
// failures.
#include "codec/implode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "codec/codec_test_support.h"

namespace od::test {
namespace {

// Writes an imploded stream: the trees, then literals and matches.
class ImplodeWriter {
public:
    ImplodeWriter(bool largeDictionary, bool threeTrees)
        : lowBits_(largeDictionary ? 7 : 6), threeTrees_(threeTrees) {
        if (threeTrees) tree(256, 8);
        tree(64, 6);  // lengths
        tree(64, 6);  // distances
    }
    // A tree description of `count` symbols of one code length, 16 a byte.
    ImplodeWriter& tree(unsigned count, unsigned length) {
        w_.bits(count / 16 - 1, 8);
        for (unsigned i = 0; i < count / 16; ++i) w_.bits((15u << 4) | (length - 1), 8);
        return *this;
    }
    ImplodeWriter& literal(std::uint8_t byte) {
        w_.bits(1, 1);
        if (threeTrees_) {
            w_.code(255u - byte, 8);
        } else {
            w_.bits(byte, 8);
        }
        return *this;
    }
    ImplodeWriter& literals(const std::string& text) {
        for (char c : text) literal(static_cast<std::uint8_t>(c));
        return *this;
    }
    ImplodeWriter& match(unsigned distance, unsigned length) {
        const unsigned d = distance - 1;
        const unsigned l = length - (threeTrees_ ? 3 : 2);
        w_.bits(0, 1).bits(d & ((1u << lowBits_) - 1), lowBits_).code(63u - (d >> lowBits_), 6);
        if (l >= 63) {
            w_.code(0, 6).bits(l - 63, 8);
        } else {
            w_.code(63u - l, 6);
        }
        return *this;
    }
    BitWriter& bits() { return w_; }
    Bytes finish() { return w_.finish(); }

private:
    unsigned lowBits_;
    bool threeTrees_;
    BitWriter w_;
};

DecodeFn implode(bool large, bool three) { return decoderFor(6, (large ? 2 : 0) | (three ? 4 : 0)); }

// A tree description written byte by byte: the count byte, then the runs.
Bytes treeBytes(std::initializer_list<std::uint8_t> runs) {
    Bytes b(runs.size() + 1);
    b[0] = static_cast<std::uint8_t>(runs.size() - 1);
    std::copy(runs.begin(), runs.end(), b.begin() + 1);
    return b;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Implode, HandBuiltStreams) {
    // 8192 bytes ('q' then 'z's), then 2 bytes from 8192 back: "qz".
    ImplodeWriter farthest(true, false);
    farthest.literals("qz");
    for (unsigned left = 8190; left > 0;) {
        const unsigned n = std::min(left, 320u);
        farthest.match(1, n);
        left -= n;
    }
    farthest.match(8192, 2);
    struct Case {
        const char* label;
        bool large, three;
        Bytes stream;
        std::string expected;
    } cases[] = {
        {"2 trees: plain literals, matches from 2", false, false,
         ImplodeWriter(false, false).literals("abc").match(3, 2).match(1, 4).finish(), "abcabbbbb"},
        {"3 trees: coded literals, matches from 3", true, true,
         ImplodeWriter(true, true).literals("xyz").match(3, 3).finish(), "xyzxyz"},
        {"before the first byte there are zeros", false, false,
         ImplodeWriter(false, false).match(100, 4).literal('!').finish(), std::string(4, '\0') + "!"},
        {"length code 63 takes 8 more bits", false, true,
         ImplodeWriter(false, true).literal('r').match(1, 3 + 63 + 200).finish(), std::string(267, 'r')},
        {"longest distance of the 8 KiB dictionary", true, false, farthest.finish(),
         "q" + std::string(8191, 'z') + "qz"},
    };
    for (const Case& c : cases) {
        for (std::uint32_t piece : kPieces) {
            SCOPED_TRACE(std::string(c.label) + " in pieces of " + std::to_string(piece));
            const DecodeRun run = runDecoder(implode(c.large, c.three), c.stream, c.expected.size(), piece);
            EXPECT_TRUE(run.ok) << run.joined();
            EXPECT_EQ(std::string(run.output.begin(), run.output.end()), c.expected);
        }
    }
}

TEST(Implode, BadTreesAndCutCodesFail) {
    const Bytes lengths = treeBytes({0xF5, 0xF5, 0xF5, 0xF5});       // 64 codes of 6 bits
    const Bytes halfFull = treeBytes({0xF6, 0xF6, 0xF6, 0xF6});      // 64 codes of 7 bits: half a code
    const Bytes tooMany = treeBytes({0xF5, 0xF5, 0xF5, 0xF5, 0xF5});  // 80 codes for 64 symbols
    ImplodeWriter literalCut(false, true), distanceCut(false, false), lengthCut(false, false);
    literalCut.bits().bits(1, 1);
    distanceCut.bits().bits(0, 1).bits(0, 6);
    lengthCut.bits().bits(0, 1).bits(0, 6).code(63, 6);
    expectFailures(implode(false, true), {
        {"literal tree cut", Bytes{15, 0xF7}, 10, "(Implode) Loading of LitTree failed."},
        {"literal code cut", literalCut.finish(), 10, "Failed to read shannon-fano tree (1)"},
    });
    expectFailures(implode(false, false), {
        {"length tree with too many codes", tooMany, 10, "(Implode) Loading of LengthTree failed."},
        {"distance tree incomplete", concat(lengths, halfFull), 10, "(Implode) Loading of DistanceTree failed."},
        {"distance code cut", distanceCut.finish(), 10, "Failed to read shannon-fano tree (2)"},
        {"length code cut", lengthCut.finish(), 10, "Failed to read shannon-fano tree (3)"},
        {"ends before the size", ImplodeWriter(false, false).literals("ab").finish(), 3,
         "Imploded data ended before the entry's uncompressed size."},
    });
}

}  // namespace
}  // namespace od::test
