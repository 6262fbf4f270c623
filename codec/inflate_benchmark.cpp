// Decoding speed of InflateState against zlib and libdeflate on a mixed corpus:
// generated text, the executables found in /usr/bin, and data that is already
// compressed. Ours and zlib read the same 32 KiB input chunks; all outputs are
// checked against the original before timing. Each engine has its own rows;
// the inflate/versus rows time all engines on the same data in the same
// iterations and give the ratios (counters ours/zlib, ours/libdeflate: speed
// relative to the other). libdeflate decodes the whole buffer at once, without
// streaming: the bar our streaming decoder is held to.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/log_base.h"
#include "codec/inflate_state.h"
#include "codec/output.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kChunkSize = 32768;
constexpr std::size_t kZlibOutputSize = 131072;

struct Corpus {
    std::string name;
    Bytes original;
    Bytes compressed;  // raw DEFLATE, zlib level 6
};

std::uint32_t nextRandom(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Words made of syllables, chosen with a skew toward the first ones, in
// sentences and lines: compresses about like prose.
Bytes makeText(std::size_t size) {
    static const char* syllables[] = {"the", "an", "ing", "er", "on", "re", "al", "ta", "is",
                                      "de", "co", "pro", "ex", "ly", "ment", "st", "ur", "ol"};
    std::vector<std::string> words;
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        const int n = 1 + nextRandom(x) % 4;
        for (int k = 0; k < n; ++k) w += syllables[nextRandom(x) % std::size(syllables)];
        words.push_back(w);
    }
    Bytes out;
    std::size_t column = 0;
    while (out.size() < size) {
        const std::uint32_t r = nextRandom(x);
        const std::string& w = words[(r % 3000) * (r % 3000) / 3000];
        out.insert(out.end(), w.begin(), w.end());
        column += w.size() + 1;
        const char sep = r % 13 == 0 ? '.' : r % 7 == 0 ? ',' : ' ';
        if (sep != ' ') out.push_back(static_cast<std::uint8_t>(sep));
        out.push_back(column > 72 ? '\n' : ' ');
        if (column > 72) column = 0;
    }
    out.resize(size);
    return out;
}

// Executables of this machine: ELF files of /usr/bin in name order.
Bytes collectExecutables(std::size_t limit) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/bin", ec)) {
        if (e.is_regular_file(ec) && !e.is_symlink(ec)) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    Bytes out;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        Bytes data((std::istreambuf_iterator<char>(in)), {});
        if (data.size() < 4 || data[0] != 0x7F || data[1] != 'E' || data.size() > limit / 4) continue;
        out.insert(out.end(), data.begin(), data.end());
        if (out.size() >= limit) break;
    }
    out.resize(std::min(out.size(), limit));
    return out;
}

Bytes compressRaw(const Bytes& data, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Already compressed: zlib output of text and random bytes, back to back.
Bytes makeCompressed(std::size_t size) {
    Bytes out = compressRaw(makeText(size), 9);
    std::uint32_t x = 88172645u;
    while (out.size() < size) out.push_back(static_cast<std::uint8_t>(nextRandom(x) >> 24));
    out.resize(size);
    return out;
}

const std::vector<Corpus>& corpora() {
    static const std::vector<Corpus> all = [] {
        std::vector<Corpus> c;
        // In the order of kCorpusNames.
        c.push_back({"text", makeText(8 << 20), {}});
        c.push_back({"executables", collectExecutables(8 << 20), {}});
        c.push_back({"compressed", makeCompressed(4 << 20), {}});
        Bytes mixed;
        for (const auto& k : c) mixed.insert(mixed.end(), k.original.begin(), k.original.end());
        c.push_back({"mixed", mixed, {}});
        for (auto& k : c) k.compressed = compressRaw(k.original, 6);
        return c;
    }();
    return all;
}

// Keeps only a count, or, when asked, the bytes.
class BenchOutput : public _twOutput {
public:
    explicit BenchOutput(Bytes* keep = nullptr) : keep_(keep) {}
    bool writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase&) override {
        if (keep_) keep_->insert(keep_->end(), static_cast<const std::uint8_t*>(data),
                                 static_cast<const std::uint8_t*>(data) + count);
        benchmark::DoNotOptimize(data);
        return true;
    }

private:
    Bytes* keep_;
};

bool decodeOurs(const Bytes& compressed, Bytes* keep) {
    InflateState state(false, false);
    BenchOutput out(keep);
    LogNull log;
    _twIoParams io;
    for (std::size_t pos = 0; pos < compressed.size() && !state.isDone(); pos += kChunkSize) {
        std::size_t unconsumed = 0;
        const std::size_t n = std::min(kChunkSize, compressed.size() - pos);
        if (!state.inflateChunk(compressed.data() + pos, n, &unconsumed, out, io, log)) return false;
    }
    return state.isDone();
}

bool decodeZlib(const Bytes& compressed, Bytes* keep) {
    static thread_local Bytes outBuffer(kZlibOutputSize);
    z_stream z{};
    inflateInit2(&z, -15);
    int ret = Z_OK;
    for (std::size_t pos = 0; pos < compressed.size() && ret != Z_STREAM_END; pos += kChunkSize) {
        z.next_in = const_cast<Bytef*>(compressed.data() + pos);
        z.avail_in = static_cast<uInt>(std::min(kChunkSize, compressed.size() - pos));
        do {
            z.next_out = outBuffer.data();
            z.avail_out = static_cast<uInt>(outBuffer.size());
            ret = inflate(&z, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END) {
                inflateEnd(&z);
                return false;
            }
            const std::size_t produced = outBuffer.size() - z.avail_out;
            if (keep) keep->insert(keep->end(), outBuffer.data(), outBuffer.data() + produced);
            benchmark::DoNotOptimize(outBuffer.data());
        } while (z.avail_out == 0 && ret != Z_STREAM_END);
    }
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

bool decodeLibdeflate(const Bytes& compressed, Bytes* keep, std::size_t size) {
    static thread_local Bytes outBuffer;
    outBuffer.resize(size);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t actual = 0;
    const bool ok = libdeflate_deflate_decompress(d, compressed.data(), compressed.size(), outBuffer.data(),
                                                  outBuffer.size(), &actual) == LIBDEFLATE_SUCCESS;
    libdeflate_free_decompressor(d);
    if (keep) keep->assign(outBuffer.begin(), outBuffer.begin() + actual);
    return ok;
}

enum Engine { kOurs, kZlib, kLibdeflate };

bool decode(Engine engine, const Corpus& c, Bytes* keep) {
    switch (engine) {
        case kOurs: return decodeOurs(c.compressed, keep);
        case kZlib: return decodeZlib(c.compressed, keep);
        case kLibdeflate: return decodeLibdeflate(c.compressed, keep, c.original.size());
    }
    return false;
}

void BM_Inflate(benchmark::State& state, Engine engine, std::size_t corpusIndex) {
    const Corpus& c = corpora()[corpusIndex];
    Bytes check;
    if (!decode(engine, c, &check) || check != c.original) {
        state.SkipWithError("output differs from the original");
        return;
    }
    for (auto _ : state) {
        if (!decode(engine, c, nullptr)) state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.original.size()));
    state.counters["ratio"] = static_cast<double>(c.original.size()) / c.compressed.size();
}

// All three engines in turn in one loop, so that each sees the same machine
// load; the counters give each speed (processor time, which other programs
// running at the same time disturb less than the clock) and our speed
// relative to each of the others.
void BM_Versus(benchmark::State& state, std::size_t corpusIndex) {
    const Corpus& c = corpora()[corpusIndex];
    std::clock_t seconds[3] = {};
    for (auto _ : state) {
        for (int e = kOurs; e <= kLibdeflate; ++e) {
            const std::clock_t start = std::clock();
            const bool ok = decode(static_cast<Engine>(e), c, nullptr);
            seconds[e] += std::clock() - start;
            if (!ok) state.SkipWithError("decode failed");
        }
    }
    const double megabytes = static_cast<double>(state.iterations()) * c.original.size() / 1e6;
    auto secondsOf = [&](Engine e) { return static_cast<double>(seconds[e]) / CLOCKS_PER_SEC; };
    state.counters["ours_MB/s"] = megabytes / secondsOf(kOurs);
    state.counters["zlib_MB/s"] = megabytes / secondsOf(kZlib);
    state.counters["libdeflate_MB/s"] = megabytes / secondsOf(kLibdeflate);
    state.counters["ours/zlib"] = secondsOf(kZlib) / secondsOf(kOurs);
    state.counters["ours/libdeflate"] = secondsOf(kLibdeflate) / secondsOf(kOurs);
}

const char* const kCorpusNames[] = {"text", "executables", "compressed", "mixed"};

const bool registered = [] {
    const char* engines[] = {"ours", "zlib", "libdeflate"};
    for (std::size_t i = 0; i < std::size(kCorpusNames); ++i) {
        for (int e = kOurs; e <= kLibdeflate; ++e) {
            const std::string name = std::string("inflate/") + engines[e] + "/" + kCorpusNames[i];
            benchmark::RegisterBenchmark(name.c_str(), BM_Inflate, static_cast<Engine>(e), i)
                ->Unit(benchmark::kMillisecond);
        }
        const std::string name = std::string("inflate/versus/") + kCorpusNames[i];
        benchmark::RegisterBenchmark(name.c_str(), BM_Versus, i)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
