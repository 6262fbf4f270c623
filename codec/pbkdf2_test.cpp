#include "codec/pbkdf2.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/crypto_test_support.h"

namespace {

using od::test::forEachEngine;
using od::test::toHex;

struct Pbkdf2Vector {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    const char* derived;  // its length is the output length
};

// RFC 6070.
const Pbkdf2Vector kRfc6070[] = {
    {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
};

std::string derive(const Pbkdf2Vector& v) {
    std::vector<std::uint8_t> out(std::string(v.derived).size() / 2);
    EXPECT_TRUE(od::pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(v.password.data()), v.password.size(),
                                   reinterpret_cast<const std::uint8_t*>(v.salt.data()), v.salt.size(),
                                   v.iterations, out.data(), out.size()));
    return toHex(out);
}

TEST(Pbkdf2HmacSha1, Rfc6070Vectors) {
    forEachEngine([] {
        for (const auto& v : kRfc6070) {
            SCOPED_TRACE(v.derived);
            EXPECT_EQ(derive(v), v.derived);
        }
    });
}

// RFC 6070's 16,777,216-iteration case takes seconds natively and far longer
// under the sanitizers; run it with --gtest_also_run_disabled_tests.
TEST(Pbkdf2HmacSha1, DISABLED_Rfc6070SixteenMillionIterations) {
    EXPECT_EQ(derive({"password", "salt", 16777216, "eefe3d61cd4da4e4e9945b3d6ba2158c2634e984"}),
              "eefe3d61cd4da4e4e9945b3d6ba2158c2634e984");
}

TEST(Pbkdf2HmacSha1, RefusesZeroIterationsAndMissingBuffers) {
    std::uint8_t out[4] = {9, 9, 9, 9};
    const auto* pw = reinterpret_cast<const std::uint8_t*>("pw");
    EXPECT_FALSE(od::pbkdf2HmacSha1(pw, 2, pw, 2, 0, out, sizeof out));
    EXPECT_EQ(out[0], 9);
    EXPECT_FALSE(od::pbkdf2HmacSha1(pw, 2, pw, 2, 1, nullptr, 4));
    EXPECT_FALSE(od::pbkdf2HmacSha1(nullptr, 2, pw, 2, 1, out, sizeof out));
    EXPECT_FALSE(od::pbkdf2HmacSha1(pw, 2, nullptr, 2, 1, out, sizeof out));
    EXPECT_EQ(out[0], 9);
    EXPECT_TRUE(od::pbkdf2HmacSha1(pw, 2, pw, 2, 1, out, 0));
}

}  // namespace
