#include "codec/winzip_aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codec/crypto_test_support.h"
#include "codec/pbkdf2.h"
#include "testsupport/test_support.h"

namespace {

using od::test::bytesOf;
using od::test::forEachEngine;
using od::test::RecordingLog;
using od::test::toHex;
using od::test::walkZip;

// What every entry of the fixture holds (26 bytes; its SHA-256 is in the
// fixtures' README).
const std::string kFixtureText = "Lorem ipsum dolor sit amet";

// Reads from a byte range as a data source would, counting what it handed
// out.
struct RangeReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    WinZipAes::ReadExact reader() {
        return [this](std::uint8_t* out, std::size_t count) {
            if (size - pos < count) return false;
            std::memcpy(out, data + pos, count);
            pos += count;
            return true;
        };
    }
};

bool decryptInit(WinZipAes& aes, const std::string& password, unsigned keyBits, RangeReader& source,
                 LogBase& log, bool& badPassword) {
    return aes.wzDecryptInit(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), keyBits,
                             source.reader(), log, badPassword);
}

// One AES entry of the fixture: key length from the 0x9901 field's strength
// byte, and the stored data split into its parts.
struct AesEntry {
    std::string name;
    unsigned keyBits = 0;
    std::uint16_t actualMethod = 0xFFFF;
    std::vector<std::uint8_t> stored;  // salt, verifier, ciphertext, code
};

std::vector<AesEntry> fixtureEntries() {
    const auto zip = od::test::readFileBytes(od::test::sharedFixturePath("legacy/aes-password-helloworld.zip"));
    std::vector<AesEntry> found;
    for (const auto& e : walkZip(zip)) {
        AesEntry entry;
        entry.name = e.name;
        const auto& x = e.centralExtra;
        // 0x9901, size 7: vendor version, "AE", strength, actual method.
        for (std::size_t p = 0; p + 4 <= x.size(); p += 4 + static_cast<std::size_t>(x[p + 2] | x[p + 3] << 8)) {
            if (x[p] == 0x01 && x[p + 1] == 0x99 && p + 11 <= x.size()) {
                static const unsigned kBits[] = {0, 128, 192, 256};
                entry.keyBits = x[p + 8] <= 3 ? kBits[x[p + 8]] : 0;
                entry.actualMethod = static_cast<std::uint16_t>(x[p + 9] | x[p + 10] << 8);
            }
        }
        if (e.method != 99) continue;
        entry.stored.assign(zip.begin() + static_cast<std::ptrdiff_t>(e.dataPos),
                            zip.begin() + static_cast<std::ptrdiff_t>(e.dataPos + e.compressedSize));
        found.push_back(std::move(entry));
    }
    return found;
}

TEST(WinZipAes, DecryptsTheFixtureEntries) {
    OD_NEED_SHARED_FIXTURES();
    const auto entries = fixtureEntries();
    ASSERT_EQ(entries.size(), 4u) << "fixture not found or not readable";
    const unsigned expectedBits[] = {128, 192, 256, 256};
    forEachEngine([&] {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.keyBits, expectedBits[i]);
            EXPECT_EQ(entry.actualMethod, 0) << "expected stored data inside the encryption";
            const std::size_t saltLen = WinZipAes::saltSize(WinZipAes::modeForKeyLength(entry.keyBits));
            ASSERT_EQ(entry.stored.size(), saltLen + 2 + kFixtureText.size() + 10);
            for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{17}, std::size_t{1000}}) {
                SCOPED_TRACE(piece);
                RangeReader source{entry.stored.data(), entry.stored.size() - WinZipAes::kAuthCodeSize};
                WinZipAes aes;
                RecordingLog log;
                bool bad = true;
                ASSERT_TRUE(decryptInit(aes, "helloworld", entry.keyBits, source, log, bad));
                EXPECT_FALSE(bad);
                EXPECT_EQ(source.pos, saltLen + 2);
                std::vector<std::uint8_t> data(entry.stored.begin() + static_cast<std::ptrdiff_t>(source.pos),
                                               entry.stored.end() - WinZipAes::kAuthCodeSize);
                for (std::size_t done = 0; done < data.size(); done += piece) {
                    ASSERT_TRUE(aes.decode(data.data() + done, std::min(piece, data.size() - done)));
                }
                EXPECT_EQ(std::string(data.begin(), data.end()), kFixtureText);
                EXPECT_TRUE(aes.checkAuthCode(&entry.stored[entry.stored.size() - 10], log));
                EXPECT_TRUE(log.errors().empty());
            }
        }
    });
}

TEST(WinZipAes, WrongPasswordFailsTheVerifier) {
    OD_NEED_SHARED_FIXTURES();
    const auto entries = fixtureEntries();
    ASSERT_FALSE(entries.empty());
    for (const char* password : {"", "helloWorld", "helloworld ", "hello"}) {
        SCOPED_TRACE(password);
        RangeReader source{entries[2].stored.data(), entries[2].stored.size()};
        WinZipAes aes;
        RecordingLog log;
        bool bad = false;
        EXPECT_FALSE(decryptInit(aes, password, entries[2].keyBits, source, log, bad));
        EXPECT_TRUE(bad);
        EXPECT_EQ(log.errors(), std::vector<std::string>{"Invalid password for WinZip AES decryption;"});
        std::uint8_t byte = 0;
        EXPECT_FALSE(aes.decode(&byte, 1)) << "a refused decryptor must not decode";
    }
}

// Altered ciphertext still decodes (into other bytes) but the code differs;
// so does an altered code.
TEST(WinZipAes, AlteredDataOrCodeFailsTheAuthentication) {
    OD_NEED_SHARED_FIXTURES();
    const auto entries = fixtureEntries();
    ASSERT_FALSE(entries.empty());
    struct Case {
        const char* label;
        std::size_t offsetFromEnd;  // byte to flip, counted from the end of the stored data
    };
    const Case cases[] = {{"last ciphertext byte", 11}, {"first ciphertext byte", 10 + 26}, {"code byte", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> stored = entries[0].stored;
        stored[stored.size() - c.offsetFromEnd] ^= 0x01;
        RangeReader source{stored.data(), stored.size()};
        WinZipAes aes;
        RecordingLog log;
        bool bad = false;
        ASSERT_TRUE(decryptInit(aes, "helloworld", entries[0].keyBits, source, log, bad));
        std::vector<std::uint8_t> data(stored.begin() + static_cast<std::ptrdiff_t>(source.pos), stored.end() - 10);
        ASSERT_TRUE(aes.decode(data.data(), data.size()));
        EXPECT_FALSE(aes.checkAuthCode(&stored[stored.size() - 10], log));
        EXPECT_EQ(log.errors(), std::vector<std::string>{"WZ AES authentication code mismatch."});
        std::uint8_t byte = 0;
        EXPECT_FALSE(aes.decode(&byte, 1)) << "no decoding after the code was taken";
    }
}

TEST(WinZipAes, ShortDataFailsWithItsMessage) {
    OD_NEED_SHARED_FIXTURES();
    const auto entries = fixtureEntries();
    ASSERT_FALSE(entries.empty());
    const auto& entry = entries[1];  // 192 bits: a 12-byte salt
    struct Case {
        const char* label;
        std::size_t available;
        const char* message;
    };
    const Case cases[] = {
        {"no data", 0, "Failed to read salt value for AES decryption"},
        {"salt cut short", 11, "Failed to read salt value for AES decryption"},
        {"salt only", 12, "Failed to read pwd verification for AES decryption"},
        {"one verifier byte", 13, "Failed to read pwd verification for AES decryption"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RangeReader source{entry.stored.data(), c.available};
        WinZipAes aes;
        RecordingLog log;
        bool bad = true;
        EXPECT_FALSE(decryptInit(aes, "helloworld", entry.keyBits, source, log, bad));
        EXPECT_FALSE(bad);
        EXPECT_EQ(log.errors(), std::vector<std::string>{c.message});
        EXPECT_FALSE(aes.isKeyed());
    }
}

// Up to 128 password bytes are accepted; 129 fail the set-up, and the reason
// shows only in a verbose log.
TEST(WinZipAes, PasswordLengthLimit) {
    OD_NEED_SHARED_FIXTURES();
    const auto entries = fixtureEntries();
    ASSERT_FALSE(entries.empty());
    struct Case {
        std::size_t length;
        bool verbose;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {128, false, {"Invalid password for WinZip AES decryption;"}},
        {129, false, {"WinZip AES decrypt initialization failed"}},
        {129, true, {"Password too long", "WinZip AES decrypt initialization failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.verbose ? " verbose" : ""));
        RangeReader source{entries[0].stored.data(), entries[0].stored.size()};
        WinZipAes aes;
        RecordingLog log(c.verbose);
        bool bad = false;
        EXPECT_FALSE(decryptInit(aes, std::string(c.length, 'p'), entries[0].keyBits, source, log, bad));
        EXPECT_EQ(log.errors(), c.errors);
        EXPECT_EQ(bad, c.length <= WinZipAes::kMaxPasswordLen);
    }
}

TEST(WinZipAes, ModeAndSaltFollowTheKeyLength) {
    struct Case {
        unsigned keyBits;
        int mode;
        std::size_t salt;
        std::size_t key;
    };
    const Case cases[] = {{128, 1, 8, 16}, {192, 2, 12, 24}, {256, 3, 16, 32}, {0, 1, 8, 16}, {512, 1, 8, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyBits);
        const int mode = WinZipAes::modeForKeyLength(c.keyBits);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(WinZipAes::saltSize(mode), c.salt);
        EXPECT_EQ(WinZipAes::keySize(mode), c.key);
    }
    // The verbose log names them, inside the function's own context.
    OD_NEED_SHARED_FIXTURES();
    const auto entries = fixtureEntries();
    ASSERT_GE(entries.size(), 2u);
    RangeReader source{entries[1].stored.data(), entries[1].stored.size()};
    WinZipAes aes;
    RecordingLog log(true);
    bool bad = false;
    ASSERT_TRUE(decryptInit(aes, "helloworld", 192, source, log, bad));
    const std::vector<std::string> start(log.lines.begin(), log.lines.begin() + 3);
    EXPECT_EQ(start, (std::vector<std::string>{"enter: wzDecryptInit", "mode = 2", "saltSize = 12"}));
    EXPECT_TRUE(log.has("enter: fcrypt_init"));
    EXPECT_TRUE(log.has("aesVerificationBytes = " + [&] {
        std::string hex = toHex(&entries[1].stored[12], 2);
        for (auto& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return hex;
    }()));
}

TEST(WinZipAes, FcryptInitRefusesOtherModes) {
    const std::uint8_t salt[16] = {};
    for (int mode : {0, 4, -1}) {
        SCOPED_TRACE(mode);
        WinZipAes aes;
        RecordingLog log(true);
        std::uint8_t verifier[2];
        EXPECT_FALSE(fcrypt_init(mode, reinterpret_cast<const std::uint8_t*>("pw"), 2, salt, verifier, aes, log));
        EXPECT_EQ(log.errors(), std::vector<std::string>{"Bad mode"});
        EXPECT_FALSE(aes.isKeyed());
    }
}

// Independent of the stream code: the key stream is AES of counter blocks 1,
// 2, ... as little-endian numbers, the code is HMAC-SHA1 of the ciphertext
// with the second derived key, the verifier the two bytes after both keys.
TEST(WinZipAes, KeyLayoutCounterAndCodeFromTheDerivedBytes) {
    const std::string password = "correct horse";
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    forEachEngine([&] {
        for (int mode = 1; mode <= 3; ++mode) {
            SCOPED_TRACE(mode);
            const std::size_t keyLen = WinZipAes::keySize(mode);
            std::vector<std::uint8_t> derived(2 * keyLen + 2);
            ASSERT_TRUE(od::pbkdf2HmacSha1(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(),
                                           salt, WinZipAes::saltSize(mode), 1000, derived.data(), derived.size()));
            WinZipAes aes;
            LogNull log;
            std::uint8_t verifier[2];
            ASSERT_TRUE(fcrypt_init(mode, reinterpret_cast<const std::uint8_t*>(password.data()), password.size(),
                                    salt, verifier, aes, log));
            EXPECT_EQ(toHex(verifier, 2), toHex(&derived[2 * keyLen], 2));

            std::vector<std::uint8_t> zeros(40, 0);  // cipher of zeros is the key stream
            ASSERT_TRUE(aes.decode(zeros.data(), zeros.size()));
            _twCryptAes2 block;
            block.setEncryptKey(derived.data(), keyLen);
            std::vector<std::uint8_t> expected;
            for (std::uint8_t n = 1; n <= 3; ++n) {
                std::uint8_t counter[16] = {n};
                block.encryptBlock(counter, counter);
                expected.insert(expected.end(), counter, counter + 16);
            }
            expected.resize(40);
            EXPECT_EQ(toHex(zeros), toHex(expected));

            std::uint8_t mac[20];
            const std::vector<std::uint8_t> cipherOfZeros(40, 0);
            ZipAesHmac_Context::compute(&derived[keyLen], keyLen, cipherOfZeros.data(), cipherOfZeros.size(), mac);
            std::uint8_t code[10];
            aes.authCode(code);
            EXPECT_EQ(toHex(code, 10), toHex(mac, 10));
        }
    });
}

// Encoding in pieces of one size and decoding in pieces of another gives the
// data back and the same code on both sides.
TEST(WinZipAes, EncodeThenDecodeRoundTrips) {
    std::mt19937 random(5);
    std::vector<std::uint8_t> plain(70000);
    for (auto& b : plain) b = static_cast<std::uint8_t>(random());
    const auto password = bytesOf("p\xC3\xA5ssw\xC3\xB8rd");
    const std::uint8_t salt[16] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                   0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};
    struct Case {
        int mode;
        std::size_t writePiece;
        std::size_t readPiece;
    };
    const Case cases[] = {{1, 70000, 1}, {2, 15, 8193}, {3, 1, 4096}, {3, 9000, 31}};
    forEachEngine([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.writePiece << "/" << c.readPiece);
            LogNull log;
            WinZipAes writer;
            WinZipAes reader;
            std::uint8_t v1[2], v2[2];
            ASSERT_TRUE(fcrypt_init(c.mode, password.data(), password.size(), salt, v1, writer, log));
            ASSERT_TRUE(fcrypt_init(c.mode, password.data(), password.size(), salt, v2, reader, log));
            std::vector<std::uint8_t> data = plain;
            for (std::size_t done = 0; done < data.size(); done += c.writePiece) {
                ASSERT_TRUE(writer.encode(data.data() + done, std::min(c.writePiece, data.size() - done)));
            }
            EXPECT_NE(data, plain);
            for (std::size_t done = 0; done < data.size(); done += c.readPiece) {
                ASSERT_TRUE(reader.decode(data.data() + done, std::min(c.readPiece, data.size() - done)));
            }
            EXPECT_EQ(data, plain);
            std::uint8_t code[10];
            writer.authCode(code);
            EXPECT_TRUE(reader.checkAuthCode(code, log));
        }
    });
}

TEST(WinZipAes, NothingIsDecodedBeforeTheKeysAreSet) {
    WinZipAes aes;
    std::uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(aes.decode(data, sizeof data));
    EXPECT_FALSE(aes.encode(data, sizeof data));
    EXPECT_EQ(data[0], 1);
    RecordingLog log;
    const std::uint8_t code[10] = {};
    EXPECT_FALSE(aes.checkAuthCode(code, log));
}

}  // namespace
