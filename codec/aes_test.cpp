#include "codec/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/byte_order.h"
#include "codec/crypto_test_support.h"

namespace {

using od::test::forEachEngine;
using od::test::fromHex;
using od::test::toHex;

struct AesVector {
    const char* label;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix C (all three key sizes) and the appendix B example.
const AesVector kFips197[] = {
    {"C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"B AES-128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
};

TEST(Aes, Fips197Vectors) {
    forEachEngine([] {
        for (const auto& v : kFips197) {
            SCOPED_TRACE(v.label);
            const auto key = fromHex(v.key);
            _twCryptAes2 aes;
            ASSERT_TRUE(aes.setEncryptKey(key.data(), key.size()));
            EXPECT_EQ(aes.rounds(), static_cast<int>(key.size() / 4 + 6));
            auto block = fromHex(v.plain);
            std::uint8_t out[16];
            aes.encryptBlock(block.data(), out);
            EXPECT_EQ(toHex(out, 16), v.cipher);
            aes.encryptBlock(block.data(), block.data());  // in place
            EXPECT_EQ(toHex(block), v.cipher);
        }
    });
}

TEST(Aes, RefusesOtherKeyLengthsAndForgetsTheOldKey) {
    const auto key = fromHex(kFips197[0].key);
    _twCryptAes2 aes;
    ASSERT_TRUE(aes.setEncryptKey(key.data(), 16));
    for (std::size_t len : {0u, 8u, 15u, 17u, 20u, 31u, 33u, 64u}) {
        SCOPED_TRACE(len);
        std::vector<std::uint8_t> longKey(64, 0x5A);
        EXPECT_FALSE(aes.setEncryptKey(longKey.data(), len));
        EXPECT_FALSE(aes.hasKey());
        std::uint8_t block[16] = {1, 2, 3};
        aes.encryptBlock(block, block);  // no key: nothing happens
        EXPECT_EQ(block[0], 1);
    }
    EXPECT_FALSE(aes.setEncryptKey(nullptr, 16));
}

// The bulk paths (8 lanes, 4 lanes, single blocks) agree with one block at a
// time, for lengths around every lane boundary, and so do both engines.
TEST(Aes, BulkEncryptionMatchesSingleBlocks) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> input(16 * 37);
    for (auto& b : input) b = static_cast<std::uint8_t>(random());
    for (const auto& v : kFips197) {
        SCOPED_TRACE(v.label);
        const auto key = fromHex(v.key);
        std::vector<std::uint8_t> expected(input.size());
        od::accel::allowAesNi(false);
        _twCryptAes2 tables;
        tables.setEncryptKey(key.data(), key.size());
        od::accel::allowAesNi(true);
        for (std::size_t i = 0; i < input.size(); i += 16) tables.encryptBlock(&input[i], &expected[i]);
        forEachEngine([&] {
            _twCryptAes2 aes;
            aes.setEncryptKey(key.data(), key.size());
            for (std::size_t blocks : {1u, 3u, 4u, 5u, 8u, 9u, 16u, 37u}) {
                std::vector<std::uint8_t> out(blocks * 16);
                aes.encryptBlocks(input.data(), out.data(), blocks);
                EXPECT_EQ(toHex(out), toHex(expected.data(), blocks * 16)) << blocks << " blocks";
            }
        });
    }
}

// Counter mode: before each block the first 8 counter bytes go up by one as a
// little-endian number, the carry stops at byte 7, bytes 8-15 stay.
TEST(Aes, CounterModeIncrementsTheLowEightBytesLittleEndian) {
    struct Case {
        const char* label;
        std::uint64_t start;
    };
    const Case cases[] = {
        {"from zero", 0},
        {"carry into the second byte", 0xFD},
        {"carry across 32 bits", 0xFFFFFFFEull},
        {"wrap of the 64-bit half", 0xFFFFFFFFFFFFFFFBull},
    };
    const auto key = fromHex(kFips197[2].key);
    forEachEngine([&] {
        _twCryptAes2 aes;
        ASSERT_TRUE(aes.setEncryptKey(key.data(), key.size()));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            constexpr std::size_t kBlocks = 19;
            std::uint8_t counter[16];
            od::storeLe64(counter, c.start);
            std::memcpy(counter + 8, "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8", 8);
            std::vector<std::uint8_t> data(kBlocks * 16);
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
            std::vector<std::uint8_t> expected = data;
            for (std::size_t b = 0; b < kBlocks; ++b) {
                std::uint8_t block[16];
                od::storeLe64(block, c.start + b + 1);
                std::memcpy(block + 8, counter + 8, 8);
                aes.encryptBlock(block, block);
                for (int k = 0; k < 16; ++k) expected[b * 16 + k] ^= block[k];
            }
            aes.ctrXor(counter, data.data(), kBlocks);
            EXPECT_EQ(toHex(data), toHex(expected));
            EXPECT_EQ(od::loadLe64(counter), c.start + kBlocks);
            EXPECT_EQ(toHex(counter + 8, 8), "a1a2a3a4a5a6a7a8");
        }
    });
}

}  // namespace
