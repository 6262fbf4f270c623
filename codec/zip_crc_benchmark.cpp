// CRC-32 speed: ZipCRC against zlib's crc32 on the same 1 MiB block, both
// checked to agree first.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "codec/zip_crc.h"

namespace {

const std::vector<std::uint8_t>& block() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(1 << 20);
        std::uint32_t x = 2463534242u;
        for (auto& b : d) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        return d;
    }();
    return data;
}

void BM_Crc32Ours(benchmark::State& state) {
    const auto& d = block();
    if (ZipCRC::getCRC(d.data(), d.size()) != crc32(0, d.data(), static_cast<uInt>(d.size()))) {
        state.SkipWithError("CRC differs from zlib's");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ZipCRC::getCRC(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& d = block();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

BENCHMARK(BM_Crc32Ours);
BENCHMARK(BM_Crc32Zlib);

}  // namespace
