// SHA-1 (FIPS 180-4): padding and buffering, and the portable compression
// function used where the processor has no SHA instructions.
#include "codec/sha1.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "codec/crypto_accel.h"

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The 16-word message schedule is kept as a ring: w[t & 15] is replaced by
// word t as the rounds go, so the whole 80-word expansion never exists. The
// five working variables are not shifted after each round; instead the next
// round is called with its arguments rotated, which returns them to their
// places after five rounds (and 20 rounds of each phase are 4 such groups).
constexpr std::uint32_t kRoundConstant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

template <int Phase>
inline std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    if constexpr (Phase == 0) {
        return d ^ (b & (c ^ d));  // choose
    } else if constexpr (Phase == 2) {
        return (b & c) | (d & (b | c));  // majority
    } else {
        return b ^ c ^ d;  // parity
    }
}

template <int Phase>
inline void round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d, std::uint32_t& e,
                  std::uint32_t w[16], int t) {
    std::uint32_t word = w[t & 15];
    if (t >= 16) {
        word = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ word, 1);
        w[t & 15] = word;
    }
    e += rotl(a, 5) + mix<Phase>(b, c, d) + kRoundConstant[Phase] + word;
    b = rotl(b, 30);
}

template <int Phase>
inline void twentyRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                         std::uint32_t& e, std::uint32_t w[16]) {
    for (int t = 20 * Phase; t < 20 * Phase + 20; t += 5) {
        round<Phase>(a, b, c, d, e, w, t);
        round<Phase>(e, a, b, c, d, w, t + 1);
        round<Phase>(d, e, a, b, c, w, t + 2);
        round<Phase>(c, d, e, a, b, w, t + 3);
        round<Phase>(b, c, d, e, a, w, t + 4);
    }
}

void compressPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    std::uint32_t w[16];
    for (; blocks > 0; --blocks, data += _twSha1::kBlockSize) {
        for (int t = 0; t < 16; ++t) w[t] = od::loadBe32(data + 4 * t);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        twentyRounds<0>(a, b, c, d, e, w);
        twentyRounds<1>(a, b, c, d, e, w);
        twentyRounds<2>(a, b, c, d, e, w);
        twentyRounds<3>(a, b, c, d, e, w);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
    od::secureWipe(w, sizeof w);
}

}  // namespace

_twSha1::~_twSha1() {
    od::secureWipe(state_, sizeof state_);
    od::secureWipe(buffer_, sizeof buffer_);
}

void _twSha1::reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    length_ = 0;
    buffered_ = 0;
    compress_ = od::accel::hasShaNi() ? &od::accel::shaNiCompress : &compressPortable;
}

bool _twSha1::usesShaNi() const { return compress_ == &od::accel::shaNiCompress; }

void _twSha1::chainState(std::uint32_t out[5]) const {
    for (int i = 0; i < 5; ++i) out[i] = state_[i];
}

void _twSha1::update(const std::uint8_t* data, std::size_t count) {
    if (!data || count == 0) return;
    length_ += count;
    if (buffered_ > 0) {
        const std::size_t take = count < kBlockSize - buffered_ ? count : kBlockSize - buffered_;
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        count -= take;
        if (buffered_ < kBlockSize) return;
        compress_(state_, buffer_, 1);
        buffered_ = 0;
    }
    const std::size_t blocks = count / kBlockSize;
    if (blocks > 0) {
        compress_(state_, data, blocks);
        data += blocks * kBlockSize;
        count -= blocks * kBlockSize;
    }
    if (count > 0) {
        std::memcpy(buffer_, data, count);
        buffered_ = count;
    }
}

void _twSha1::final(std::uint8_t digest[kDigestSize]) {
    const std::uint64_t bitLength = length_ * 8;
    // 0x80, zeros up to 56 bytes into a block, then the 64-bit bit length.
    buffer_[buffered_++] = 0x80;
    if (buffered_ > kBlockSize - 8) {
        std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
        compress_(state_, buffer_, 1);
        buffered_ = 0;
    }
    std::memset(buffer_ + buffered_, 0, kBlockSize - 8 - buffered_);
    od::storeBe64(buffer_ + kBlockSize - 8, bitLength);
    compress_(state_, buffer_, 1);
    for (int i = 0; i < 5; ++i) od::storeBe32(digest + 4 * i, state_[i]);
    od::secureWipe(buffer_, sizeof buffer_);
    reset();
}

void _twSha1::digest(const std::uint8_t* data, std::size_t count, std::uint8_t out[kDigestSize]) {
    _twSha1 sha;
    sha.update(data, count);
    sha.final(out);
}
