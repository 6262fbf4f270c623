// The archive image: memory mode, file mode with its window and read-ahead,
// the forward signature scan, and every read failure's message.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/test_support.h"
#include "zip/memory_data.h"
#include "zip/zip_test_util.h"

namespace {

using od::test::contains;
using od::test::textOf;

od::test::Bytes counting(std::size_t n) {
    od::test::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

// The same bytes as a memory image and as a file image.
class ImageModes : public ::testing::TestWithParam<bool> {
protected:
    void open(const od::test::Bytes& bytes) {
        if (GetParam()) {
            const std::string path = scratch.file("image.bin");
            ASSERT_TRUE(od::test::writeFileBytes(path, bytes));
            ASSERT_TRUE(image.setFromFile(path.c_str(), log));
        } else {
            auto* block = new std::uint8_t[bytes.size() + 1];
            std::copy(bytes.begin(), bytes.end(), block);
            image.setData(block, static_cast<std::uint32_t>(bytes.size()));
        }
    }
    od::test::ScratchDir scratch{"memdata"};
    MemoryData image{1};
    _twLogger log;
};

TEST_P(ImageModes, GivesExactlyTheRequestedBytes) {
    const auto bytes = counting(1000);
    open(bytes);
    EXPECT_EQ(image.getSize(), 1000u);
    const std::uint8_t* p = image.getBytes(990, 10, log);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(0, std::memcmp(p, bytes.data() + 990, 10));
    p = image.getBytes(0, 1000, log);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(0, std::memcmp(p, bytes.data(), 1000));
    EXPECT_TRUE(textOf(log).find("rror") == std::string::npos);
}

TEST_P(ImageModes, RefusesReadsPastTheEndWithTheirMessages) {
    open(counting(100));
    EXPECT_EQ(image.getBytes(100, 1, log), nullptr);
    EXPECT_TRUE(contains(textOf(log), "Address is beyond data length\r\n  addr64: 100\r\n  dataLen: 100\r\n"))
        << textOf(log);
    log.ClearLog();
    EXPECT_EQ(image.getBytes(90, 11, log), nullptr);
    const char* expected = GetParam() ? "File access error: did not read full requested amount of data."
                                      : "Not enough bytes remaining to fulfill memory-data request.";
    EXPECT_TRUE(contains(textOf(log), expected)) << textOf(log);
    // A size field of a broken archive must not make the image allocate it.
    EXPECT_EQ(image.getBytes(5, 0xFFFFFFF0u, log), nullptr);
    // The image stays usable.
    EXPECT_NE(image.getBytes(90, 10, log), nullptr);
}

TEST_P(ImageModes, GetBytesUpToStopsAtTheEnd) {
    open(counting(100));
    std::uint32_t count = 99;
    ASSERT_NE(image.getBytesUpTo(95, 50, count, log), nullptr);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(image.getBytesUpTo(100, 50, count, log), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_P(ImageModes, FindsSignaturesAcrossScanChunks) {
    // Values that straddle the file-mode chunk edge (20,000) and sit at the
    // very end, plus one that is absent.
    auto bytes = od::test::Bytes(3 * MemoryData::kScanChunk, 0);
    const std::uint64_t spots[] = {MemoryData::kScanChunk - 2, 2 * MemoryData::kScanChunk - 1,
                                   bytes.size() - 4};
    for (std::uint64_t at : spots) {
        bytes[at] = 0x50;
        bytes[at + 1] = 0x4B;
        bytes[at + 2] = 0x07;
        bytes[at + 3] = 0x08;
    }
    open(bytes);
    std::uint64_t position = 0;
    for (std::uint64_t at : spots) {
        SCOPED_TRACE(at);
        const std::uint8_t* p = image.findSignature(position, 0x08074B50, log);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(position, at);
        EXPECT_EQ(p[0], 0x50);
        position += 1;
    }
    EXPECT_EQ(image.findSignature(position, 0x08074B50, log), nullptr);
    position = 0;
    EXPECT_EQ(image.findSignature(position, 0x12345678, log), nullptr);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, ImageModes, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "File" : "Memory"; });

TEST(FileImage, ReadsOnlyWhatTheWindowLacks) {
    od::test::ScratchDir scratch("window");
    const auto bytes = counting(200000);
    const std::string path = scratch.file("big.bin");
    ASSERT_TRUE(od::test::writeFileBytes(path, bytes));
    MemoryData image(1);
    LogNull log;
    ASSERT_TRUE(image.setFromFile(path.c_str(), log));

    // Exact reads by default: a read at the window's start is served from it.
    ASSERT_NE(image.getBytes(1000, 46, log), nullptr);
    ASSERT_NE(image.getBytes(1000, 20, log), nullptr);
    EXPECT_EQ(image.fileReads(), 1u);
    ASSERT_NE(image.getBytes(1046, 10, log), nullptr);
    EXPECT_EQ(image.fileReads(), 2u);

    // With read-ahead, small reads that follow each other share one read.
    image.setReadAhead(64 * 1024);
    for (std::uint64_t pos = 0; pos < 64 * 1024 - 100; pos += 60) {
        const std::uint8_t* p = image.getBytes(pos, 46, log);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(0, std::memcmp(p, bytes.data() + pos, 46));
    }
    EXPECT_EQ(image.fileReads(), 3u);
    // Near the end the window is cut at the end of the file.
    const std::uint8_t* tail = image.getBytes(199990, 10, log);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(0, std::memcmp(tail, bytes.data() + 199990, 10));
}

TEST(FileImage, MissingFileFailsWithItsMessages) {
    od::test::ScratchDir scratch("missing");
    MemoryData image(1);
    _twLogger log;
    const std::string path = scratch.file("no-such.zip");
    EXPECT_FALSE(image.setFromFile(path.c_str(), log));
    const std::string text = textOf(log);
    EXPECT_TRUE(contains(text, "WindowsErrorCode: 0x")) << text;
    EXPECT_TRUE(contains(text, "Failed to set MemoryData from file.\r\n  filePath: " + path + "\r\n")) << text;
    EXPECT_FALSE(image.isFileMode());
}

TEST(FileImage, ReleasedImageReportsTheClosedFile) {
    od::test::ScratchDir scratch("closed");
    const std::string path = scratch.file("a.bin");
    ASSERT_TRUE(od::test::writeFileBytes(path, counting(10)));
    MemoryData image(1);
    _twLogger log;
    ASSERT_TRUE(image.setFromFile(path.c_str(), log));
    image.release();
    EXPECT_EQ(image.getSize(), 0u);
    EXPECT_EQ(image.getBytes(0, 1, log), nullptr);
}

}  // namespace
