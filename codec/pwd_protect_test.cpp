#include "codec/pwd_protect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "codec/crypto_test_support.h"

namespace {

using od::test::bytesOf;
using od::test::RecordingLog;
using od::test::toHex;
using od::test::walkZip;

const std::string kSealedText = "Sealed with the old PKWARE cipher.\n";

// sealed.txt (the text above, dated 2021-03-04 05:06:08) stored with password
// "secret" by Info-ZIP zip 3.0: `zip -X -0 -P secret plain.zip sealed.txt`.
// It always writes a data descriptor (flag bit 3) for encrypted entries, so
// the check byte is the high byte of the DOS time, 0x28.
const std::vector<std::uint8_t> kInfoZipArchive = {
    0x50, 0x4B, 0x03, 0x04, 0x0A, 0x00, 0x09, 0x00, 0x00, 0x00, 0xC4, 0x28, 0x64, 0x52, 0x27, 0x24,
    0xC3, 0x0D, 0x2F, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x73, 0x65,
    0x61, 0x6C, 0x65, 0x64, 0x2E, 0x74, 0x78, 0x74, 0xCA, 0xCB, 0x42, 0x36, 0x88, 0xF0, 0x6E, 0x6D,
    0xBE, 0xBE, 0x85, 0x04, 0x61, 0xF5, 0x22, 0xEB, 0xF2, 0x76, 0x30, 0x09, 0x4F, 0x35, 0x84, 0x94,
    0xAE, 0x5F, 0x70, 0xA0, 0xE8, 0x59, 0x13, 0x2B, 0x6B, 0xE7, 0xFE, 0xDF, 0x6F, 0xD7, 0xEC, 0xB7,
    0xCE, 0xEC, 0xB4, 0xE1, 0x69, 0x17, 0xB3, 0x50, 0x4B, 0x07, 0x08, 0x27, 0x24, 0xC3, 0x0D, 0x2F,
    0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x50, 0x4B, 0x01, 0x02, 0x1E, 0x03, 0x0A, 0x00, 0x09,
    0x00, 0x00, 0x00, 0xC4, 0x28, 0x64, 0x52, 0x27, 0x24, 0xC3, 0x0D, 0x2F, 0x00, 0x00, 0x00, 0x23,
    0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA4,
    0x81, 0x00, 0x00, 0x00, 0x00, 0x73, 0x65, 0x61, 0x6C, 0x65, 0x64, 0x2E, 0x74, 0x78, 0x74, 0x50,
    0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x38, 0x00, 0x00, 0x00, 0x67,
    0x00, 0x00, 0x00, 0x00, 0x00,
};

// The same file by p7zip 16.02: `7z a -tzip -mx=0 -mem=ZipCrypto -psecret z7.zip sealed.txt`.
// No data descriptor, so the check byte is the high byte of the CRC-32, 0x0D.
const std::vector<std::uint8_t> kSevenZipArchive = {
    0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC4, 0x28, 0x64, 0x52, 0x27, 0x24,
    0xC3, 0x0D, 0x2F, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x73, 0x65,
    0x61, 0x6C, 0x65, 0x64, 0x2E, 0x74, 0x78, 0x74, 0x97, 0x91, 0xA3, 0xA8, 0x8F, 0x52, 0x6F, 0x86,
    0x20, 0x07, 0x52, 0xA0, 0xF4, 0x4B, 0x5E, 0x8D, 0x39, 0x80, 0xE0, 0x74, 0x13, 0xA0, 0x3A, 0x86,
    0xA0, 0xBE, 0x0F, 0x11, 0x99, 0x95, 0x8C, 0x3B, 0x59, 0x58, 0xE3, 0x53, 0x46, 0xB2, 0x6B, 0xCF,
    0x94, 0xC4, 0x5B, 0x2B, 0xA0, 0xC3, 0xF4, 0x50, 0x4B, 0x01, 0x02, 0x3F, 0x03, 0x14, 0x00, 0x01,
    0x00, 0x00, 0x00, 0xC4, 0x28, 0x64, 0x52, 0x27, 0x24, 0xC3, 0x0D, 0x2F, 0x00, 0x00, 0x00, 0x23,
    0x00, 0x00, 0x00, 0x0A, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x80, 0xA4,
    0x81, 0x00, 0x00, 0x00, 0x00, 0x73, 0x65, 0x61, 0x6C, 0x65, 0x64, 0x2E, 0x74, 0x78, 0x74, 0x0A,
    0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x60, 0x00, 0x16, 0xB4,
    0x10, 0xD7, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x5C,
    0x00, 0x00, 0x00, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00,
};

struct SealedEntry {
    PwdProtHeader header;
    std::vector<std::uint8_t> data;  // the stored bytes after the encryption header
};

SealedEntry sealedEntry(const std::vector<std::uint8_t>& archive) {
    const auto entries = walkZip(archive);
    EXPECT_EQ(entries.size(), 1u);
    if (entries.size() != 1 || entries[0].compressedSize < PwdProtect::kHeaderSize) return {};
    const auto& e = entries[0];
    SealedEntry sealed;
    sealed.header.isDataDescriptor = (e.flags & 0x0008) != 0;
    sealed.header.crc32 = e.crc32;
    sealed.header.lastModTime = e.dosTime;
    const auto start = archive.begin() + static_cast<std::ptrdiff_t>(e.dataPos);
    std::copy(start, start + PwdProtect::kHeaderSize, sealed.header.stored.begin());
    sealed.data.assign(start + PwdProtect::kHeaderSize, start + e.compressedSize);
    return sealed;
}

bool check(PwdProtect& decryptor, const std::string& password, const PwdProtHeader& header,
           bool& badPassword, LogBase& log) {
    return checkPwdProtPassword(decryptor, reinterpret_cast<const std::uint8_t*>(password.data()),
                                password.size(), header, badPassword, log);
}

struct ArchiveCase {
    const char* label;
    const std::vector<std::uint8_t>* archive;
    bool dataDescriptor;
};

const ArchiveCase kArchives[] = {
    {"Info-ZIP, data descriptor", &kInfoZipArchive, true},
    {"7-Zip, no data descriptor", &kSevenZipArchive, false},
};

TEST(PwdProtect, DecryptsEntriesMadeByRealTools) {
    for (const auto& c : kArchives) {
        SCOPED_TRACE(c.label);
        SealedEntry sealed = sealedEntry(*c.archive);
        ASSERT_EQ(sealed.header.isDataDescriptor, c.dataDescriptor);
        for (std::size_t piece : {std::size_t{1}, std::size_t{5}, sealed.data.size()}) {
            PwdProtect decryptor;
            RecordingLog log;
            bool bad = true;
            ASSERT_TRUE(check(decryptor, "secret", sealed.header, bad, log));
            EXPECT_FALSE(bad);
            std::vector<std::uint8_t> data = sealed.data;
            for (std::size_t done = 0; done < data.size(); done += piece) {
                EXPECT_TRUE(decryptor.decode(data.data() + done, std::min(piece, data.size() - done)));
            }
            EXPECT_EQ(std::string(data.begin(), data.end()), kSealedText) << "pieces of " << piece;
            EXPECT_TRUE(log.errors().empty());
        }
    }
}

TEST(PwdProtect, WrongPasswordsFailTheCheck) {
    for (const auto& c : kArchives) {
        SCOPED_TRACE(c.label);
        const SealedEntry sealed = sealedEntry(*c.archive);
        for (const char* password : {"", "Secret", "secret ", "secre", "secrets"}) {
            SCOPED_TRACE(password);
            PwdProtect decryptor;
            RecordingLog log;
            bool bad = false;
            EXPECT_FALSE(check(decryptor, password, sealed.header, bad, log));
            EXPECT_TRUE(bad);
        }
    }
}

// With flag bit 3 the check byte is the DOS time's high byte: the same header
// checked against the CRC-32's high byte fails even with the right password.
TEST(PwdProtect, DataDescriptorEntriesAreCheckedAgainstTheTime) {
    SealedEntry sealed = sealedEntry(kInfoZipArchive);
    ASSERT_NE(sealed.header.lastModTime >> 8, sealed.header.crc32 >> 24);
    sealed.header.isDataDescriptor = false;
    PwdProtect decryptor;
    RecordingLog log;
    bool bad = false;
    EXPECT_FALSE(check(decryptor, "secret", sealed.header, bad, log));
    EXPECT_TRUE(bad);
}

// Only 8 bits are compared: about one wrong password in 256 passes and the
// data is then deciphered into garbage, which only later checks can notice.
TEST(PwdProtect, SomeWrongPasswordsPassTheEightBitCheck) {
    const SealedEntry sealed = sealedEntry(kSevenZipArchive);
    int passed = 0;
    for (int i = 0; i < 5000 && passed == 0; ++i) {
        const std::string guess = "guess" + std::to_string(i);
        PwdProtect decryptor;
        LogNull log;
        bool bad = false;
        if (!check(decryptor, guess, sealed.header, bad, log)) continue;
        ++passed;
        std::vector<std::uint8_t> data = sealed.data;
        decryptor.decode(data.data(), data.size());
        EXPECT_NE(std::string(data.begin(), data.end()), kSealedText) << guess;
    }
    EXPECT_EQ(passed, 1);
}

TEST(PwdProtect, MismatchLogsTheHeaderOnlyWhenVerbose) {
    const SealedEntry sealed = sealedEntry(kSevenZipArchive);
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        PwdProtect decryptor;
        RecordingLog log(verbose);
        bool bad = false;
        EXPECT_FALSE(check(decryptor, "wrong", sealed.header, bad, log));
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.front(), "enter: checkPwdProtPassword");
        EXPECT_EQ(log.lines.back(), "leave");
        EXPECT_EQ(log.has("isDataDescriptor = 0"), verbose);
        EXPECT_EQ(log.has("crc32 = 0xdc32427"), verbose);
        const bool hasData = std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& l) {
            return l.rfind("PwdProtectData = ", 0) == 0 && l.size() == 17 + 24;
        });
        EXPECT_EQ(hasData, verbose);
    }
}

// A writer's view: encode a header ending in the check byte, then the data,
// in pieces of one size; the reader checks and decodes in pieces of another.
TEST(PwdProtect, EncodeThenDecodeRoundTrips) {
    struct Case {
        const char* label;
        std::size_t writePiece;
        std::size_t readPiece;
        bool dataDescriptor;
    };
    const Case cases[] = {
        {"whole, CRC check byte", 100000, 100000, false},
        {"bytes against odd pieces, time check byte", 1, 37, true},
        {"odd pieces against bytes", 333, 1, false},
    };
    std::mt19937 random(3);
    std::vector<std::uint8_t> plain(5000);
    for (auto& b : plain) b = static_cast<std::uint8_t>(random());
    const auto password = bytesOf("p\xC3\xA5ssw\xC3\xB8rd");  // non-ASCII bytes pass through as they are
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PwdProtHeader header;
        header.isDataDescriptor = c.dataDescriptor;
        header.crc32 = 0xA1B2C3D4;
        header.lastModTime = 0x5E6F;
        for (auto& b : header.stored) b = static_cast<std::uint8_t>(random());
        header.stored.back() = c.dataDescriptor ? 0x5E : 0xA1;

        PwdProtect writer;
        writer.initKeys(password.data(), password.size());
        writer.encode(header.stored.data(), header.stored.size());
        std::vector<std::uint8_t> data = plain;
        for (std::size_t done = 0; done < data.size(); done += c.writePiece) {
            writer.encode(data.data() + done, std::min(c.writePiece, data.size() - done));
        }
        EXPECT_NE(data, plain);

        PwdProtect reader;
        LogNull log;
        bool bad = true;
        ASSERT_TRUE(checkPwdProtPassword(reader, password.data(), password.size(), header, bad, log));
        for (std::size_t done = 0; done < data.size(); done += c.readPiece) {
            reader.decode(data.data() + done, std::min(c.readPiece, data.size() - done));
        }
        EXPECT_EQ(data, plain);
    }
}

}  // namespace
