// The bzip2 decoder against libbzip2's own encoder, and the lines of its
// failures.
#include "codec/bzip2_decoder.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include "codec/codec_test_support.h"

namespace od::test {
namespace {

Bytes bzip2Compress(const Bytes& data, int blockSize100k) {
    unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    Bytes out(size);
    Bytes in = data;  // the library's input pointer is not const, nor may it be null
    in.reserve(1);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                                reinterpret_cast<char*>(in.data()),
                                                static_cast<unsigned>(in.size()), blockSize100k, 0, 0);
    EXPECT_EQ(result, BZ_OK);
    out.resize(size);
    return out;
}

const DecodeFn kBzip2 = decoderFor(12, 0);

TEST(Bzip2Decoder, DecodesWhatTheLibraryEncodes) {
    const Bytes text = bytesOf(std::string(20000, 'a') + "the end");
    struct Case {
        const char* label;
        Bytes data;
        int blockSize;
    } cases[] = {
        {"empty", {}, 9},
        {"one byte", {0x41}, 9},
        {"runs", text, 9},
        {"random over several 100k blocks", pseudoRandomBytes(250000, 7), 1},
    };
    for (const Case& c : cases) {
        const Bytes stream = bzip2Compress(c.data, c.blockSize);
        for (std::uint32_t piece : kPieces) {
            SCOPED_TRACE(std::string(c.label) + " in pieces of " + std::to_string(piece));
            const DecodeRun run = runDecoder(kBzip2, stream, c.data.size(), piece);
            EXPECT_TRUE(run.ok) << run.joined();
            EXPECT_TRUE(run.output == c.data);
        }
    }
}

TEST(Bzip2Decoder, EmptyInputIsEmptyOutput) {
    const DecodeRun run = runDecoder(kBzip2, {}, 0);
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.output.empty());
}

TEST(Bzip2Decoder, DamagedStreamsFail) {
    const Bytes data = pseudoRandomBytes(5000, 3);
    const Bytes good = bzip2Compress(data, 9);
    Bytes badMagic = good;
    badMagic[0] = 'P';
    Bytes badBlockCrc = good;  // "BZh9", the 48-bit block magic, then the block's CRC-32
    badBlockCrc[10] ^= 0x01;
    const Bytes cut(good.begin(), good.end() - 20);
    expectFailures(kBzip2, {
        {"not a bzip2 stream", badMagic, data.size(), "Failed to Bzip2 decompress data"},
        {"block CRC altered", badBlockCrc, data.size(), "Failed to Bzip2 decompress data"},
        {"cut before the stream's end", cut, data.size(), "Bzip2 data ended before the end of its stream."},
    });
    const DecodeRun run = runDecoder(kBzip2, badMagic, data.size());
    EXPECT_TRUE(run.has("BzipErrorCode=-5")) << run.joined();
    EXPECT_TRUE(runDecoder(kBzip2, badBlockCrc, data.size()).has("BzipErrorCode=-4"));
}

}  // namespace
}  // namespace od::test
