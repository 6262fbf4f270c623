// AES-NI kernels for _twCryptAes2: only these functions are compiled for the
// AES instructions (by attribute, not by a flag for the whole file), and they
// run only after cpu_features.cpp found the instructions.
//
// Several independent blocks are kept in flight because AESENC has a latency
// of several cycles but can start every cycle: 8 lanes on x86-64, 4 on i686,
// where only 8 XMM registers exist and more lanes would spill.
#include "codec/crypto_accel.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define OD_AESNI_TARGET __attribute__((target("aes,sse4.1")))

namespace od::accel {
namespace {

constexpr std::size_t kLanes = sizeof(void*) == 8 ? 8 : 4;
constexpr std::size_t kBlock = 16;

struct RoundKeys {
    __m128i k[15];
};

OD_AESNI_TARGET inline void loadRoundKeys(const std::uint8_t* bytes, int rounds, RoundKeys& keys) {
    for (int i = 0; i <= rounds; ++i) {
        keys.k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + kBlock * i));
    }
}

template <std::size_t N>
OD_AESNI_TARGET inline void encryptLanes(const RoundKeys& keys, int rounds, __m128i (&b)[N]) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) b[i] = _mm_xor_si128(b[i], keys.k[0]);
    for (int r = 1; r < rounds; ++r) {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) b[i] = _mm_aesenc_si128(b[i], keys.k[r]);
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) b[i] = _mm_aesenclast_si128(b[i], keys.k[rounds]);
}

OD_AESNI_TARGET inline __m128i loadBlock(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

OD_AESNI_TARGET inline void storeBlock(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

OD_AESNI_TARGET void aesNiEncryptBlocks(const std::uint8_t* roundKeys, int rounds,
                                        const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t blocks) {
    RoundKeys keys;
    loadRoundKeys(roundKeys, rounds, keys);
    for (; blocks >= kLanes; blocks -= kLanes, in += kLanes * kBlock, out += kLanes * kBlock) {
        __m128i b[kLanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i) b[i] = loadBlock(in + i * kBlock);
        encryptLanes(keys, rounds, b);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i) storeBlock(out + i * kBlock, b[i]);
    }
    for (; blocks > 0; --blocks, in += kBlock, out += kBlock) {
        __m128i b[1] = {loadBlock(in)};
        encryptLanes(keys, rounds, b);
        storeBlock(out, b[0]);
    }
}

OD_AESNI_TARGET void aesNiCtrXor(const std::uint8_t* roundKeys, int rounds, std::uint8_t counter[16],
                                 std::uint8_t* data, std::size_t blocks) {
    RoundKeys keys;
    loadRoundKeys(roundKeys, rounds, keys);
    // The low 64-bit lane holds counter bytes 0-7 as a little-endian number,
    // so a 64-bit add is exactly the counter rule, carry stopping at byte 7.
    const __m128i one = _mm_set_epi64x(0, 1);
    __m128i ctr = loadBlock(counter);
    for (; blocks >= kLanes; blocks -= kLanes, data += kLanes * kBlock) {
        __m128i b[kLanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i) {
            ctr = _mm_add_epi64(ctr, one);
            b[i] = ctr;
        }
        encryptLanes(keys, rounds, b);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i) {
            storeBlock(data + i * kBlock, _mm_xor_si128(b[i], loadBlock(data + i * kBlock)));
        }
    }
    for (; blocks > 0; --blocks, data += kBlock) {
        ctr = _mm_add_epi64(ctr, one);
        __m128i b[1] = {ctr};
        encryptLanes(keys, rounds, b);
        storeBlock(data, _mm_xor_si128(b[0], loadBlock(data)));
    }
    storeBlock(counter, ctr);
}

}  // namespace od::accel

#else  // no x86: hasAesNi() is false and these are never reached

namespace od::accel {
void aesNiEncryptBlocks(const std::uint8_t*, int, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void aesNiCtrXor(const std::uint8_t*, int, std::uint8_t*, std::uint8_t*, std::size_t) {}
}  // namespace od::accel

#endif
