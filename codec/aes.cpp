// AES key schedule and the table-driven encryption rounds; hands whole runs of
// blocks to the AES-NI kernels when the processor has them.
//
// The tables (S-box and the four combined SubBytes/ShiftRows/MixColumns
// tables, 4 KiB) are computed at compile time from the field arithmetic, so
// there is nothing to initialise at run time and nothing to race on. Table
// lookups depend on the key and data, which leaks timing through the cache;
// AES-NI has no such leak and is taken wherever it exists.
#include "codec/aes.h"

#include <array>
#include <cstring>

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "codec/crypto_accel.h"

namespace {

constexpr std::uint8_t xtime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr std::uint8_t rotl8(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::uint32_t rotr32(std::uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

struct AesTables {
    std::array<std::uint8_t, 256> sbox{};
    std::array<std::array<std::uint32_t, 256>, 4> te{};  // te[k] = te[0] rotated right by 8k
};

constexpr AesTables makeTables() {
    AesTables t;
    // Walk the multiplicative group with generator 3: p runs through 3^i and
    // q through 3^-i, so q is the inverse of p; the affine map finishes the
    // S-box entry.
    std::uint8_t p = 1;
    std::uint8_t q = 1;
    do {
        p = static_cast<std::uint8_t>(p ^ xtime(p));
        q = static_cast<std::uint8_t>(q ^ (q << 1));
        q = static_cast<std::uint8_t>(q ^ (q << 2));
        q = static_cast<std::uint8_t>(q ^ (q << 4));
        if (q & 0x80) q = static_cast<std::uint8_t>(q ^ 0x09);
        const std::uint8_t affine =
            static_cast<std::uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4));
        t.sbox[p] = static_cast<std::uint8_t>(affine ^ 0x63);
    } while (p != 1);
    t.sbox[0] = 0x63;

    for (int i = 0; i < 256; ++i) {
        const std::uint8_t s = t.sbox[i];
        const std::uint8_t s2 = xtime(s);
        const std::uint8_t s3 = static_cast<std::uint8_t>(s2 ^ s);
        const std::uint32_t word = (std::uint32_t{s2} << 24) | (std::uint32_t{s} << 16) |
                                   (std::uint32_t{s} << 8) | std::uint32_t{s3};
        for (int k = 0; k < 4; ++k) t.te[k][i] = rotr32(word, 8 * k);
    }
    return t;
}

constexpr AesTables kTables = makeTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED && kTables.sbox[0xFF] == 0x16,
              "S-box disagrees with the published table");

// One output word of the last round: S-box and ShiftRows, no MixColumns.
// Each byte comes from another column, given here as a, b, c and d.
std::uint32_t lastRoundWord(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    const auto& s = kTables.sbox;
    return (std::uint32_t{s[a >> 24]} << 24) | (std::uint32_t{s[(b >> 16) & 0xFF]} << 16) |
           (std::uint32_t{s[(c >> 8) & 0xFF]} << 8) | std::uint32_t{s[d & 0xFF]};
}

// The key schedule's S-box step on one word.
std::uint32_t subWord(std::uint32_t w) { return lastRoundWord(w, w, w, w); }

void encryptBlockWithTables(const std::uint32_t* rk, int rounds, const std::uint8_t* in,
                            std::uint8_t* out) {
    const auto& te = kTables.te;
    std::uint32_t s0 = od::loadBe32(in) ^ rk[0];
    std::uint32_t s1 = od::loadBe32(in + 4) ^ rk[1];
    std::uint32_t s2 = od::loadBe32(in + 8) ^ rk[2];
    std::uint32_t s3 = od::loadBe32(in + 12) ^ rk[3];
    for (int round = 1; round < rounds; ++round) {
        rk += 4;
        const std::uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^
                                 te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
        const std::uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^
                                 te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
        const std::uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^
                                 te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
        const std::uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^
                                 te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    od::storeBe32(out, lastRoundWord(s0, s1, s2, s3) ^ rk[0]);
    od::storeBe32(out + 4, lastRoundWord(s1, s2, s3, s0) ^ rk[1]);
    od::storeBe32(out + 8, lastRoundWord(s2, s3, s0, s1) ^ rk[2]);
    od::storeBe32(out + 12, lastRoundWord(s3, s0, s1, s2) ^ rk[3]);
}

void incrementCounterLe64(std::uint8_t counter[16]) {
    od::storeLe64(counter, od::loadLe64(counter) + 1);
}

}  // namespace

_twCryptAes2::~_twCryptAes2() { clear(); }

void _twCryptAes2::clear() {
    od::secureWipe(roundKeyBytes_, sizeof roundKeyBytes_);
    od::secureWipe(roundKeyWords_, sizeof roundKeyWords_);
    rounds_ = 0;
    aesNi_ = false;
}

bool _twCryptAes2::setEncryptKey(const std::uint8_t* key, std::size_t keyLen) {
    clear();
    if (!key || (keyLen != 16 && keyLen != 24 && keyLen != 32)) return false;

    const int nk = static_cast<int>(keyLen / 4);
    const int rounds = nk + 6;
    const int words = 4 * (rounds + 1);
    std::uint32_t* w = roundKeyWords_;
    for (int i = 0; i < nk; ++i) w[i] = od::loadBe32(key + 4 * i);
    std::uint32_t rcon = 0x01;
    for (int i = nk; i < words; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = subWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = xtime(static_cast<std::uint8_t>(rcon));
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    for (int i = 0; i < words; ++i) od::storeBe32(roundKeyBytes_ + 4 * i, w[i]);

    rounds_ = rounds;
    aesNi_ = od::accel::hasAesNi();
    return true;
}

void _twCryptAes2::encryptBlock(const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]) const {
    encryptBlocks(in, out, 1);
}

void _twCryptAes2::encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
    if (!rounds_) return;
    if (aesNi_) {
        od::accel::aesNiEncryptBlocks(roundKeyBytes_, rounds_, in, out, blocks);
        return;
    }
    for (std::size_t i = 0; i < blocks; ++i) {
        encryptBlockWithTables(roundKeyWords_, rounds_, in + i * kBlockSize, out + i * kBlockSize);
    }
}

void _twCryptAes2::ctrXor(std::uint8_t counter[kBlockSize], std::uint8_t* data, std::size_t blocks) const {
    if (!rounds_) return;
    if (aesNi_) {
        od::accel::aesNiCtrXor(roundKeyBytes_, rounds_, counter, data, blocks);
        return;
    }
    std::uint8_t keyStream[kBlockSize];
    for (std::size_t i = 0; i < blocks; ++i) {
        incrementCounterLe64(counter);
        encryptBlockWithTables(roundKeyWords_, rounds_, counter, keyStream);
        std::uint8_t* block = data + i * kBlockSize;
        for (std::size_t k = 0; k < kBlockSize; ++k) block[k] ^= keyStream[k];
    }
    od::secureWipe(keyStream, sizeof keyStream);
}
