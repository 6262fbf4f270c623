// Helpers of the decoder tests: the raw streams that real tools made
// (raw/streams.txt in the test data), one way to run any decoder over a
// block of memory fed in pieces of a given size, and the decoder for each
// method number of those streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/progress_monitor.h"
#include "codec/bzip2_decoder.h"
#include "codec/implode.h"
#include "codec/lzma_decoder.h"
#include "codec/ppmd_decoder.h"
#include "codec/unshrink.h"
#include "codec/inflate_test_support.h"  // Bytes, VectorOutput, RecordingLog
#include "codec/zip_crc.h"
#include "testsupport/test_support.h"

namespace od::test {

// A stream as a tool stored it, with what it must decode to.
struct RawStream {
    std::string label;
    unsigned method = 0;
    unsigned flags = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    Bytes bytes;
};

// The streams of one method (all of them for method 0).
inline std::vector<RawStream> rawStreams(unsigned method) {
    std::vector<RawStream> streams;
    std::ifstream list(testDataPath("raw/streams.txt"));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        RawStream s;
        std::string crc;
        fields >> s.label >> s.method >> s.flags >> s.size >> crc;
        if (method != 0 && s.method != method) continue;
        s.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        s.bytes = readFileBytes(testDataPath("raw/" + s.label));
        streams.push_back(std::move(s));
    }
    return streams;
}

// One decoder call: input, declared output size, sink, I/O parameters, log.
using DecodeFn = std::function<bool(ByteSource&, std::uint64_t, _twOutput&, _twIoParams&, LogBase&)>;

// The decoder of a method with the options its general-purpose flags give.
inline DecodeFn decoderFor(unsigned method, unsigned flags) {
    return [method, flags](ByteSource& in, std::uint64_t size, _twOutput& out, _twIoParams& io, LogBase& log) {
        switch (method) {
            case 1: return Unshrink().decode(in, size, out, io, log);
            case 6: return Implode((flags & 2) != 0, (flags & 4) != 0).decode(in, size, out, io, log);
            case 12: return TarnwelBzip2().decompress(in, out, io, log);
            case 14: return LzmaDecoder().decode(in, size, (flags & 2) != 0, out, io, log);
            case 98: return PpmdI1Platform().decode(in, size, false, out, io, log);
            default: return false;
        }
    };
}

struct DecodeRun {
    bool ok = false;
    Bytes output;
    std::vector<std::string> lines;  // as RecordingLog writes them

    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool logged(const std::string& error) const { return has("E:" + error); }
    std::string joined() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
};

// Runs decode over input handed out `piece` bytes at a time (0: whole),
// into a vector or the given sink, with an optional progress monitor.
inline DecodeRun runDecoder(const DecodeFn& decode, const Bytes& input, std::uint64_t size, std::uint32_t piece = 0,
                            ProgressMonitor* monitor = nullptr, _twOutput* sink = nullptr) {
    DecodeRun run;
    MemoryByteSource source(input.data(), input.size(), piece);
    VectorOutput collected;
    RecordingLog log;
    _twIoParams io;
    io.progressMonitor = monitor;
    run.ok = decode(source, size, sink ? *sink : collected, io, log);
    run.output = std::move(collected.bytes);
    run.lines = std::move(log.lines);
    return run;
}

// The piece sizes every stream is fed in: whole, byte by byte, odd pieces.
inline constexpr std::uint32_t kPieces[] = {0, 1, 777};

// Every tool-made stream of the method decodes to its size and CRC-32, fed
// in each piece size.
inline void expectRawStreamsDecode(unsigned method) {
    const std::vector<RawStream> streams = rawStreams(method);
    ASSERT_FALSE(streams.empty()) << "no raw streams of method " << method;
    for (const RawStream& s : streams) {
        for (std::uint32_t piece : kPieces) {
            // In pieces only the small ones: the big ones add time, not cover.
            if (piece != 0 && s.bytes.size() > 20000) continue;
            SCOPED_TRACE(s.label + " in pieces of " + std::to_string(piece));
            const DecodeRun run = runDecoder(decoderFor(s.method, s.flags), s.bytes, s.size, piece);
            EXPECT_TRUE(run.ok) << run.joined();
            EXPECT_EQ(run.output.size(), s.size);
            EXPECT_EQ(ZipCRC::getCRC(run.output.data(), run.output.size()), s.crc);
        }
    }
}

// One hand-built bad input: the decoder fails with the line.
struct BadStream {
    const char* label;
    Bytes input;
    std::uint64_t size;
    const char* line;
};

inline void expectFailures(const DecodeFn& decode, const std::vector<BadStream>& cases) {
    for (const BadStream& c : cases) {
        for (std::uint32_t piece : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.label) + " in pieces of " + std::to_string(piece));
            const DecodeRun run = runDecoder(decode, c.input, c.size, piece);
            EXPECT_FALSE(run.ok);
            EXPECT_TRUE(run.logged(c.line)) << run.joined();
        }
    }
}

// Every single-bit change in the first `span` bytes of a stream: no crash,
// no read or write out of bounds (the sanitizer builds watch), and never more
// output than declared.
inline void flipEachBit(const DecodeFn& decode, const Bytes& stream, std::uint64_t size, std::size_t span) {
    for (std::size_t at = 0; at < std::min(span, stream.size()); ++at) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            Bytes damaged = stream;
            damaged[at] ^= static_cast<std::uint8_t>(1u << bit);
            const DecodeRun run = runDecoder(decode, damaged, size);
            if (run.ok) {
                EXPECT_LE(run.output.size(), size) << "byte " << at << " bit " << bit;
            }
        }
    }
}

}  // namespace od::test

namespace od::test {

// Implode and shrink streams come only from the shared legacy archives.
inline bool streamsFromSharedFixtures(unsigned method) { return method == 1 || method == 6; }

// The methods among these whose streams the test data holds: without the
// shared collection those that come only from it are left out (and said so
// on standard output); with OD_SHARED_FIXTURES naming a missing folder the
// running test fails.
inline std::vector<unsigned> methodsWithStreams(std::initializer_list<unsigned> methods) {
    std::string message;
    const SharedFixtures shared = sharedFixtures(message);
    if (shared == SharedFixtures::kMissing) ADD_FAILURE() << message;
    std::vector<unsigned> kept;
    for (unsigned method : methods) {
        if (shared != SharedFixtures::kAvailable && streamsFromSharedFixtures(method)) {
            std::printf("method %u skipped: %s\n", method, message.c_str());
            continue;
        }
        kept.push_back(method);
    }
    return kept;
}

// The tool-made stream with this label (raw/ARCHIVE--ENTRY).
inline RawStream rawStream(const std::string& label) {
    for (RawStream& s : rawStreams(0)) {
        if (s.label == label) return s;
    }
    ADD_FAILURE() << "no raw stream " << label;
    return {};
}

}  // namespace od::test
