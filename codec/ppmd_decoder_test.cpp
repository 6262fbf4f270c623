// The PPMd decoder: its parameter word, the end mark against the declared
// size, and input that ends early.
#include "codec/ppmd_decoder.h"

#include <gtest/gtest.h>

#include "codec/codec_test_support.h"

namespace od::test {
namespace {

const DecodeFn kPpmd = decoderFor(98, 0);

// A text as 7z wrote it: order 8, 8 MiB, restart (word 0x0077).
const RawStream& words() {
    static const RawStream s = rawStream("7z-ppmd--short.txt");
    return s;
}

Bytes withWord(std::uint16_t word) {
    Bytes b = words().bytes;
    b[0] = static_cast<std::uint8_t>(word);
    b[1] = static_cast<std::uint8_t>(word >> 8);
    return b;
}

TEST(PpmdDecoder, ParametersAreLoggedWhenVerbose) {
    RecordingLog log;
    MemoryByteSource source(words().bytes.data(), words().bytes.size());
    VectorOutput out;
    _twIoParams io;
    EXPECT_TRUE(PpmdI1Platform().decode(source, words().size, true, out, io, log));
    for (const char* value : {"maxModelOrder=8", "subAllocatorSize=8", "modelRestorationMethod=0"}) {
        EXPECT_TRUE(log.has(value)) << value << "\n" << log.joined();
    }
}

TEST(PpmdDecoder, RestorationMethodsUpToFreezeAreAccepted) {
    // The model never fills on this text, so the method does not change the
    // output.
    for (std::uint16_t method : {1, 2}) {
        SCOPED_TRACE(method);
        const DecodeRun run = runDecoder(kPpmd, withWord(static_cast<std::uint16_t>(0x0077 | (method << 12))),
                                         words().size);
        EXPECT_TRUE(run.ok) << run.joined();
        EXPECT_EQ(ZipCRC::getCRC(run.output.data(), run.output.size()), words().crc);
    }
}

TEST(PpmdDecoder, BadParametersAndStreamsFail) {
    const std::uint64_t size = words().size;
    const Bytes& good = words().bytes;
    expectFailures(kPpmd, {
        {"one byte", Bytes(good.begin(), good.begin() + 1), size,
         "Failed to get 1st two bytes of PPMD compressed data."},
        {"order nibble 0", withWord(0x0070), size, "PPMd model order 1 is below 2."},
        {"restoration method 3", withWord(0x3077), size, "PPMd model restoration method 3 is not known."},
        {"restoration method 15", withWord(0xF077), size, "PPMd model restoration method 15 is not known."},
        {"end mark before the declared size", good, size + 1,
         "PPMd end mark before the entry's uncompressed size."},
        {"cut in the middle", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
         size, "PPMd data ended before the entry's uncompressed size."},
    });
}

}  // namespace
}  // namespace od::test
