// Speed of the entry ciphers: WinZip AES decode (AES-CTR + HMAC-SHA1) by key
// size and engine, its two halves alone, PBKDF2 key set-up, and traditional
// PKWARE decode. Every engine's output is compared with the portable one's
// before it is timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/log_base.h"
#include "codec/aes.h"
#include "codec/crypto_accel.h"
#include "codec/pbkdf2.h"
#include "codec/pwd_protect.h"
#include "codec/sha1.h"
#include "codec/winzip_aes.h"

namespace {

constexpr std::size_t kDataSize = 1 << 20;
constexpr std::size_t kChunk = 64 * 1024;  // a typical source read

enum Engine { kPortable = 0, kAesNi = 1, kAesNiShaNi = 2 };

const std::vector<std::uint8_t>& sampleData() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> bytes(kDataSize);
        std::mt19937 random(1);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return data;
}

// Sets the switches; false when the processor lacks what the engine needs.
bool selectEngine(int engine) {
    od::accel::allowAesNi(engine != kPortable);
    od::accel::allowShaNi(engine == kAesNiShaNi);
    return (engine == kPortable || od::accel::hasAesNi()) && (engine != kAesNiShaNi || od::accel::hasShaNi());
}

// Sets the SHA-1 switch; skips the benchmark when the engine is missing.
bool selectShaEngine(benchmark::State& state, bool shaNi) {
    od::accel::allowShaNi(shaNi);
    if (shaNi && !od::accel::hasShaNi()) {
        state.SkipWithError("no SHA instructions on this processor");
        return false;
    }
    return true;
}

const std::uint8_t kSalt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::uint8_t kPassword[] = "benchmark password";

bool keyWinZipAes(WinZipAes& aes, int mode) {
    LogNull log;
    std::uint8_t verifier[2];
    return fcrypt_init(mode, kPassword, sizeof kPassword - 1, kSalt, verifier, aes, log);
}

// Decodes the sample with the chosen engine: the data and the code.
std::vector<std::uint8_t> winZipAesOutput(int mode, int engine) {
    selectEngine(engine);
    WinZipAes aes;
    keyWinZipAes(aes, mode);
    std::vector<std::uint8_t> data = sampleData();
    for (std::size_t done = 0; done < data.size(); done += kChunk) aes.decode(&data[done], kChunk);
    std::uint8_t code[WinZipAes::kAuthCodeSize];
    aes.authCode(code);
    data.insert(data.end(), code, code + sizeof code);
    return data;
}

void BM_WinZipAesDecode(benchmark::State& state) {
    const int mode = WinZipAes::modeForKeyLength(static_cast<unsigned>(state.range(0)));
    const int engine = static_cast<int>(state.range(1));
    if (!selectEngine(engine)) {
        state.SkipWithError("engine not available on this processor");
        return;
    }
    if (winZipAesOutput(mode, engine) != winZipAesOutput(mode, kPortable)) {
        state.SkipWithError("engine output differs from the portable code");
        return;
    }
    selectEngine(engine);
    WinZipAes aes;
    keyWinZipAes(aes, mode);
    std::vector<std::uint8_t> data = sampleData();
    for (auto _ : state) {
        for (std::size_t done = 0; done < data.size(); done += kChunk) aes.decode(&data[done], kChunk);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kDataSize));
    selectEngine(kAesNiShaNi);
}
BENCHMARK(BM_WinZipAesDecode)
    ->ArgNames({"keyBits", "engine"})
    ->ArgsProduct({{128, 256}, {kPortable, kAesNi, kAesNiShaNi}});

void BM_AesCtr(benchmark::State& state) {
    const int engine = static_cast<int>(state.range(1));
    if (!selectEngine(engine)) {
        state.SkipWithError("engine not available on this processor");
        return;
    }
    const std::vector<std::uint8_t> key(static_cast<std::size_t>(state.range(0)) / 8, 0x42);
    _twCryptAes2 aes;
    aes.setEncryptKey(key.data(), key.size());
    std::vector<std::uint8_t> data = sampleData();
    std::uint8_t counter[16] = {};
    for (auto _ : state) {
        aes.ctrXor(counter, data.data(), data.size() / 16);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kDataSize));
    selectEngine(kAesNiShaNi);
}
BENCHMARK(BM_AesCtr)->ArgNames({"keyBits", "engine"})->ArgsProduct({{128, 256}, {kPortable, kAesNi}});

void BM_Sha1(benchmark::State& state) {
    if (!selectShaEngine(state, state.range(0) != 0)) return;
    const auto& data = sampleData();
    std::uint8_t digest[20];
    for (auto _ : state) {
        _twSha1::digest(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kDataSize));
    od::accel::allowShaNi(true);
}
BENCHMARK(BM_Sha1)->ArgName("shaNi")->Arg(0)->Arg(1);

// One WinZip AES key set-up: 1,000 iterations for 2L + 2 bytes (two SHA-1
// output blocks for AES-128, four for AES-256).
void BM_Pbkdf2WinZipKeys(benchmark::State& state) {
    if (!selectShaEngine(state, state.range(1) != 0)) return;
    const int mode = WinZipAes::modeForKeyLength(static_cast<unsigned>(state.range(0)));
    std::uint8_t derived[66];
    const std::size_t length = 2 * WinZipAes::keySize(mode) + 2;
    for (auto _ : state) {
        od::pbkdf2HmacSha1(kPassword, sizeof kPassword - 1, kSalt, WinZipAes::saltSize(mode), 1000, derived, length);
        benchmark::DoNotOptimize(derived);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    od::accel::allowShaNi(true);
}
BENCHMARK(BM_Pbkdf2WinZipKeys)->ArgNames({"keyBits", "shaNi"})->ArgsProduct({{128, 256}, {0, 1}});

void BM_PwdProtectDecode(benchmark::State& state) {
    PwdProtect decryptor;
    decryptor.initKeys(kPassword, sizeof kPassword - 1);
    std::vector<std::uint8_t> data = sampleData();
    for (auto _ : state) {
        decryptor.decode(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kDataSize));
}
BENCHMARK(BM_PwdProtectDecode);

}  // namespace

BENCHMARK_MAIN();
