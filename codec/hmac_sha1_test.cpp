#include "codec/hmac_sha1.h"

#include <gtest/gtest.h>

#include "codec/crypto_test_support.h"

namespace {

using od::test::bytesOf;
using od::test::forEachEngine;
using od::test::fromHex;
using od::test::toHex;

struct HmacVector {
    int number;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> data;
    const char* mac;
};

// RFC 2202, section 3: all seven HMAC-SHA1 cases.
std::vector<HmacVector> rfc2202() {
    std::vector<std::uint8_t> key25;
    for (int i = 1; i <= 25; ++i) key25.push_back(static_cast<std::uint8_t>(i));
    return {
        {1, std::vector<std::uint8_t>(20, 0x0b), bytesOf("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {2, bytesOf("Jefe"), bytesOf("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {3, std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {4, key25, std::vector<std::uint8_t>(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {5, std::vector<std::uint8_t>(20, 0x0c), bytesOf("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {6, std::vector<std::uint8_t>(80, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {7, std::vector<std::uint8_t>(80, 0xaa),
         bytesOf("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
}

TEST(HmacSha1, Rfc2202Vectors) {
    forEachEngine([] {
        for (const auto& v : rfc2202()) {
            SCOPED_TRACE(v.number);
            std::uint8_t mac[20];
            ZipAesHmac_Context::compute(v.key.data(), v.key.size(), v.data.data(), v.data.size(), mac);
            EXPECT_EQ(toHex(mac, 20), v.mac);
        }
    });
}

// A keyed context serves message after message, and reset drops a message
// half fed; data may arrive in pieces.
TEST(HmacSha1, KeyedContextServesManyMessages) {
    const auto cases = rfc2202();
    const auto& v = cases[6];
    ZipAesHmac_Context hmac;
    hmac.setKey(v.key.data(), v.key.size());
    for (int round = 0; round < 3; ++round) {
        hmac.update(v.data.data(), 5);
        hmac.reset();
        for (std::uint8_t byte : v.data) hmac.update(&byte, 1);
        std::uint8_t mac[20];
        hmac.final(mac);
        EXPECT_EQ(toHex(mac, 20), v.mac) << "round " << round;
    }
}

// The PBKDF2 shortcut for a 20-byte message gives what the general path
// gives, and leaves a message in progress alone.
TEST(HmacSha1, TwentyByteShortcutMatchesTheGeneralPath) {
    forEachEngine([] {
        for (const auto& v : rfc2202()) {
            SCOPED_TRACE(v.number);
            const auto message = fromHex(v.mac);
            std::uint8_t expected[20];
            ZipAesHmac_Context::compute(v.key.data(), v.key.size(), message.data(), message.size(), expected);
            ZipAesHmac_Context hmac;
            hmac.setKey(v.key.data(), v.key.size());
            hmac.update(v.data.data(), v.data.size());
            std::uint8_t mac[20];
            hmac.macOfMac(message.data(), mac);
            EXPECT_EQ(toHex(mac, 20), toHex(expected, 20));
            hmac.final(mac);
            EXPECT_EQ(toHex(mac, 20), v.mac);
        }
    });
}

}  // namespace
