// The LZMA decoder: the header and properties checks, the end mark rules
// against the declared size, and a dictionary bounded by the output.
#include "codec/lzma_decoder.h"

#include <gtest/gtest.h>

#include "codec/codec_test_support.h"

namespace od::test {
namespace {

DecodeFn lzma(bool endMarker) { return decoderFor(14, endMarker ? 2 : 0); }

// A text as 7z wrote it, with and without the end mark.
const RawStream& withMark() {
    static const RawStream s = rawStream("7z-lzma--short.txt");
    return s;
}
const RawStream& withoutMark() {
    static const RawStream s = rawStream("7z-lzma-noeos--short.txt");
    return s;
}

TEST(LzmaDecoder, EndMarkAgainstTheDeclaredSize) {
    struct Case {
        const char* label;
        const RawStream& stream;
        bool flag;            // general-purpose bit 1: the stream closes with the mark
        std::int64_t offset;  // declared size = real size + offset
        const char* failure;  // null: decodes
    } cases[] = {
        {"mark where announced", withMark(), true, 0, nullptr},
        {"no mark, none announced", withoutMark(), false, 0, nullptr},
        {"mark not announced: decoding stops at the size", withMark(), false, 0, nullptr},
        {"mark announced, none there", withoutMark(), true, 0, "LZMA end marker missing."},
        {"mark before the declared size", withMark(), true, 1,
         "LZMA end marker before the entry's uncompressed size."},
        {"data after the declared size", withMark(), true, -1, "LZMA data is not valid."},
        {"stream shorter than the declared size", withoutMark(), false, 1000,
         "LZMA data ended before the entry's uncompressed size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::uint64_t size = c.stream.size + static_cast<std::uint64_t>(c.offset);
        const DecodeRun run = runDecoder(lzma(c.flag), c.stream.bytes, size, 333);
        EXPECT_EQ(run.ok, c.failure == nullptr) << run.joined();
        if (c.failure) {
            EXPECT_TRUE(run.logged(c.failure)) << run.joined();
            EXPECT_LE(run.output.size(), size);
        } else {
            EXPECT_EQ(ZipCRC::getCRC(run.output.data(), run.output.size()), c.stream.crc);
        }
    }
    const RawStream empty = rawStream("python-lzma--empty.txt");  // nothing but the mark
    ASSERT_EQ(empty.size, 0u);
    const DecodeRun run = runDecoder(lzma(true), empty.bytes, 0);
    EXPECT_TRUE(run.ok) << run.joined();
    EXPECT_TRUE(run.output.empty());
}

TEST(LzmaDecoder, HeaderAndPropertiesFailures) {
    const Bytes& good = withMark().bytes;
    auto changed = [&good](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const std::uint64_t size = withMark().size;
    expectFailures(lzma(true), {
        {"three header bytes", Bytes(good.begin(), good.begin() + 3), size,
         "Failed to read initial 4 bytes of LZMA entry."},
        {"properties size 4", changed(2, 4), size, "LZMA properties size is 4, expected 5."},
        {"properties size 261", changed(3, 1), size, "LZMA properties size is 261, expected 5."},
        {"three properties bytes", Bytes(good.begin(), good.begin() + 7), size,
         "Failed to read LZMA properties bytes."},
        {"lc/lp/pb byte out of range", changed(4, 225), size, "Unsupported LZMA properties."},
    });
    EXPECT_TRUE(runDecoder(lzma(true), changed(4, 225), size).has("LzmaError=4"));
}

TEST(LzmaDecoder, DictionaryIsBoundedByTheOutput) {
    // The properties announce a 4 GiB dictionary; one as large as the
    // output serves, and decoding succeeds.
    RawStream s = withMark();
    for (std::size_t at = 5; at < 9; ++at) s.bytes[at] = 0xFF;
    const DecodeRun run = runDecoder(lzma(true), s.bytes, s.size);
    EXPECT_TRUE(run.ok) << run.joined();
    EXPECT_EQ(ZipCRC::getCRC(run.output.data(), run.output.size()), s.crc);
}

}  // namespace
}  // namespace od::test
