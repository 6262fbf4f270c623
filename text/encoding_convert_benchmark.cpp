// Throughput of the conversions on the entry-name path: UTF-8 <-> UTF-16 and
// the OEM page 437 to UTF-8, for ASCII-only and mixed text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/log_base.h"
#include "text/data_buffer.h"
#include "text/encoding_convert.h"
#include "text/string_buffer.h"

namespace {

// A deterministic text of about `size` bytes: path-like ASCII, optionally
// with a non-ASCII letter in every word.
std::string makeUtf8(std::size_t size, bool mixed) {
    const char* words[] = {"Documents/", "Pictures/", "report_", "2019", ".psn", "PagePreview/", "data-"};
    const char* accents[] = {"\xC3\xA9", "\xC3\xB8", "\xC3\xA5", "\xD0\x96", "\xE2\x82\xAC"};
    std::string s;
    for (std::uint32_t i = 0; s.size() < size; ++i) {
        s += words[i % 7];
        if (mixed) s += accents[i % 5];
    }
    return s;
}

std::string convertOnce(std::uint32_t from, std::uint32_t to, const std::string& in) {
    EncodingConvert converter;
    DataBuffer out;
    LogNull log;
    converter.convert(from, to, in.data(), in.size(), out, log);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

void runConversion(benchmark::State& state, std::uint32_t from, std::uint32_t to, const std::string& input) {
    EncodingConvert converter;
    LogNull log;
    DataBuffer out;
    for (auto _ : state) {
        out.clear();
        converter.convert(from, to, input.data(), input.size(), out, log);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
}

void BM_Utf8ToUtf16(benchmark::State& state) {
    runConversion(state, 65001, 1200, makeUtf8(std::size_t(state.range(0)), state.range(1) != 0));
}

void BM_Utf16ToUtf8(benchmark::State& state) {
    const std::string utf16 = convertOnce(65001, 1200, makeUtf8(std::size_t(state.range(0)), state.range(1) != 0));
    runConversion(state, 1200, 65001, utf16);
}

void BM_Cp437ToUtf8(benchmark::State& state) {
    // 437 text with box-drawing and accented bytes when mixed.
    std::string text = makeUtf8(std::size_t(state.range(0)), false);
    if (state.range(1) != 0) {
        for (std::size_t i = 0; i < text.size(); i += 7) text[i] = char(0x80 + i % 128);
    }
    runConversion(state, 437, 65001, text);
}

void BM_Utf8ToCp1252(benchmark::State& state) {
    runConversion(state, 65001, 1252, makeUtf8(std::size_t(state.range(0)), state.range(1) != 0));
}

// One entry name as the archive reader converts it: a fresh StringBuffer,
// converted in place.
void BM_EntryNameCp437(benchmark::State& state) {
    const std::string name = "Programs/Orvanta/PagePreview/\x81" "bersicht \x94" "l.png";
    LogNull log;
    for (auto _ : state) {
        StringBuffer sb(name.data(), name.size());
        sb.convert(437, 65001, log);
        benchmark::DoNotOptimize(sb.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(name.size()));
}

// Args: {bytes, mixed}
BENCHMARK(BM_Utf8ToUtf16)->Args({64, 0})->Args({64, 1})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Utf16ToUtf8)->Args({64, 0})->Args({64, 1})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Cp437ToUtf8)->Args({64, 0})->Args({64, 1})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Utf8ToCp1252)->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_EntryNameCp437);

}  // namespace

BENCHMARK_MAIN();
