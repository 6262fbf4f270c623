// Throughput of the conversions on the entry-name path: UTF-8 <-> UTF-16 and
// the OEM page 437 to UTF-8, for ASCII-only and mixed text; and of the
// Japanese and Korean pages on a few MB of text, each beside glibc's iconv on
// the same input (BM_CjkOurs/N against BM_CjkIconv/N; the label names the
// pair). Both must give the same output or the pair is skipped with an error.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

// ---- Japanese and Korean text against iconv ----

constexpr std::size_t kCjkTextBytes = 4 << 20;

// Deterministic 932 text: kanji of JIS level 1, hiragana and katakana, with
// now and then an ASCII word or number between spaces, and line ends.
std::string makeShiftJis() {
    std::mt19937 random(932);
    std::string s;
    while (s.size() < kCjkTextBytes) {
        const std::uint32_t kind = random() % 100;
        if (kind < 45) {
            const int t = 0x40 + int(random() % 188);
            s += {char(0x89 + random() % 15), char(t >= 0x7F ? t + 1 : t)};  // 0x7F is no trail byte
        } else if (kind < 85) {
            s += {char(0x82), char(0x9F + random() % 0x53)};
        } else if (kind < 96) {
            s += {char(0x83), char(0x40 + random() % 0x3F)};
        } else if (kind < 99) {
            s += ' ';
            for (std::uint32_t n = 2 + random() % 6; n; --n) s += char('a' + random() % 26);
            s += ' ';
        } else {
            s += '\n';
        }
    }
    return s;
}

// Deterministic 949 text: Hangul syllables of KS X 1001 and of the Unified
// Hangul Code extension, words separated by spaces, some ASCII.
std::string makeUhc() {
    std::mt19937 random(949);
    static const std::uint8_t kExtensionTrails[] = {0x41, 0x61, 0x81};
    std::string s;
    while (s.size() < kCjkTextBytes) {
        const std::uint32_t kind = random() % 100;
        if (kind < 70) {
            s += {char(0xB0 + random() % 0x19), char(0xA1 + random() % 0x5E)};
        } else if (kind < 80) {
            s += {char(0x81 + random() % 0x20), char(kExtensionTrails[random() % 3] + random() % 0x1A)};
        } else if (kind < 95) {
            s += ' ';
        } else {
            s += char('0' + random() % 10);
        }
    }
    return s;
}

struct CjkText {
    std::string sjis;
    std::string sjisUtf8;
    std::string iso2022jp;
    std::string uhc;
    std::string uhcUtf8;
};

const CjkText& cjkText() {
    static const CjkText text = [] {
        CjkText t;
        t.sjis = makeShiftJis();
        t.sjisUtf8 = convertOnce(932, 65001, t.sjis);
        t.iso2022jp = convertOnce(932, 50220, t.sjis);
        t.uhc = makeUhc();
        t.uhcUtf8 = convertOnce(949, 65001, t.uhc);
        return t;
    }();
    return text;
}

struct CjkPair {
    std::uint32_t from;
    std::uint32_t to;
    const char* iconvFrom;
    const char* iconvTo;
    const std::string CjkText::*input;
};

const CjkPair kCjkPairs[] = {
    {932, 65001, "CP932", "UTF-8", &CjkText::sjis},
    {65001, 932, "UTF-8", "CP932", &CjkText::sjisUtf8},
    {949, 65001, "CP949", "UTF-8", &CjkText::uhc},
    {65001, 949, "UTF-8", "CP949", &CjkText::uhcUtf8},
    {50220, 1200, "ISO-2022-JP", "UTF-16LE", &CjkText::iso2022jp},
};

// One iconv conversion of the whole input into out (sized generously).
bool iconvOnce(iconv_t cd, const std::string& in, std::vector<char>& out, std::size_t& produced) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == std::size_t(-1)) return false;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == std::size_t(-1)) return false;
    produced = out.size() - dstLeft;
    return true;
}

// Arg: index into kCjkPairs. Checks that iconv gives the same bytes first.
void runCjk(benchmark::State& state, bool useIconv) {
    const CjkPair& pair = kCjkPairs[state.range(0)];
    const std::string& input = cjkText().*pair.input;
    const std::string ours = convertOnce(pair.from, pair.to, input);
    iconv_t cd = iconv_open(pair.iconvTo, pair.iconvFrom);
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv does not know the pair");
        return;
    }
    std::vector<char> out(input.size() * 4 + 16);
    std::size_t produced = 0;
    if (!iconvOnce(cd, input, out, produced) || std::string(out.data(), produced) != ours) {
        iconv_close(cd);
        state.SkipWithError("iconv and EncodingConvert disagree");
        return;
    }
    state.SetLabel(std::string(pair.iconvFrom) + " -> " + pair.iconvTo);
    if (useIconv) {
        for (auto _ : state) {
            iconvOnce(cd, input, out, produced);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    } else {
        runConversion(state, pair.from, pair.to, input);
    }
    iconv_close(cd);
}

void BM_CjkOurs(benchmark::State& state) { runCjk(state, false); }
void BM_CjkIconv(benchmark::State& state) { runCjk(state, true); }

BENCHMARK(BM_CjkOurs)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjkIconv)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Args: {bytes, mixed}
BENCHMARK(BM_Utf8ToUtf16)->Args({64, 0})->Args({64, 1})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Utf16ToUtf8)->Args({64, 0})->Args({64, 1})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Cp437ToUtf8)->Args({64, 0})->Args({64, 1})->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_Utf8ToCp1252)->Args({1 << 20, 0})->Args({1 << 20, 1});
BENCHMARK(BM_EntryNameCp437);

}  // namespace

BENCHMARK_MAIN();
