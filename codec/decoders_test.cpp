// What every decoder of this folder shares: the streams real tools made
// decode to their size and CRC-32 whatever pieces the input comes in, an
// abort stops them with the abort line, a failed write fails them, and a
// stream cut anywhere fails cleanly.
#include <gtest/gtest.h>

#include "codec/codec_test_support.h"

namespace od::test {
namespace {

// Shrink, implode, bzip2, LZMA, PPMd.
std::vector<unsigned> methods() { return methodsWithStreams({1, 6, 12, 14, 98}); }

// The tool-made stream of the method with the least output of 1,000 bytes or more.
RawStream sample(unsigned method) {
    RawStream chosen;
    for (RawStream& s : rawStreams(method)) {
        if (s.size >= 1000 && (chosen.bytes.empty() || s.size < chosen.size)) chosen = std::move(s);
    }
    EXPECT_FALSE(chosen.bytes.empty()) << "no sample stream of method " << method;
    return chosen;
}

TEST(Decoders, RealToolStreamsDecodeInAnyPieces) {
    for (unsigned method : methods()) {
        SCOPED_TRACE(method);
        expectRawStreamsDecode(method);
    }
}

TEST(Decoders, AbortStopsWithTheAbortLine) {
    for (unsigned method : methods()) {
        SCOPED_TRACE(method);
        const RawStream s = sample(method);
        ProgressMonitor monitor(nullptr, 0, 100, 0);
        RecordingLog log;
        log.requestAbort();
        MemoryByteSource source(s.bytes.data(), s.bytes.size());
        VectorOutput out;
        _twIoParams io;
        io.progressMonitor = &monitor;
        EXPECT_FALSE(decoderFor(s.method, s.flags)(source, s.size, out, io, log));
        EXPECT_TRUE(log.has("E:Aborted by application callback.")) << log.joined();
        EXPECT_LT(out.bytes.size(), s.size);
    }
}

TEST(Decoders, FailedWriteFailsTheDecoder) {
    for (unsigned method : methods()) {
        SCOPED_TRACE(method);
        const RawStream s = sample(method);
        FailingOutput failing;
        const DecodeRun run = runDecoder(decoderFor(s.method, s.flags), s.bytes, s.size, 0, nullptr, &failing);
        EXPECT_FALSE(run.ok);
        EXPECT_TRUE(run.logged("Failed to write bytes.")) << run.joined();
        EXPECT_TRUE(run.logged(method == 12 ? "Failed to send Bzip2 decompressed bytes to output"
                                            : "Failed to write decoded data to output."))
            << run.joined();
    }
}

TEST(Decoders, StreamCutShortFails) {
    for (unsigned method : methods()) {
        const RawStream s = sample(method);
        for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{7}, s.bytes.size() / 2}) {
            SCOPED_TRACE(s.label + " cut to " + std::to_string(keep));
            const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
            const DecodeRun run = runDecoder(decoderFor(s.method, s.flags), cut, s.size);
            // An empty bzip2 input is an empty output: the size check after
            // the decoder catches it.
            if (method == 12 && keep == 0) {
                EXPECT_TRUE(run.ok);
                continue;
            }
            EXPECT_FALSE(run.ok);
            EXPECT_LT(run.output.size(), s.size);
            EXPECT_FALSE(run.lines.empty());
        }
    }
}

TEST(Decoders, BitFlipsNeverCrashOrOverrun) {
    for (unsigned method : methods()) {
        SCOPED_TRACE(method);
        const RawStream s = sample(method);
        flipEachBit(decoderFor(s.method, s.flags), s.bytes, s.size, 48);
    }
}

}  // namespace
}  // namespace od::test
