#include "codec/sha1.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/crypto_test_support.h"

namespace {

using od::test::forEachEngine;
using od::test::toHex;

std::string digestInPieces(const std::string& message, std::size_t piece) {
    _twSha1 sha;
    const auto* data = reinterpret_cast<const std::uint8_t*>(message.data());
    for (std::size_t done = 0; done < message.size(); done += piece) {
        sha.update(data + done, std::min(piece, message.size() - done));
    }
    std::uint8_t digest[20];
    sha.final(digest);
    return toHex(digest, 20);
}

struct Sha1Vector {
    const char* label;
    std::string message;
    const char* digest;
};

// FIPS 180 examples, and the empty message.
const Sha1Vector kVectors[] = {
    {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"448-bit message", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"one million 'a'", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(Sha1, Fips180VectorsWholeAndInPieces) {
    forEachEngine([] {
        for (const auto& v : kVectors) {
            SCOPED_TRACE(v.label);
            // Piece sizes around the 64-byte block; single bytes only where
            // the message is short enough for that to stay quick.
            for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{64},
                                      std::size_t{65}, std::size_t{1000}, v.message.size() + 1}) {
                if (piece == 1 && v.message.size() > 1000) continue;
                EXPECT_EQ(digestInPieces(v.message, piece), v.digest) << "pieces of " << piece;
            }
        }
    });
}

// Lengths that put the padding in the same block or push it into a new one.
TEST(Sha1, BothEnginesAgreeAtEveryPaddingBoundary) {
    if (!od::accel::hasShaNi()) GTEST_SKIP() << "no SHA instructions on this processor";
    std::mt19937 random(11);
    std::string message(300, '\0');
    for (auto& c : message) c = static_cast<char>(random());
    for (std::size_t len = 0; len <= message.size(); ++len) {
        const std::string part = message.substr(0, len);
        od::accel::allowShaNi(false);
        const std::string portable = digestInPieces(part, 64);
        od::accel::allowShaNi(true);
        ASSERT_EQ(digestInPieces(part, 64), portable) << "length " << len;
    }
}

TEST(Sha1, FinalStartsANewMessage) {
    _twSha1 sha;
    std::uint8_t digest[20];
    sha.update(reinterpret_cast<const std::uint8_t*>("junk"), 4);
    sha.final(digest);
    sha.update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    sha.final(digest);
    EXPECT_EQ(toHex(digest, 20), kVectors[1].digest);
}

}  // namespace
