// CRC-32 and Adler-32 against published values and against bit-at-a-time
// references, at every split point and alignment.
#include "codec/zip_crc.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/adler32.h"
#include "codec/inflate_test_support.h"

namespace od::test {
namespace {

std::uint32_t bitwiseCrc32(const Bytes& data) {
    std::uint32_t r = 0xFFFFFFFF;
    for (auto b : data) {
        r ^= b;
        for (int i = 0; i < 8; ++i) r = (r >> 1) ^ (0xEDB88320 & (0u - (r & 1)));
    }
    return ~r;
}

std::uint32_t naiveAdler32(const Bytes& data) {
    std::uint64_t a = 1, b = 0;
    for (auto x : data) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

TEST(ZipCRC, KnownValues) {
    const struct {
        std::string text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZipCRC::getCRC(c.text.data(), c.text.size()), c.crc);
    }
}

TEST(ZipCRC, IncrementalEqualsOneShotAtEverySplit) {
    const Bytes data = pseudoRandomBytes(300, 11);
    const std::uint32_t whole = ZipCRC::getCRC(data.data(), data.size());
    EXPECT_EQ(whole, bitwiseCrc32(data));
    for (std::size_t split = 0; split <= data.size(); ++split) {
        ZipCRC crc;
        crc.beginStream();
        crc.moreData(data.data(), split);
        crc.moreData(data.data() + split, data.size() - split);
        ASSERT_EQ(crc.endStream(), whole) << "split at " << split;
    }
}

// Short blocks take the table path, long ones (256 bytes and more) the
// folding path where the processor has it, with a table-path tail.
TEST(ZipCRC, AnyLengthAndAlignmentMatchesTheBitwiseReference) {
    const Bytes data = pseudoRandomBytes(1300, 12);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t length = 0; length + offset <= data.size(); length += length < 100 ? 3 : 13) {
            const Bytes part(data.begin() + static_cast<std::ptrdiff_t>(offset),
                             data.begin() + static_cast<std::ptrdiff_t>(offset + length));
            ASSERT_EQ(ZipCRC::getCRC(data.data() + offset, length), bitwiseCrc32(part));
        }
    }
}

TEST(Adler32, KnownValueAndLongRunsOfHighBytes) {
    const Bytes wikipedia = bytesOf("Wikipedia");
    EXPECT_EQ(adler32Update(kAdler32Initial, wikipedia.data(), wikipedia.size()), 0x11E60398u);
    // 0xFF bytes push both sums fastest toward overflow between reductions.
    const Bytes ones(100000, 0xFF);
    EXPECT_EQ(adler32Update(kAdler32Initial, ones.data(), ones.size()), naiveAdler32(ones));
    const Bytes mixed = pseudoRandomBytes(77777, 13);
    std::uint32_t split = adler32Update(kAdler32Initial, mixed.data(), 12345);
    split = adler32Update(split, mixed.data() + 12345, mixed.size() - 12345);
    EXPECT_EQ(split, naiveAdler32(mixed));
}

}  // namespace
}  // namespace od::test
