// Encrypted entries through the public objects: archives made by 7z and
// Info-ZIP with each cipher, wrong passwords, damaged ciphertext and codes,
// and the CRC-32 rule of the two WinZip AES versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/extract_test_support.h"
#include "base/tw_logger.h"
#include "codec/inflate_test_support.h"
#include "codec/winzip_aes.h"
#include "codec/pwd_protect.h"
#include "codec/zip_crc.h"
#include "zip/test_zip_builder.h"
#include "zip/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using od::test::Bytes;
using od::test::contains;
using od::test::u8;

constexpr const char* kPassword = "Tarn-pw 9";  // the fixtures' password

std::function<void(TwZip&)> withPassword(const std::string& password, const char* charset = nullptr) {
    return [password, charset](TwZip& zip) {
        zip.SetPassword(password.c_str());
        if (charset) zip.SetPwdCharset(charset);
    };
}

class EncryptedExtraction : public od::test::ScratchTest {
protected:
    EncryptedExtraction() : ScratchTest("encrypted") {}
    Bytes fixture(const std::string& name) { return od::test::readFileBytes(od::test::testDataPath(name)); }
};

const char* const kRealToolArchives[] = {
    "encrypted/7z-aes128-deflate.zip",    "encrypted/7z-aes128-copy.zip",    "encrypted/7z-aes192-deflate.zip",
    "encrypted/7z-aes192-copy.zip",       "encrypted/7z-aes256-deflate.zip", "encrypted/7z-aes256-copy.zip",
    "encrypted/7z-zipcrypto-deflate.zip", "encrypted/7z-zipcrypto-copy.zip", "encrypted/infozip.zip",
    "encrypted/infozip-stored.zip",
};

TEST_F(EncryptedExtraction, RealToolArchivesRoundTripByteForByte) {
    for (const char* archive : kRealToolArchives) {
        SCOPED_TRACE(archive);
        const std::string dest = scratch.file(fs::path(archive).stem().string());
        od::test::expectAllOk(od::test::extractAll(od::test::testDataPath(archive), dest, withPassword(kPassword)));
        od::test::expectSameFiles(od::test::testDataPath("trees/encrypted"), dest);
        od::test::expectAllOk(od::test::forEachEntry(
            od::test::testDataPath(archive), [](TwZipEntry& e) { return e.Test(); }, withPassword(kPassword)));
    }
}

TEST_F(EncryptedExtraction, StreamedEntryWithDataDescriptor) {
    // Info-ZIP reading stdin names the entry "-" and checks the password
    // against the DOS time.
    od::test::expectAllOk(od::test::extractAll(od::test::testDataPath("encrypted/infozip-stream.zip"), target(),
                                               withPassword(kPassword)));
    EXPECT_EQ(od::test::readFileBytes(target() + "/-"),
              od::test::readFileBytes(od::test::testDataPath("trees/encrypted/words.txt")));
}

TEST_F(EncryptedExtraction, PasswordBytesFollowThePasswordCharset) {
    // The archive's password is the Latin-1 byte E9 for the last letter.
    const std::string archive = od::test::testDataPath("encrypted/infozip-latin1.zip");
    od::test::expectAllOk(od::test::extractAll(archive, target(), withPassword("caf\xC3\xA9", "iso-8859-1")));
    EXPECT_EQ(od::test::readFileBytes(target() + "/words.txt"),
              od::test::readFileBytes(od::test::testDataPath("trees/encrypted/words.txt")));
}

TEST_F(EncryptedExtraction, LegacyAe2FixtureExtracts) {
    OD_NEED_SHARED_FIXTURES();
    const std::string archive = od::test::sharedFixturePath("legacy/aes-password-helloworld.zip");
    const auto results = od::test::extractAll(archive, target(), withPassword("helloworld"));
    ASSERT_EQ(results.size(), 4u);
    od::test::expectAllOk(results);
    const Bytes first = od::test::readFileBytes(target() + "/secret_data_128");
    EXPECT_EQ(first.size(), 26u);
    for (const char* name : {"secret_data_192", "secret_data_256", "secret_data_256_uncompressed"}) {
        EXPECT_EQ(od::test::readFileBytes(target() + "/" + name), first) << name;
    }
}

TEST_F(EncryptedExtraction, WrongPasswordsFailAndLeaveNothing) {
    struct Case {
        const char* archive;
        std::string password;
        const char* message;  // null: either the check or the deciphered data fails
    } cases[] = {
        {"encrypted/7z-aes256-deflate.zip", "wrong", "Invalid password for WinZip AES decryption;"},
        {"encrypted/7z-aes128-copy.zip", "", "Invalid password for WinZip AES decryption;"},
        {"encrypted/7z-aes192-copy.zip", std::string(129, 'p'), "WinZip AES decrypt initialization failed"},
        {"encrypted/7z-zipcrypto-deflate.zip", "wrong", nullptr},
        {"encrypted/7z-zipcrypto-copy.zip", "", nullptr},
        {"encrypted/infozip.zip", std::string(129, 'p'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " with " + std::to_string(c.password.size()) + " bytes");
        fs::remove_all(u8(target()));
        for (const auto& r : od::test::extractAll(od::test::testDataPath(c.archive), target(), withPassword(c.password))) {
            if (r.name == "empty.txt") continue;  // nothing stored, nothing to decipher
            EXPECT_FALSE(r.ok) << r.name;
            if (c.message) {
                EXPECT_TRUE(contains(r.log, c.message)) << r.log;
            } else {
                EXPECT_TRUE(contains(r.log, "Password for password-protected entry is invalid.") ||
                            contains(r.log, "the password may be wrong"))
                    << r.log;
            }
        }
        EXPECT_FALSE(fs::exists(u8(target() + "/words.txt")));
        EXPECT_FALSE(fs::exists(u8(target() + "/random.bin")));
    }
}

TEST_F(EncryptedExtraction, PasswordOf128BytesIsAccepted) {
    // The limit is on the set-up, not on the verifier: 128 bytes reach the
    // verifier comparison, 129 do not.
    const auto results = od::test::extractAll(od::test::testDataPath("encrypted/7z-aes256-copy.zip"), target(),
                                              withPassword(std::string(128, 'p')));
    for (const auto& r : results) {
        if (r.name == "empty.txt") continue;
        EXPECT_TRUE(contains(r.log, "Invalid password for WinZip AES decryption;")) << r.log;
    }
}

// A wrong password whose 12th deciphered header byte happens to match (about
// one in 256): searched at test time, since 7z draws the header bytes at
// random for every archive it makes.
std::string passwordPassingTheCheck(const Bytes& archive, const std::string& entryName) {
    auto a = od::test::openBytes(archive);
    for (std::uint32_t i = 0; i < a->count(); ++i) {
        if (a->name(i) != entryName) continue;
        ZipEntryMapped* e = a->entry(i);
        EXPECT_TRUE(e->ensureLocalLoaded(a->log));
        const ZipEntryInfo& info = *e->info();
        PwdProtHeader header;
        std::copy_n(a->image()->getBytes(info.fileDataPos, PwdProtect::kHeaderSize, a->log), PwdProtect::kHeaderSize,
                    header.stored.begin());
        header.isDataDescriptor = (info.bitFlags & 8) != 0;
        header.crc32 = info.crc32;
        header.lastModTime = info.lastModTime;
        for (int n = 0; n < 100000; ++n) {
            const std::string candidate = "wrong" + std::to_string(n);
            PwdProtect decryptor;
            bool bad = false;
            if (checkPwdProtPassword(decryptor, reinterpret_cast<const std::uint8_t*>(candidate.data()),
                                     candidate.size(), header, bad, a->log)) {
                return candidate;
            }
        }
    }
    ADD_FAILURE() << "no passing password for " << entryName;
    return {};
}

TEST_F(EncryptedExtraction, WrongPasswordPassingTheCheckFailsOnTheData) {
    for (const char* archive : {"encrypted/7z-zipcrypto-deflate.zip", "encrypted/7z-zipcrypto-copy.zip",
                                "encrypted/infozip.zip"}) {
        for (const char* entry : {"words.txt", "random.bin"}) {
            SCOPED_TRACE(std::string(archive) + " " + entry);
            const std::string password = passwordPassingTheCheck(fixture(archive), entry);
            fs::remove_all(u8(target()));
            for (const auto& r : od::test::extractAll(od::test::testDataPath(archive), target(),
                                                      withPassword(password))) {
                if (r.name != entry) continue;
                EXPECT_FALSE(r.ok);
                EXPECT_TRUE(contains(r.log, "The deciphered data is not valid: the password may be wrong.")) << r.log;
            }
            EXPECT_FALSE(fs::exists(u8(target() + "/" + entry)));
        }
    }
}

// An AES entry of a 7z archive: where its data (salt, verifier, ciphertext,
// code) starts and how long it is, read from its local header.
struct AesData {
    std::size_t start = 0;
    std::size_t length = 0;
};

AesData entryData(const Bytes& archive, const std::string& name = "random.bin") {
    auto u16 = [&](std::size_t p) { return static_cast<std::size_t>(archive[p] | archive[p + 1] << 8); };
    for (std::size_t at = 0; at + 30 + name.size() <= archive.size(); ++at) {
        if (archive[at] != 0x50 || archive[at + 1] != 0x4B || archive[at + 2] != 3 || archive[at + 3] != 4) continue;
        const std::size_t nameLen = u16(at + 26);
        if (nameLen == name.size() && std::equal(name.begin(), name.end(), archive.begin() + at + 30)) {
            return {at + 30 + nameLen + u16(at + 28), u16(at + 18) | u16(at + 20) << 16};
        }
    }
    ADD_FAILURE() << name << " not found";
    return {};
}

TEST_F(EncryptedExtraction, AlteredCiphertextOrCodeFailsTheAuthentication) {
    const Bytes original = fixture("encrypted/7z-aes256-copy.zip");
    const AesData data = entryData(original);
    ASSERT_GT(data.length, 1000u);
    struct Case {
        const char* label;
        std::size_t offset;  // from the start of the entry's data
    } cases[] = {
        {"first ciphertext byte", 18},  // behind the 16-byte salt and the verifier
        {"middle of the ciphertext", data.length / 2},
        {"last ciphertext byte", data.length - 11},
        {"first code byte", data.length - 10},
        {"last code byte", data.length - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes altered = original;
        altered[data.start + c.offset] ^= 0x01;
        fs::remove_all(u8(target()));
        for (const auto& r : od::test::extractAll(write("altered.zip", altered), target(), withPassword(kPassword))) {
            if (r.name != "random.bin") {
                EXPECT_TRUE(r.ok) << r.name;
                continue;
            }
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(contains(r.log, "WZ AES authentication code mismatch.")) << r.log;
        }
        EXPECT_FALSE(fs::exists(u8(target() + "/random.bin")));
        EXPECT_TRUE(fs::exists(u8(target() + "/words.txt")));
    }

    // Deflated, the altered first block header fails the decoder first; the
    // authentication code still says what happened.
    Bytes deflated = fixture("encrypted/7z-aes256-deflate.zip");
    deflated[entryData(deflated, "words.txt").start + 18] ^= 0x06;
    fs::remove_all(u8(target()));
    for (const auto& r : od::test::extractAll(write("altered.zip", deflated), target(), withPassword(kPassword))) {
        if (r.name != "words.txt") continue;
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(contains(r.log, "WZ AES authentication code mismatch.")) << r.log;
    }
    EXPECT_FALSE(fs::exists(u8(target() + "/words.txt")));
}

// One AES-256 entry (stored inside) built around the given data bytes:
// salt, verifier, ciphertext and code.
od::test::TestEntry aesEntry(const std::string& data, std::uint16_t version = 2, std::uint32_t crc = 0) {
    constexpr std::size_t kOverhead = 16 + 2 + 10;
    od::test::TestEntry e;
    e.name = "random.bin";
    e.flags = 1;
    e.method = 99;
    e.data = data;
    e.uncompressedSize32 = static_cast<std::uint32_t>(data.size() > kOverhead ? data.size() - kOverhead : 0);
    e.crc = crc;
    e.extra = od::test::aesExtra(3, 0, version);
    e.localExtra = e.extra;
    return e;
}

// An AE-2 entry written here: a stored DEFLATE block of plain, then trailing
// bytes that the stream does not use, enciphered and authenticated as a
// whole.
std::string aesDeflatedWithTrailer(const std::string& plain, const std::string& trailer) {
    od::test::BitWriter w;
    w.bits(1, 1).bits(0, 2);  // final block, stored
    Bytes block;
    od::test::putLe(block, plain.size(), 2);
    od::test::putLe(block, ~plain.size() & 0xFFFF, 2);
    od::test::putBytes(block, plain);
    w.raw(block);
    Bytes payload = w.finish();
    od::test::putBytes(payload, trailer);

    const std::string salt(16, 'S');
    std::uint8_t verifier[2] = {};
    WinZipAes aes;
    _twLogger log;
    EXPECT_TRUE(fcrypt_init(3, reinterpret_cast<const std::uint8_t*>(kPassword), std::strlen(kPassword),
                            reinterpret_cast<const std::uint8_t*>(salt.data()), verifier, aes, log));
    EXPECT_TRUE(aes.encode(payload.data(), payload.size()));
    std::uint8_t code[WinZipAes::kAuthCodeSize];
    aes.authCode(code);
    return salt + std::string(verifier, verifier + 2) + std::string(payload.begin(), payload.end()) +
           std::string(code, code + sizeof code);
}

TEST_F(EncryptedExtraction, BytesAfterTheDeflateStreamAreAuthenticatedOnce) {
    const std::string plain = "the entry's text, deflated as a stored block";
    od::test::TestEntry e = aesEntry(aesDeflatedWithTrailer(plain, std::string(20, 'T')));
    e.extra = e.localExtra = od::test::aesExtra(3, 8, 2);
    e.uncompressedSize32 = static_cast<std::uint32_t>(plain.size());
    const auto results =
        od::test::extractAll(write("trailer.zip", od::test::TestZipBuilder().add(e).build()), target(),
                             withPassword(kPassword));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok) << results[0].log;
    const Bytes out = od::test::readFileBytes(target() + "/random.bin");
    EXPECT_EQ(std::string(out.begin(), out.end()), plain);
}

TEST_F(EncryptedExtraction, ShortAesDataAndMissingCodeFail) {
    const Bytes original = fixture("encrypted/7z-aes256-copy.zip");
    const AesData data = entryData(original);
    const std::string stored(original.begin() + static_cast<std::ptrdiff_t>(data.start),
                             original.begin() + static_cast<std::ptrdiff_t>(data.start + data.length));

    // The code would lie beyond the end of the archive: the sizes claim more
    // than there is, so that the ciphertext runs up to the last byte.
    od::test::TestEntry cut = aesEntry(stored);
    const std::size_t untilEnd = od::test::TestZipBuilder().add(cut).build().size() - (30 + 10 + cut.localExtra.size());
    cut.compressedSize32 = static_cast<std::uint32_t>(untilEnd + 10);
    struct Case {
        const char* label;
        od::test::TestEntry entry;
        const char* message;
    } cases[] = {
        {"code beyond the end", cut, "Entry data runs past the end of the archive."},
        {"nine bytes", aesEntry(stored.substr(0, 9)), "Compressed data size too small for WZ AES."},
        {"salt cut short", aesEntry(stored.substr(0, 10 + 8)), "Failed to read salt value for AES decryption"},
        {"verifier missing", aesEntry(stored.substr(0, 10 + 16)), "Failed to read pwd verification for AES decryption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes built = od::test::TestZipBuilder().add(c.entry).build();
        const auto results = od::test::extractAll(write("short.zip", built), target(), withPassword(kPassword));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_TRUE(contains(results[0].log, c.message)) << results[0].log;
        EXPECT_FALSE(fs::exists(u8(target() + "/random.bin")));
    }

    od::test::TestEntry traditional;
    traditional.name = "t.bin";
    traditional.flags = 1;
    traditional.data = std::string(11, 'x');
    const auto results = od::test::extractAll(write("short.zip", od::test::TestZipBuilder().add(traditional).build()),
                                              target(), withPassword(kPassword));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    // The header check reads 12 bytes of the image: here the 11 data bytes
    // and the next header's first byte.
    EXPECT_TRUE(contains(results[0].log, "Compressed data size too small for password-protected.") ||
                contains(results[0].log, "Password for password-protected entry is invalid."))
        << results[0].log;
}

TEST_F(EncryptedExtraction, CrcIsCheckedForAe1AndNotForAe2) {
    const Bytes original = fixture("encrypted/7z-aes256-copy.zip");
    const AesData data = entryData(original);
    const std::string stored(original.begin() + static_cast<std::ptrdiff_t>(data.start),
                             original.begin() + static_cast<std::ptrdiff_t>(data.start + data.length));
    const Bytes plain = od::test::readFileBytes(od::test::testDataPath("trees/encrypted/random.bin"));
    ZipCRC crc;
    crc.moreData(plain.data(), plain.size());
    const std::uint32_t actual = crc.endStream();
    struct Case {
        const char* label;
        std::uint16_t version;
        std::uint32_t crc;
        bool ok;
    } cases[] = {
        {"AE-1 with its CRC-32", 1, actual, true},
        {"AE-1 with CRC field 0", 1, 0, false},
        {"AE-2 with CRC field 0", 2, 0, true},
        {"AE-2 with a wrong CRC-32", 2, actual ^ 1, true},  // the code is the check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes built = od::test::TestZipBuilder().add(aesEntry(stored, c.version, c.crc)).build();
        fs::remove_all(u8(target()));
        const auto results = od::test::extractAll(write("ae.zip", built), target(), withPassword(kPassword));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.ok) << results[0].log;
        if (c.ok) {
            EXPECT_EQ(od::test::readFileBytes(target() + "/random.bin"), plain);
        } else {
            EXPECT_TRUE(contains(results[0].log, "CRC-32 mismatch")) << results[0].log;
            EXPECT_FALSE(fs::exists(u8(target() + "/random.bin")));
        }
    }
}

}  // namespace
