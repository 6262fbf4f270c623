// InflateState on hand-made streams: every block type, sub-table codes,
// matches across the window's slide, Deflate64's long lengths and far
// distances, truncation, and every decode error. Each case is fed whole, in
// 1-byte chunks and in odd-sized chunks, and must decode the same each time.
#include "codec/inflate_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codec/inflate_test_support.h"
#include "codec/zip_crc.h"
#include "testsupport/test_support.h"

namespace od::test {
namespace {

struct Case {
    std::string name;
    Bytes stream;
    Bytes expected;          // output of a good case; ignored for errors
    bool deflate64 = false;
    bool zlib = false;
    int error = 0;           // expected decode error number
    bool done = true;        // the stream's end is reached
    std::size_t trailing = 0;
    bool failingSink = false;  // writes fail: fed whole only, so the window fills mid-chunk
};

constexpr std::size_t kChunkings[] = {0, 1, 2, 3, 7, 61, 1021};

Case good(std::string name, StreamBuilder& b, bool deflate64 = false) {
    Case c;
    c.name = std::move(name);
    c.stream = b.stream();
    c.expected = b.expected;
    c.deflate64 = deflate64;
    return c;
}

Case bad(std::string name, Bytes stream, int error, bool deflate64 = false) {
    Case c;
    c.name = std::move(name);
    c.stream = std::move(stream);
    c.error = error;
    c.deflate64 = deflate64;
    c.done = false;
    return c;
}

// Literal/length lengths 1..15 (and a second 15): a complete code whose long
// codes live in sub-tables. Symbols: e t 257 a 260 o 266 n 270 0x00 s 275 0xFF
// 280 256 285.
std::vector<std::uint8_t> deepLitLenLengths() {
    std::vector<std::uint8_t> l(286);
    const unsigned symbols[] = {'e', 't', 257, 'a', 260, 'o', 266, 'n', 270, 0, 's', 275, 0xFF, 280, 256, 285};
    for (unsigned i = 0; i < 16; ++i) l[symbols[i]] = static_cast<std::uint8_t>(i < 15 ? i + 1 : 15);
    return l;
}

// Distance lengths 1..12 (and a second 12), complete; codes over 8 bits use
// sub-tables. Symbols: 0 4 13 20 1 2 3 5 6 7 8 29 9.
std::vector<std::uint8_t> deepDistLengths() {
    std::vector<std::uint8_t> l(30);
    const unsigned symbols[] = {0, 4, 13, 20, 1, 2, 3, 5, 6, 7, 8, 29, 9};
    for (unsigned i = 0; i < 13; ++i) l[symbols[i]] = static_cast<std::uint8_t>(i < 12 ? i + 1 : 12);
    return l;
}

// Random literals and matches of random length and distance, after enough
// history, until the output spans several windows: the window buffer slides
// many times, at every kind of position within matches.
Case acrossTheWindow(bool deflate64) {
    const unsigned window = deflate64 ? 65536 : 32768;
    StreamBuilder b(deflate64);
    b.stored(pseudoRandomBytes(65535, 7), false);
    if (deflate64) b.stored(pseudoRandomBytes(1, 8), false);
    b.fixedBlock(true);
    std::uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1103515245 + 12345;
        return x >> 8;
    };
    while (b.expected.size() < 6u * window) {
        const unsigned kind = next() % 8;
        if (kind == 0) {
            b.literals(Bytes{static_cast<std::uint8_t>(next())});
        } else {
            const unsigned length = kind == 1 && deflate64 ? 3 + next() % 65536 : 3 + next() % 256;
            const unsigned distance = kind == 2 ? window : 1 + next() % window;
            b.match(length, distance);
        }
    }
    b.endBlock();
    return good(deflate64 ? "deflate64 matches across the window" : "matches across the window", b, deflate64);
}

std::vector<Case> goodCases() {
    std::vector<Case> cases;
    {
        StreamBuilder b;
        b.fixedBlock(true).endBlock();
        cases.push_back(good("final fixed block with only end of block", b));
    }
    {
        StreamBuilder b;
        b.stored({}, false).fixedBlock(true).literals("ok").endBlock();
        cases.push_back(good("stored block with LEN 0, then a fixed block", b));
    }
    {
        StreamBuilder b;
        b.stored(bytesOf("stored "), false).stored(bytesOf("twice"), true);
        cases.push_back(good("two stored blocks", b));
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("abc").match(9, 3).literals("-").match(5, 1).match(258, 14).endBlock();
        cases.push_back(good("fixed block with literals and matches", b));
    }
    {
        StreamBuilder b;
        b.stored(pseudoRandomBytes(30000, 3), false);
        b.dynamicBlock(false, deepLitLenLengths(), deepDistLengths());
        b.literals("neat").literals(Bytes{0, 0xFF}).literals("sonnet");
        const unsigned lengths[] = {3, 6, 14, 25, 58, 130, 258};
        const unsigned distances[] = {1, 6, 128, 1500, 2, 3, 4, 7, 12, 16, 32, 30000, 20};
        for (unsigned i = 0; i < 13; ++i) b.match(lengths[i % 7], distances[i]);
        b.endBlock();
        b.fixedBlock(true).literals("!").endBlock();
        cases.push_back(good("dynamic block with codes of 1 to 15 bits", b));
    }
    {
        // Each short distance with lengths on both sides of the copy's word
        // and group sizes, followed by enough input that whole chunks reach
        // the fast loop with all of them.
        StreamBuilder b;
        b.fixedBlock(true).literals("0123456789abcdef");
        for (unsigned distance = 1; distance <= 17; ++distance) {
            for (unsigned length : {3u, 7u, 8u, 9u, 16u, 17u, 24u, 39u, 40u, 41u, 48u, 258u}) b.match(length, distance);
        }
        b.literals(pseudoRandomBytes(64, 9)).endBlock();
        cases.push_back(good("short distances with lengths of every size class", b));
    }
    cases.push_back(acrossTheWindow(false));
    cases.push_back(acrossTheWindow(true));
    {
        StreamBuilder b(true);
        b.fixedBlock(true).literals("x").match(65538, 1).match(65538, 65536).endBlock();
        cases.push_back(good("deflate64 length symbol 285 up to 65,538", b, true));
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("y").match(258, 1).endBlock();
        cases.push_back(good("length symbol 285 is 258 in a 32 KiB stream", b));
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("zlib").endBlock();
        Case c = good("zlib wrapper", b);
        c.stream = zlibWrapped(c.stream, c.expected);
        c.zlib = true;
        cases.push_back(c);
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("ab").endBlock();
        Case c = good("bytes behind the stream are left", b);
        for (char ch : std::string("XYZWV")) c.stream.push_back(static_cast<std::uint8_t>(ch));
        c.trailing = 5;
        cases.push_back(c);
    }
    {
        // 3 header bits then 8-bit literal codes: 4 bytes hold three whole literals.
        StreamBuilder b;
        b.fixedBlock(true).literals("abcdef").endBlock();
        Case c = good("stream cut off before its end", b);
        c.stream.resize(4);
        c.expected = bytesOf("abc");
        c.done = false;
        cases.push_back(c);
    }
    return cases;
}

Bytes padded(BitWriter& w) { return w.bits(0, 32).finish(); }

std::vector<Case> errorCases() {
    std::vector<Case> cases;
    cases.push_back(bad("zlib header check fails", {0x78, 0x9D, 0x03, 0x00}, InflateState::kBadZlibHeader));
    cases.push_back(bad("zlib header with preset dictionary", {0x78, 0xBB, 0x03, 0x00}, InflateState::kBadZlibHeader));
    cases.push_back(bad("zlib header with method 9", {0x79, 0x18, 0x03, 0x00}, InflateState::kBadZlibHeader));
    cases.push_back(bad("zlib header with 64 KiB window", {0x88, 0x1C, 0x03, 0x00}, InflateState::kBadZlibHeader));
    for (auto& c : cases) c.zlib = true;
    {
        // HCLEN 4: lengths of 16, 17, 18 are 0, of 0 is 1 (code "0"); then a "1".
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4);
        w.bits(0, 3).bits(0, 3).bits(0, 3).bits(1, 3).code(1, 1);
        cases.push_back(bad("undecodable code-length symbol", padded(w), InflateState::kBadCodeLengthSymbol));
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLitLen(w, 'a');
        fixedLitLen(w, 286);
        cases.push_back(bad("literal/length symbol 286", padded(w), InflateState::kBadLiteralLengthSymbol));
    }
    {
        // Lengths: 'a' 1 bit ("0"), 256 2 bits ("10"); "11" reaches nothing.
        std::vector<std::uint8_t> lit(257);
        lit['a'] = 1;
        lit[256] = 2;
        BitWriter w;
        w.bits(1, 1);
        writeDynamicHeader(w, lit, {1});
        w.code(0, 1).code(3, 2);
        cases.push_back(bad("literal/length code no symbol has", padded(w), InflateState::kBadLiteralLengthSymbol));
    }
    {
        // Distance code: symbol 0 is "0", "1" reaches nothing.
        std::vector<std::uint8_t> lit(258);
        lit['a'] = 1;
        lit[256] = 2;
        lit[257] = 2;
        BitWriter w;
        w.bits(1, 1);
        writeDynamicHeader(w, lit, {1});
        w.code(0, 1).code(3, 2).code(1, 1);  // 'a', length 3, distance "1"
        cases.push_back(bad("distance code no symbol has", padded(w), InflateState::kBadDistanceSymbol));
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(0, 2).alignToByte().bits(5, 16).bits(0xFEFA, 16);
        cases.push_back(bad("stored LEN and NLEN disagree", padded(w), InflateState::kStoredLengthMismatch));
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("a");
        writeMatch(b.writer(), fixedLitLenCode(), fixedDistCode(), 3, 2);
        cases.push_back(bad("distance before the first byte", padded(b.writer()), InflateState::kDistanceTooFarBack));
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("ab");
        fixedLitLen(b.writer(), 257);
        b.writer().code(30, 5);  // distance symbol 30
        cases.push_back(bad("distance symbol 30 in a 32 KiB stream", padded(b.writer()),
                            InflateState::kDistanceSymbolNotDeflate));
    }
    {
        StreamBuilder b;
        b.fixedBlock(true).literals("ab");
        fixedLitLen(b.writer(), 257);
        b.writer().code(31, 5).bits(0, 14);
        cases.push_back(bad("distance symbol 31 in a 32 KiB stream", padded(b.writer()),
                            InflateState::kDistanceSymbolNotDeflate));
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(3, 2);
        cases.push_back(bad("reserved block type 3", padded(w), InflateState::kReservedBlockType));
    }
    {
        // HCLEN 4: 16, 17 and 18 all get 1 bit.
        BitWriter w;
        w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4);
        w.bits(1, 3).bits(1, 3).bits(1, 3).bits(0, 3);
        cases.push_back(bad("over-subscribed code-length code", padded(w), InflateState::kOverSubscribedCode));
    }
    {
        std::vector<std::uint8_t> lit(257);
        lit['a'] = lit['b'] = lit[256] = 1;
        BitWriter w;
        w.bits(1, 1);
        writeDynamicHeader(w, lit, {1});
        cases.push_back(bad("over-subscribed literal/length code", padded(w), InflateState::kOverSubscribedCode));
    }
    // Sink failures: the window fills up inside the chunk.
    {
        StreamBuilder b;
        b.fixedBlock(true).literals(pseudoRandomBytes(300000, 5)).endBlock();
        cases.push_back(bad("sink fails while storing literals", b.stream(), InflateState::kLiteralWriteFailed));
    }
    {
        StreamBuilder b(true);
        b.fixedBlock(true).literals("m");
        for (int i = 0; i < 6; ++i) b.match(65538, 1);
        b.endBlock();
        cases.push_back(bad("sink fails during a match", b.stream(), InflateState::kMatchWriteFailed, true));
    }
    {
        StreamBuilder b;
        for (int i = 0; i < 5; ++i) b.stored(pseudoRandomBytes(65535, i + 1), i == 4);
        cases.push_back(bad("sink fails during a stored block", b.stream(), InflateState::kStoredWriteFailed));
    }
    for (auto& c : cases) {
        c.failingSink = c.error == InflateState::kLiteralWriteFailed || c.error == InflateState::kMatchWriteFailed ||
                        c.error == InflateState::kStoredWriteFailed;
    }
    return cases;
}

void checkCase(const Case& c, std::size_t chunkSize) {
    SCOPED_TRACE(c.name + ", chunk size " + std::to_string(chunkSize));
    RecordingLog log;
    FailingOutput failing;
    const DecodeResult r =
        decodeInChunks(c.stream, chunkSize, c.deflate64, c.zlib, c.failingSink ? &failing : nullptr, &log);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.done, c.done);
    if (c.error == 0) {
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.output == c.expected) << "output of " << r.output.size() << " bytes, expected "
                                            << c.expected.size();
        EXPECT_EQ(r.trailing, c.trailing);
    } else {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(log.has("decodeErrNum=" + std::to_string(c.error)));
        EXPECT_TRUE(log.has("E:inflate decode error."));
    }
}

TEST(InflateState, DecodesHandMadeStreamsInAnyChunking) {
    withEachFastLoop([] {
        for (const Case& c : goodCases()) {
            for (std::size_t chunk : kChunkings) checkCase(c, chunk);
        }
    });
}

TEST(InflateState, ReportsEachDecodeError) {
    withEachFastLoop([] {
        for (const Case& c : errorCases()) {
            if (c.failingSink) {
                checkCase(c, 0);
                continue;
            }
            for (std::size_t chunk : kChunkings) checkCase(c, chunk);
        }
    });
}

TEST(InflateState, StaysFailedAfterAnError) {
    Feeder f(false, false);
    VectorOutput out;
    EXPECT_FALSE(f.feed({0x07, 0x00}, out));  // reserved block type
    StreamBuilder b;
    EXPECT_FALSE(f.feed(b.fixedBlock(true).literals("x").endBlock().stream(), out));
    EXPECT_TRUE(out.bytes.empty());
}

TEST(InflateState, FailedFlushAtChunkEndIsReported) {
    StreamBuilder b;
    Feeder f(false, false);
    FailingOutput out;
    EXPECT_FALSE(f.feed(b.fixedBlock(true).literals("abc").endBlock().stream(), out));
    EXPECT_TRUE(f.log.has("E:Failed to flush to output."));
    EXPECT_FALSE(f.log.has("E:inflate decode error."));
    EXPECT_TRUE(out.writeFailed());
}

TEST(InflateState, ZlibTrailerValueIsReadBigEndian) {
    Feeder f(false, true);
    VectorOutput out;
    ASSERT_TRUE(f.feed({0x78, 0x9C, 0x03, 0x00, 0x12, 0x34, 0x56, 0x78}, out));
    EXPECT_TRUE(f.state.isDone());
    EXPECT_TRUE(f.state.zlibHeaderSeen());
    EXPECT_EQ(f.state.trailerAdler32(), 0x12345678u);
}

// Deflate64 entries written by other tools (first entry of each archive; the
// local header holds its sizes and CRC-32).
TEST(InflateState, DecodesDeflate64FromOtherTools) {
    const struct {
        const char* archive;
        std::vector<std::size_t> chunkings;
    } fixtures[] = {
        {"public/lorem-ipsum-deflate64.zip", {0, 1, 61, 32768}},
        {"public/z2-deflate64.zip", {0, 4093, 32768}},
    };
    OD_NEED_SHARED_FIXTURES();
    for (const auto& f : fixtures) {
        const Bytes zip = readFileBytes(sharedFixturePath(f.archive));
        ASSERT_GE(zip.size(), 30u) << f.archive;
        auto u16 = [&](std::size_t at) { return std::size_t{zip[at]} | std::size_t{zip[at + 1]} << 8; };
        auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | u16(at + 2) << 16); };
        ASSERT_EQ(u16(8), 9u) << f.archive;  // method: Deflate64
        const std::size_t dataStart = 30 + u16(26) + u16(28);
        const std::size_t compressedSize = u32(18);
        ASSERT_LE(dataStart + compressedSize, zip.size());
        const Bytes stream(zip.begin() + static_cast<std::ptrdiff_t>(dataStart),
                           zip.begin() + static_cast<std::ptrdiff_t>(dataStart + compressedSize));
        for (std::size_t chunk : f.chunkings) {
            SCOPED_TRACE(std::string(f.archive) + ", chunk size " + std::to_string(chunk));
            const DecodeResult r = decodeInChunks(stream, chunk, true, false);
            EXPECT_TRUE(r.ok && r.done);
            EXPECT_EQ(r.output.size(), u32(22));
            EXPECT_EQ(ZipCRC::getCRC(r.output.data(), r.output.size()), u32(14));
        }
    }
}

}  // namespace
}  // namespace od::test
