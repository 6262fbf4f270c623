// InflateState against zlib's own compressor: every level and strategy, raw
// and zlib-wrapped, with flush points, fed whole and in odd chunks. Native
// builds only (the Windows build has no zlib).
#if defined(OD_TEST_WITH_ZLIB)

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "codec/inflate_test_support.h"

namespace od::test {
namespace {

// Text-like runs, incompressible stretches and long repeats: about 200 KB,
// more than the decoder's window buffer holds, so it slides several times.
Bytes referenceData() {
    Bytes out;
    const std::string phrase = "Orvanta packages carry one user program and its pages. ";
    for (int i = 0; out.size() < 200000; ++i) {
        for (int k = 0; k < 40; ++k) out.insert(out.end(), phrase.begin() + (k * i) % 17, phrase.end());
        const Bytes noise = pseudoRandomBytes(3000 + i * 37, i + 1);
        out.insert(out.end(), noise.begin(), noise.end());
        out.insert(out.end(), 700 + i, static_cast<std::uint8_t>(i));
    }
    return out;
}

// Compresses with the given settings; windowBits -15 for raw, 15 for zlib.
// With flushEvery, a flush (sync or full, alternating) every that many bytes.
Bytes compress(const Bytes& data, int level, int strategy, int windowBits, std::size_t flushEvery = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + data.size() / 100 + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t pos = 0;
    int flushes = 0;
    do {
        const std::size_t n = flushEvery ? std::min(flushEvery, data.size() - pos) : data.size();
        z.next_in = const_cast<Bytef*>(data.data() + pos);
        z.avail_in = static_cast<uInt>(n);
        pos += n;
        const int flush = pos == data.size() ? Z_FINISH : (++flushes % 2 ? Z_SYNC_FLUSH : Z_FULL_FLUSH);
        deflate(&z, flush);
    } while (pos < data.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void expectDecodes(const Bytes& stream, const Bytes& expected, bool zlibFormat) {
    withEachFastLoop([&] {
        for (std::size_t chunk : {0, 1, 61, 4093}) {
            SCOPED_TRACE("chunk size " + std::to_string(chunk));
            const DecodeResult r = decodeInChunks(stream, chunk, false, zlibFormat);
            ASSERT_TRUE(r.ok);
            EXPECT_TRUE(r.done);
            EXPECT_EQ(r.trailing, 0u);
            EXPECT_TRUE(r.output == expected) << "output of " << r.output.size() << " bytes, expected "
                                              << expected.size();
        }
    });
}

TEST(InflateZlib, DecodesEveryLevel) {
    const Bytes data = referenceData();
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        expectDecodes(compress(data, level, Z_DEFAULT_STRATEGY, -15), data, false);
    }
}

TEST(InflateZlib, DecodesEveryStrategyWithFlushPoints) {
    const Bytes data = referenceData();
    for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        SCOPED_TRACE("strategy " + std::to_string(strategy));
        expectDecodes(compress(data, 6, strategy, -15, 9973), data, false);
    }
}

TEST(InflateZlib, ZlibWrapperCarriesTheOutputsAdler32) {
    const Bytes data = referenceData();
    const Bytes stream = compress(data, 9, Z_DEFAULT_STRATEGY, 15);
    expectDecodes(stream, data, true);

    Feeder f(false, true);
    VectorOutput out;
    out.setComputeAdler32(true);
    ASSERT_TRUE(f.feed(stream, out));
    EXPECT_EQ(f.state.trailerAdler32(), adler32(1, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(out.adler32(), f.state.trailerAdler32());
}

}  // namespace
}  // namespace od::test

#endif
