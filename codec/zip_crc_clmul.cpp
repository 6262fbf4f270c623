// CRC-32 by folding: the message is kept as a 512-bit (then 128-bit)
// remainder that carry-less multiplications by x^n mod P move forward over
// the data, 64 bytes per step. The last 128 bits are finished with the table
// method, which gives the same register: what is folded stays congruent to
// the message modulo P.
#include "codec/zip_crc_clmul.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "codec/zip_crc.h"

namespace od::crc {

namespace {

// Reflected constants for P = 0x04C11DB7: (x^(d+32) mod P) and
// (x^(d-32) mod P), bit-reflected and shifted left by one, for a fold
// distance d of 512 and of 128 bits.
constexpr std::uint64_t kFold512Low = 0x154442BD4;
constexpr std::uint64_t kFold512High = 0x1C6E41596;
constexpr std::uint64_t kFold128Low = 0x1751997D0;
constexpr std::uint64_t kFold128High = 0x0CCAA009E;

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("sse2"))) inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

bool hasClmul() {
    static const bool present = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return present;
}

__attribute__((target("pclmul,sse2"))) std::uint32_t clmulUpdate(std::uint32_t reg, const std::uint8_t* data,
                                                                 std::size_t count) {
    // The register enters as the first four message bytes XORed with it.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    count -= 64;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    for (; count >= 64; count -= 64, data += 64) {
        x0 = fold(x0, k512, load(data));
        x1 = fold(x1, k512, load(data + 16));
        x2 = fold(x2, k512, load(data + 32));
        x3 = fold(x3, k512, load(data + 48));
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    __m128i x = fold(x0, k128, x1);
    x = fold(x, k128, x2);
    x = fold(x, k128, x3);
    for (; count >= 16; count -= 16, data += 16) x = fold(x, k128, load(data));
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return ZipCRC::tableUpdate(0, rest, sizeof rest);
}

}  // namespace od::crc

#else

namespace od::crc {
bool hasClmul() { return false; }
std::uint32_t clmulUpdate(std::uint32_t reg, const std::uint8_t*, std::size_t) { return reg; }
}  // namespace od::crc

#endif
