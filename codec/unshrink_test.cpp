// The unshrink decoder on code sequences written by hand: the LZW cases,
// code size changes, partial clearing and the codes it leaves unusable.
#include "codec/unshrink.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "codec/codec_test_support.h"

namespace od::test {
namespace {

const DecodeFn kUnshrink = decoderFor(1, 0);

constexpr unsigned kControl = 256;
constexpr unsigned kGrow = 1;          // after the control code: codes get one bit longer
constexpr unsigned kPartialClear = 2;  // after the control code: free the dictionary's leaves

// Codes of 9 bits, or of the size given as {code, bits}.
struct Code {
    unsigned value;
    unsigned bits = 9;
};

Bytes codes(std::initializer_list<Code> list) {
    BitWriter w;
    for (const Code& c : list) w.bits(c.value, c.bits);
    return w.finish();
}

TEST(Unshrink, HandBuiltCodeSequences) {
    struct Case {
        const char* label;
        Bytes stream;
        std::string expected;
    } cases[] = {
        {"literals and a learnt pair", codes({{'a'}, {'b'}, {257}}), "abab"},
        {"a code used as it is being defined", codes({{'a'}, {257}, {257}}), "aaaaa"},
        {"codes grow to 10 bits", codes({{'a'}, {kControl}, {kGrow}, {'b', 10}, {257, 10}}), "abab"},
        {"a partial clear frees the leaves, reused lowest first",
         // 257 "ab" and 258 "ba" are leaves and go; then 257 becomes
         // (257 + 'c'), a code naming itself, and 258 becomes "cd".
         codes({{'a'}, {'b'}, {257}, {kControl}, {kPartialClear}, {'c'}, {'d'}, {258}}), "ababcdcd"},
        {"a partial clear keeps prefixes",
         // 257 "ab" is the prefix of 259 "abc": it stays; 258 "ba" and 259 go.
         codes({{'a'}, {'b'}, {257}, {'c'}, {kControl}, {kPartialClear}, {257}}), "ababcab"},
    };
    for (const Case& c : cases) {
        for (std::uint32_t piece : kPieces) {
            SCOPED_TRACE(std::string(c.label) + " in pieces of " + std::to_string(piece));
            const DecodeRun run = runDecoder(kUnshrink, c.stream, c.expected.size(), piece);
            EXPECT_TRUE(run.ok) << run.joined();
            EXPECT_EQ(std::string(run.output.begin(), run.output.end()), c.expected);
        }
    }
}

TEST(Unshrink, InvalidCodesAndShortStreamsFail) {
    Bytes pastThirteen;
    {
        BitWriter w;
        w.bits('a', 9);
        for (unsigned bits = 9; bits <= 13; ++bits) w.bits(kControl, bits).bits(kGrow, bits);
        pastThirteen = w.finish();
    }
    expectFailures(kUnshrink, {
        {"unknown control code", codes({{'a'}, {kControl}, {3}}), 5, "Shrunk data holds an invalid control code."},
        {"code size past 13 bits", pastThirteen, 5, "Shrunk data holds an invalid control code."},
        {"first code not a literal", codes({{257}}), 5, "Shrunk data holds an undefined code."},
        {"code beyond the next free one", codes({{'a'}, {258}}), 5, "Shrunk data holds an undefined code."},
        {"code naming itself after a partial clear",
         codes({{'a'}, {'b'}, {257}, {kControl}, {kPartialClear}, {'c'}, {257}}), 9,
         "Shrunk data holds a code whose string was cleared."},
        {"ends before the size", codes({{'a'}, {'b'}}), 3, "Shrunk data ended before the entry's uncompressed size."},
    });
}

}  // namespace
}  // namespace od::test
