// Extraction of the bzip2, LZMA, PPMd, implode and shrink entries through the
// public objects: the archives real tools make (plain and with each cipher),
// the shared legacy archives, encrypted implode and shrink entries, and
// damaged or lying entries, which fail and leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/log_base.h"
#include "codec/codec_test_support.h"
#include "archive/extract_test_support.h"
#include "codec/pwd_protect.h"
#include "codec/winzip_aes.h"
#include "zip/test_zip_builder.h"
#include "zip/zip_test_util.h"

namespace od::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "Tarn-pw 9";  // the fixtures' password

class MethodExtraction : public ScratchTest {
protected:
    MethodExtraction() : ScratchTest("methods") {}

    // Extracts every entry into a fresh folder of its own; true when all succeed.
    std::string extractFresh(const std::string& archive, const std::string& folder, const char* password = nullptr) {
        const std::string dest = scratch.file(folder);
        expectAllOk(extractAll(archive, dest, [password](TwZip& zip) {
            if (password) zip.SetPassword(password);
        }));
        return dest;
    }
};

TEST_F(MethodExtraction, RealToolArchivesRoundTripByteForByte) {
    const char* const plain[] = {"7z-bzip2", "7z-lzma", "7z-lzma-noeos", "7z-ppmd", "7z-ppmd-cutoff",
                                 "infozip-bzip2", "python-bzip2", "python-lzma"};
    const char* const encrypted[] = {"7z-bzip2-aes256", "7z-bzip2-zipcrypto", "7z-lzma-aes256",
                                     "7z-lzma-zipcrypto", "7z-ppmd-aes256",   "7z-ppmd-zipcrypto"};
    for (bool withPassword : {false, true}) {
        for (const char* name : withPassword ? std::vector<const char*>(std::begin(encrypted), std::end(encrypted))
                                             : std::vector<const char*>(std::begin(plain), std::end(plain))) {
            SCOPED_TRACE(name);
            const std::string archive = testDataPath(std::string("methods/") + name + ".zip");
            const char* password = withPassword ? kPassword : nullptr;
            expectSameFiles(testDataPath("trees/methods"), extractFresh(archive, name, password));
            expectAllOk(forEachEntry(archive, [](TwZipEntry& e) { return e.Test(); },
                                     [password](TwZip& zip) {
                                         if (password) zip.SetPassword(password);
                                     }));
        }
    }
}

TEST_F(MethodExtraction, LegacyAndPublicArchivesDecode) {
    OD_NEED_SHARED_FIXTURES();
    // Their CRC-32 values vouch for every entry; where two archives hold the
    // same text by different methods, the outputs are compared too.
    for (const char* archive : {"legacy/implode-4k-2trees.zip", "legacy/implode-8k-3trees.zip",
                                "legacy/shrink-two-entries.zip", "legacy/ppmd-small.zip", "public/bzip2-zip.zip",
                                "public/moby-imploded.zip", "public/z2-lzma.zip"}) {
        SCOPED_TRACE(archive);
        extractFresh(sharedFixturePath(archive), fs::path(archive).stem().string());
    }
    const std::string shrunk = extractFresh(sharedFixturePath("legacy/shrink.zip"), "shrunk");
    const std::string imploded = extractFresh(sharedFixturePath("legacy/implode-small.zip"), "imploded");
    EXPECT_EQ(readFileBytes(shrunk + "/FIRST.TXT"), readFileBytes(imploded + "/first.txt"));
    EXPECT_EQ(readFileBytes(shrunk + "/FIRST.TXT").size(), 1092u);
    const std::string deflated = extractFresh(sharedFixturePath("public/lorem-ipsum-deflate64.zip"), "deflate64");
    const std::string lorem = extractFresh(sharedFixturePath("public/lorem-ipsum-implode.zip"), "lorem");
    EXPECT_EQ(readFileBytes(lorem + "/LOREM.TXT"), readFileBytes(deflated + "/lorem-ipsum.txt"));
    EXPECT_EQ(readFileBytes(lorem + "/LOREM.TXT").size(), 144060u);
}

// An entry around a tool-made stream, with its real CRC-32 and sizes.
TestEntry entryFor(const RawStream& s, const Bytes& data, std::uint64_t declaredSize) {
    TestEntry e;
    e.name = "entry.bin";
    e.method = static_cast<std::uint16_t>(s.method);
    e.flags = static_cast<std::uint16_t>(s.flags);
    e.data.assign(data.begin(), data.end());
    e.crc = s.crc;
    e.uncompressedSize32 = static_cast<std::uint32_t>(declaredSize);
    return e;
}

TEST_F(MethodExtraction, DamagedOrLyingEntriesFailAndLeaveNoFile) {
    struct Sample {
        unsigned method;
        const char* stream;
        const char* endedLine;  // the line of a stream cut in half
    } samples[] = {
        {12, "7z-bzip2--words.txt", "Bzip2 data ended before the end of its stream."},
        {14, "7z-lzma--words.txt", "LZMA data ended before the entry's uncompressed size."},
        {98, "7z-ppmd--words.txt", "PPMd data ended before the entry's uncompressed size."},
        {6, "implode-8k-3trees--LICENSE.TXT", "Imploded data ended before the entry's uncompressed size."},
        {1, "shrink-two-entries--TEST1.XML", "Shrunk data ended before the entry's uncompressed size."},
    };
    const std::vector<unsigned> methods = methodsWithStreams({1, 6, 12, 14, 98});
    for (const Sample& sample : samples) {
        if (std::find(methods.begin(), methods.end(), sample.method) == methods.end()) continue;
        const RawStream s = rawStream(sample.stream);
        Bytes half(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(s.bytes.size() / 2));
        Bytes flipped = s.bytes;
        flipped[flipped.size() / 2] ^= 0x10;
        struct Case {
            const char* label;
            TestEntry entry;
            const char* line;  // null: any failure
        } cases[] = {
            {"cut in half", entryFor(s, half, s.size), sample.endedLine},
            {"a bit flipped", entryFor(s, flipped, s.size), nullptr},
            {"declared size too large", entryFor(s, s.bytes, s.size + 100), nullptr},
            {"declared size too small", entryFor(s, s.bytes, s.size - 1), nullptr},
        };
        for (const Case& c : cases) {
            // bzip2 streams end by themselves: their declared size is not the
            // decoder's concern.
            if (s.method == 12 && c.entry.uncompressedSize32 != s.size) continue;
            SCOPED_TRACE(std::string(sample.stream) + ": " + c.label);
            const auto results = extractAll(write("damaged.zip", TestZipBuilder().add(c.entry).build()), target());
            ASSERT_EQ(results.size(), 1u);
            EXPECT_FALSE(results[0].ok);
            if (c.line) {
                EXPECT_TRUE(contains(results[0].log, c.line)) << results[0].log;
            }
            EXPECT_FALSE(fs::exists(u8(target() + "/entry.bin")));
        }
    }
}

// The stream enciphered with the traditional cipher behind its 12-byte
// header, whose last byte is the CRC-32's high byte.
std::string traditionallyEncrypted(const RawStream& s) {
    PwdProtect writer;
    writer.initKeys(reinterpret_cast<const std::uint8_t*>(kPassword), std::strlen(kPassword));
    Bytes data(PwdProtect::kHeaderSize + s.bytes.size(), 0x5C);
    data[PwdProtect::kHeaderSize - 1] = static_cast<std::uint8_t>(s.crc >> 24);
    std::copy(s.bytes.begin(), s.bytes.end(), data.begin() + PwdProtect::kHeaderSize);
    writer.encode(data.data(), data.size());
    return std::string(data.begin(), data.end());
}

// Salt, verifier, the stream enciphered with AES-256 and the code.
std::string aesEncrypted(const RawStream& s) {
    WinZipAes aes;
    LogNull log;
    std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::uint8_t verifier[2];
    EXPECT_TRUE(fcrypt_init(3, reinterpret_cast<const std::uint8_t*>(kPassword), std::strlen(kPassword), salt,
                            verifier, aes, log));
    Bytes data = s.bytes;
    aes.encode(data.data(), data.size());
    std::uint8_t code[WinZipAes::kAuthCodeSize];
    aes.authCode(code);
    std::string out(reinterpret_cast<const char*>(salt), sizeof salt);
    out.append(reinterpret_cast<const char*>(verifier), sizeof verifier);
    out.append(data.begin(), data.end());
    out.append(reinterpret_cast<const char*>(code), sizeof code);
    return out;
}

TEST_F(MethodExtraction, EncryptedImplodeAndShrinkEntriesDecipherAndDecode) {
    OD_NEED_SHARED_FIXTURES();
    for (const char* stream : {"implode-8k-3trees--LICENSE.TXT", "implode-4k-2trees--HEADER.TXT", "shrink--FIRST.TXT"}) {
        const RawStream s = rawStream(stream);
        TestEntry traditional = entryFor(s, {}, s.size);
        traditional.flags = static_cast<std::uint16_t>(s.flags | 1);
        traditional.data = traditionallyEncrypted(s);
        TestEntry aes = entryFor(s, {}, s.size);
        aes.flags = static_cast<std::uint16_t>(s.flags | 1);
        aes.method = 99;
        aes.crc = 0;  // AE-2
        aes.extra = aesExtra(3, static_cast<std::uint16_t>(s.method));
        aes.localExtra = aes.extra;
        aes.data = aesEncrypted(s);
        for (const TestEntry& e : {traditional, aes}) {
            SCOPED_TRACE(std::string(stream) + (e.method == 99 ? " AES" : " traditional"));
            fs::remove_all(u8(target()));
            const auto results = extractAll(write("encrypted.zip", TestZipBuilder().add(e).build()), target(),
                                            [](TwZip& zip) { zip.SetPassword(kPassword); });
            ASSERT_EQ(results.size(), 1u);
            EXPECT_TRUE(results[0].ok) << results[0].log;
            const Bytes out = readFileBytes(target() + "/entry.bin");
            EXPECT_EQ(out.size(), s.size);
            EXPECT_EQ(ZipCRC::getCRC(out.data(), out.size()), s.crc);
        }
    }
}

}  // namespace
}  // namespace od::test
