// SHA-1 compression with the x86 SHA extensions. Only these functions are
// compiled for the SHA instructions (by attribute), and they run only after
// cpu_features.cpp found them.
//
// SHA1RNDS4 does four rounds on A..D held in one register (A in the top
// lane); E is not kept but recomputed from A of four rounds earlier by
// SHA1NEXTE, which also adds the next four message words. SHA1MSG1 and
// SHA1MSG2 extend the message schedule four words at a time.
#include "codec/crypto_accel.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <utility>

#define OD_SHANI_TARGET __attribute__((target("sha,ssse3,sse4.1")))

namespace od::accel {
namespace {

struct Sha1Lanes {
    __m128i abcd;       // A in the top lane, D in the bottom one
    __m128i previous;   // abcd before the last four rounds: gives their E
    __m128i w[4];       // message words 4g..4g+3 of the last four groups, a ring
};

// Rounds 4G .. 4G+3.
template <int G>
OD_SHANI_TARGET inline void fourRounds(Sha1Lanes& s, __m128i e0, const std::uint8_t* block,
                                       __m128i byteSwap) {
    __m128i& w = s.w[G & 3];
    if constexpr (G < 4) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G));
        w = _mm_shuffle_epi8(raw, byteSwap);
    } else {
        // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]), four at a time;
        // before the update w holds the words of group G-4.
        const __m128i partial = _mm_sha1msg1_epu32(w, s.w[(G + 1) & 3]);
        w = _mm_sha1msg2_epu32(_mm_xor_si128(partial, s.w[(G + 2) & 3]), s.w[(G + 3) & 3]);
    }
    __m128i e;
    if constexpr (G == 0) {
        e = _mm_add_epi32(e0, w);
    } else {
        e = _mm_sha1nexte_epu32(s.previous, w);
    }
    s.previous = s.abcd;
    s.abcd = _mm_sha1rnds4_epu32(s.abcd, e, G / 5);
}

template <int... G>
OD_SHANI_TARGET inline void allRounds(std::integer_sequence<int, G...>, Sha1Lanes& s, __m128i e0,
                                      const std::uint8_t* block, __m128i byteSwap) {
    (fourRounds<G>(s, e0, block, byteSwap), ...);
}

}  // namespace

OD_SHANI_TARGET void shaNiCompress(std::uint32_t state[5], const std::uint8_t* data,
                                   std::size_t blocks) {
    // Reverses all 16 bytes: big-endian words, with word 0 in the top lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    Sha1Lanes s;
    s.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdBefore = s.abcd;
        allRounds(std::make_integer_sequence<int, 20>{}, s, e0, data, byteSwap);
        e0 = _mm_sha1nexte_epu32(s.previous, e0);
        s.abcd = _mm_add_epi32(s.abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(s.abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace od::accel

#else  // no x86: hasShaNi() is false and this is never reached

namespace od::accel {
void shaNiCompress(std::uint32_t*, const std::uint8_t*, std::size_t) {}
}  // namespace od::accel

#endif
