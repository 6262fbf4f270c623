// The single-byte tables against their sources: each page's full decoding as
// Python's codecs spell it (codepage_expected.inc, written by the generator
// without going through the tables), a few code points known from the
// published pages, and every byte's round trip. Mac Arabic's right-to-left
// copies of ASCII read as ASCII and come back as the ASCII byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/data_buffer.h"
#include "text/encoding_convert.h"
#include "text/single_byte_codepage.h"
#include "text/text_test_helpers.h"

using od::test::toHex;

namespace {

struct ExpectedPage {
    std::uint32_t codePage;
    const char* codec;
    const char* lowerHalfUtf8;  // bytes 0x01-0x7F decoded, as UTF-8; null where they are ASCII
    const char* upperHalfUtf8;  // bytes 0x80-0xFF decoded, as UTF-8
};

const ExpectedPage kExpected[] = {
#include "text/codepage_expected.inc"
};

std::string convert(std::uint32_t from, std::uint32_t to, const std::string& in, bool* errorFlag = nullptr) {
    EncodingConvert converter;
    DataBuffer out;
    LogNull log;
    EXPECT_TRUE(converter.convert(from, to, in.data(), in.size(), out, log));
    if (errorFlag) *errorFlag = converter.errorFlag();
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::string byteRange(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes.push_back(char(b));
    return bytes;
}

TEST(CodePageTables, EveryPageDecodesAsItsSource) {
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], od::codepage::kSingleByteTableCount);
    for (const ExpectedPage& page : kExpected) {
        SCOPED_TRACE(page.codec);
        // Through UTF-16: US-ASCII goes to UTF-8 unchanged by rule.
        const std::string upper = convert(1200, 65001, convert(page.codePage, 1200, byteRange(0x80, 0xFF)));
        EXPECT_EQ(toHex(upper), toHex(std::string(page.upperHalfUtf8)));
        const std::string lower = convert(1200, 65001, convert(page.codePage, 1200, byteRange(0x01, 0x7F)));
        EXPECT_EQ(toHex(lower), toHex(page.lowerHalfUtf8 ? page.lowerHalfUtf8 : byteRange(0x01, 0x7F)));
    }
}

TEST(CodePageTables, EveryDefinedByteRoundTripsThroughUtf16) {
    for (const ExpectedPage& page : kExpected) {
        SCOPED_TRACE(page.codec);
        for (int b = 1; b < 0x100; ++b) {
            const std::string byte(1, char(b));
            bool decodeLost = false;
            const std::string utf16 = convert(page.codePage, 1200, byte, &decodeLost);
            ASSERT_EQ(utf16.size(), 2u) << b;
            const bool undefined = utf16 == "\xFD\xFF";
            EXPECT_EQ(decodeLost, undefined) << b;
            if (undefined) continue;
            // An upper byte read as ASCII is a folded copy; ASCII is written as itself.
            const bool folded = !page.lowerHalfUtf8 && b >= 0x80 && utf16[1] == 0 && std::uint8_t(utf16[0]) < 0x80;
            const std::string back = folded ? utf16.substr(0, 1) : byte;
            bool encodeLost = true;
            EXPECT_EQ(toHex(convert(1200, page.codePage, utf16, &encodeLost)), toHex(back)) << b;
            EXPECT_FALSE(encodeLost) << b;
        }
    }
}

TEST(CodePageTables, KnownCodePoints) {
    // Byte -> code point pairs from the published code page charts.
    const struct {
        std::uint32_t codePage;
        std::uint8_t byte;
        char16_t codePoint;
    } known[] = {
        {437, 0x81, 0x00FC},   {437, 0xE1, 0x00DF},   {437, 0xC4, 0x2500},   {850, 0xD5, 0x0131},
        {850, 0x9B, 0x00F8},   {1250, 0x8A, 0x0160},  {1251, 0xC0, 0x0410},  {1252, 0x80, 0x20AC},
        {1252, 0x9F, 0x0178},  {1253, 0xC1, 0x0391},  {1254, 0xD0, 0x011E},  {1255, 0xE0, 0x05D0},
        {1256, 0xC7, 0x0627},  {1257, 0xC0, 0x0104},  {1258, 0xD0, 0x0110},  {28591, 0xE9, 0x00E9},
        {28592, 0xA1, 0x0104}, {28593, 0xA1, 0x0126}, {28594, 0xA1, 0x0104}, {28595, 0xB0, 0x0410},
        {28596, 0xC7, 0x0627}, {28597, 0xC1, 0x0391}, {28598, 0xE0, 0x05D0}, {28599, 0xD0, 0x011E},
        {28600, 0xA1, 0x0104}, {28601, 0xA1, 0x0E01}, {28603, 0xA1, 0x201D}, {28604, 0xA1, 0x1E02},
        {28605, 0xA4, 0x20AC}, {20127, 0x41, 0x0041},  {37, 0xC1, 0x0041},    {37, 0x40, 0x0020},
        {37, 0x81, 0x0061},    {37, 0xF0, 0x0030},    {37, 0x4B, 0x002E},    {37, 0x61, 0x002F},
        {37, 0x5B, 0x0024},    {37, 0x4A, 0x00A2},    {37, 0x5F, 0x00AC},    {37, 0xBA, 0x005B},
        {37, 0x25, 0x000A},    {37, 0x15, 0x0085},    {10004, 0x80, 0x00C4}, {10004, 0xC7, 0x0627},
        {10004, 0xE4, 0x0644}, {10004, 0xB0, 0x0660}, {10004, 0xAC, 0x060C}, {10004, 0xA0, 0x0020},
        {10004, 0xA8, 0x0028},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.codePage);
        const std::string utf16 = convert(k.codePage, 1200, std::string(1, char(k.byte)));
        EXPECT_EQ(toHex(utf16), toHex(std::string{char(k.codePoint & 0xFF), char(k.codePoint >> 8)}));
    }
}

TEST(CodePageTables, TablesAreOrderedForTheirSearches) {
    const auto* tables = od::codepage::kSingleByteTables;
    for (std::size_t i = 0; i < od::codepage::kSingleByteTableCount; ++i) {
        const auto& t = tables[i];
        SCOPED_TRACE(t.codePage);
        if (i) {
            EXPECT_LT(tables[i - 1].codePage, t.codePage);
        }
        EXPECT_EQ(od::codepage::findSingleByteTable(t.codePage), &t);
        for (std::size_t k = 1; k < t.reverseCount; ++k) {
            EXPECT_LT(t.fromUnicodeKeys[k - 1], t.fromUnicodeKeys[k]);
        }
    }
    EXPECT_EQ(od::codepage::findSingleByteTable(28602), nullptr);
    EXPECT_EQ(od::codepage::findSingleByteTable(0), nullptr);
}

}  // namespace
