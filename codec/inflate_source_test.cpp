// inflateFromSource and inflateSource: chunked reads from a source, the
// stream's end inside a chunk, the zlib wrapper's Adler-32 check, and the
// lines logged on each failure.
#include "codec/inflate_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codec/inflate_test_support.h"

namespace od::test {
namespace {

// A source over a byte vector, with a read that can be made to fail.
class MemorySource {
public:
    explicit MemorySource(Bytes data) : data_(std::move(data)) {}
    bool readChunk(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& endOfSource,
                   ProgressMonitor*, LogBase&) {
        if (failReads) return false;
        count = static_cast<std::uint32_t>(std::min<std::size_t>(maximum, data_.size() - position));
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position), count, buffer);
        position += count;
        endOfSource = position == data_.size();
        ++reads;
        return true;
    }
    bool seekBy(std::int64_t delta) {
        position = static_cast<std::size_t>(static_cast<std::int64_t>(position) + delta);
        return true;
    }
    std::size_t position = 0;
    int reads = 0;
    bool failReads = false;

private:
    Bytes data_;
};

struct SourceRun {
    bool ok;
    Bytes output;
    RecordingLog log;
};

void runFromSource(MemorySource& source, bool zlibFormat, bool deflate64, SourceRun& run) {
    VectorOutput out;
    _twIoParams io;
    run.ok = inflateFromSource(zlibFormat, source, out, deflate64, io, run.log);
    run.output = out.bytes;
}

// The expected lines in order, among others.
void expectLinesInOrder(const RecordingLog& log, const std::vector<std::string>& expected) {
    auto at = log.lines.begin();
    for (const auto& line : expected) {
        at = std::find(at, log.lines.end(), line);
        ASSERT_NE(at, log.lines.end()) << "missing or out of order: " << line;
    }
}

Bytes bigFixedStream(Bytes& expected) {
    StreamBuilder b;
    b.stored(pseudoRandomBytes(50000, 9), false).fixedBlock(true).literals("tail").match(200, 30000).endBlock();
    expected = b.expected;
    return b.stream();
}

TEST(InflateSource, StopsRightBehindTheStream) {
    Bytes expected;
    Bytes stream = bigFixedStream(expected);
    const std::size_t streamSize = stream.size();
    stream.insert(stream.end(), 40000, 0xEE);  // the next record
    MemorySource source(stream);
    SourceRun run;
    runFromSource(source, false, false, run);
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.output == expected);
    EXPECT_EQ(source.position, streamSize);
    EXPECT_GT(source.reads, 1);
    expectLinesInOrder(run.log, {"{inflateFromSource", "{inflateSource"});
}

TEST(InflateSource, StreamCutShortKeepsWhatWasDecoded) {
    Bytes expected;
    Bytes stream = bigFixedStream(expected);
    stream.resize(stream.size() - 3);
    MemorySource source(stream);
    SourceRun run;
    runFromSource(source, false, false, run);
    EXPECT_TRUE(run.ok);
    ASSERT_LE(run.output.size(), expected.size());
    EXPECT_GE(run.output.size(), 50000u);
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), expected.begin()));
}

TEST(InflateSource, ZlibStreamChecksAdler32) {
    StreamBuilder b;
    const Bytes raw = b.fixedBlock(true).literals("checked").match(30, 7).endBlock().stream();
    const Bytes good = zlibWrapped(raw, b.expected);
    {
        MemorySource source(good);
        SourceRun run;
        runFromSource(source, true, false, run);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.output == b.expected);
    }
    MemorySource source(zlibWrapped(raw, bytesOf("another output")));
    SourceRun run;
    runFromSource(source, true, false, run);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.log.has("E:Computed and received Adler checksums do NOT match."));
}

TEST(InflateSource, DecodeErrorIsLoggedAtEachLevel) {
    MemorySource source(Bytes{0x07, 0x00, 0x00});  // block type 3
    SourceRun run;
    runFromSource(source, false, true, run);
    EXPECT_FALSE(run.ok);
    expectLinesInOrder(run.log, {"decodeErrNum=11", "E:inflate decode error.", "E:inflateBlock failed.",
                                 "E:Inflate from source failed."});
}

TEST(InflateSource, ReadFailureIsLogged) {
    MemorySource source(Bytes{0x03, 0x00});
    source.failReads = true;
    SourceRun run;
    runFromSource(source, false, false, run);
    EXPECT_FALSE(run.ok);
    expectLinesInOrder(run.log, {"E:Data source read failed.", "E:Inflate from source failed."});
}

TEST(InflateSource, ChunkSizeIsClampedAndAnEmptySourceSucceeds) {
    StreamBuilder b;
    const Bytes stream = b.fixedBlock(true).literals(pseudoRandomBytes(3000, 4)).endBlock().stream();
    for (std::uint32_t chunk : {0u, 1u, 300u, 1u << 30}) {
        SCOPED_TRACE(chunk);
        MemorySource source(stream);
        InflateState state(false, false);
        VectorOutput out;
        LogNull log;
        _twIoParams io;
        EXPECT_TRUE(inflateSource(state, source, chunk, out, io, log));
        EXPECT_TRUE(out.bytes == b.expected);
    }
    MemorySource empty(Bytes{});
    SourceRun run;
    runFromSource(empty, false, false, run);
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.output.empty());
}


TEST(InflateSource, AbortEndsEarlyAsSuccess) {
    StreamBuilder b;
    MemorySource source(b.fixedBlock(true).literals("never decoded").endBlock().stream());
    ProgressMonitor monitor(nullptr, 0, 100, 0);
    InflateState state(false, false);
    VectorOutput out;
    LogNull log;
    log.requestAbort();
    _twIoParams io;
    io.progressMonitor = &monitor;
    EXPECT_TRUE(inflateSource(state, source, 0, out, io, log));
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_FALSE(state.isDone());
}

}  // namespace
}  // namespace od::test
