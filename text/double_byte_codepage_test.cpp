// The double-byte pages 932 and 949 against their sources: every single
// byte and every row as Python's codecs read them and every character as
// they write it (double_byte_expected.inc, written by the generator without
// going through the tables), characters known from the published code
// charts, and the lead-byte rules for broken input.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "text/data_buffer.h"
#include "text/double_byte_codepage.h"
#include "text/encoding_convert.h"
#include "text/text_test_helpers.h"

using od::test::fromHex;
using od::test::toHex;

namespace {

struct ExpectedSingles {
    std::uint32_t codePage;
    const char* upperHalfUtf8;  // each byte 0x80-0xFF alone, as UTF-8
};

struct ExpectedRow {
    std::uint32_t codePage;
    std::uint8_t lead;
    std::uint8_t trailFirst;
    const char* rowUtf8;  // lead followed by each trail byte from trailFirst, as UTF-8
};

struct ExpectedEncoding {
    std::uint32_t codePage;
    char16_t codePoint;
    std::uint16_t code;
};

#include "text/double_byte_expected.inc"

struct Converted {
    bool ok;
    bool errorFlag;
    std::string bytes;
};

Converted convert(std::uint32_t from, std::uint32_t to, const std::string& in) {
    EncodingConvert converter;
    DataBuffer out;
    LogNull log;
    const bool ok = converter.convert(from, to, in.data(), in.size(), out, log);
    return {ok, converter.errorFlag(), std::string(reinterpret_cast<const char*>(out.data()), out.size())};
}

// UTF-8 text as UTF-16 code units (the expected text is all in the BMP).
std::u16string units(const char* utf8) {
    const std::string bytes = convert(65001, 1200, utf8).bytes;
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(char16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
    }
    return out;
}

std::string utf16Bytes(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    }
    return out;
}

std::string code(std::uint16_t value) {
    return value > 0xFF ? std::string{char(value >> 8), char(value)} : std::string(1, char(value));
}

// The code each code point is written as, where that is not the byte or
// pair it was read from.
std::map<char16_t, std::uint16_t> preferredCodes(std::uint32_t codePage) {
    std::map<char16_t, std::uint16_t> codes;
    for (const ExpectedEncoding& e : kExpectedEncodings) {
        if (e.codePage == codePage) codes[e.codePoint] = e.code;
    }
    return codes;
}

TEST(DoubleByteTables, EverySingleByteDecodesAsItsSource) {
    ASSERT_EQ(sizeof kExpectedSingles / sizeof kExpectedSingles[0], od::codepage::kDoubleByteTableCount);
    for (const ExpectedSingles& page : kExpectedSingles) {
        SCOPED_TRACE(page.codePage);
        const std::u16string expected = units(page.upperHalfUtf8);
        ASSERT_EQ(expected.size(), 0x80u);
        for (int b = 0; b < 0x100; ++b) {
            const Converted got = convert(page.codePage, 1200, std::string(1, char(b)));
            const char16_t want = b < 0x80 ? char16_t(b) : expected[b - 0x80];
            EXPECT_EQ(toHex(got.bytes), toHex(utf16Bytes(std::u16string(1, want)))) << b;
            EXPECT_EQ(got.errorFlag, want == 0xFFFD) << b;
        }
    }
}

// A whole row at a time: lead byte and trail byte for every trail of the
// range. An undefined pair is one U+FFFD; its trail byte is read again on
// its own when it is ASCII.
TEST(DoubleByteTables, EveryRowDecodesAsItsSource) {
    for (const ExpectedRow& row : kExpectedRows) {
        SCOPED_TRACE(testing::Message() << row.codePage << " lead " << std::hex << int(row.lead));
        const std::u16string chars = units(row.rowUtf8);
        std::string input;
        std::u16string expected;
        bool anyUndefined = false;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const char trail = char(row.trailFirst + i);
            input += {char(row.lead), trail};
            expected.push_back(chars[i]);
            if (chars[i] == 0xFFFD && std::uint8_t(trail) < 0x80) expected.push_back(char16_t(trail));
            anyUndefined = anyUndefined || chars[i] == 0xFFFD;
        }
        const Converted got = convert(row.codePage, 1200, input);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(toHex(got.bytes), toHex(utf16Bytes(expected)));
        EXPECT_EQ(got.errorFlag, anyUndefined);
    }
}

TEST(DoubleByteTables, EveryCharacterEncodesAsItsSource) {
    for (const ExpectedSingles& page : kExpectedSingles) {
        SCOPED_TRACE(page.codePage);
        const std::map<char16_t, std::uint16_t> preferred = preferredCodes(page.codePage);
        const auto expectedCode = [&](char16_t cp, std::uint16_t readFrom) {
            const auto it = preferred.find(cp);
            return code(it == preferred.end() ? readFrom : it->second);
        };
        std::u16string text;
        std::string expected;
        const std::u16string singles = units(page.upperHalfUtf8);
        for (std::size_t i = 0; i < singles.size(); ++i) {
            if (singles[i] == 0xFFFD) continue;
            text.push_back(singles[i]);
            expected += expectedCode(singles[i], std::uint16_t(0x80 + i));
        }
        for (const ExpectedRow& row : kExpectedRows) {
            if (row.codePage != page.codePage) continue;
            const std::u16string chars = units(row.rowUtf8);
            for (std::size_t i = 0; i < chars.size(); ++i) {
                if (chars[i] == 0xFFFD) continue;
                text.push_back(chars[i]);
                expected += expectedCode(chars[i], std::uint16_t(row.lead << 8 | (row.trailFirst + i)));
            }
        }
        // The one-way mappings: code points no code reads as.
        for (const auto& [cp, value] : preferred) {
            if (text.find(cp) != std::u16string::npos) continue;
            text.push_back(cp);
            expected += code(value);
        }
        const Converted got = convert(1200, page.codePage, utf16Bytes(text));
        EXPECT_TRUE(got.ok);
        EXPECT_FALSE(got.errorFlag);
        ASSERT_EQ(got.bytes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); i += 64) {
            ASSERT_EQ(toHex(got.bytes.substr(i, 64)), toHex(expected.substr(i, 64))) << "at byte " << i;
        }
    }
}

TEST(DoubleByteTables, KnownCharacters) {
    // Code -> code point pairs from the published code charts.
    const struct {
        std::uint32_t codePage;
        const char* codeHex;
        char16_t codePoint;
    } known[] = {
        {932, "82A0", 0x3042}, {932, "889F", 0x4E9C}, {932, "8140", 0x3000}, {932, "815F", 0xFF3C},
        {932, "8160", 0xFF5E}, {932, "8740", 0x2460}, {932, "ED40", 0x7E8A}, {932, "FA40", 0x2170},
        {932, "F040", 0xE000}, {932, "A1", 0xFF61},   {932, "DF", 0xFF9F},   {932, "5C", 0x005C},
        {932, "7E", 0x007E},   {932, "955C", 0x8868}, {932, "835C", 0x30BD}, {932, "A0", 0xF8F0},
        {932, "FD", 0xF8F1},   {932, "80", 0x0080},   {949, "B0A1", 0xAC00}, {949, "C8FE", 0xD79D},
        {949, "8141", 0xAC02}, {949, "C652", 0xD7A3}, {949, "A1A1", 0x3000}, {949, "CAA1", 0x4F3D},
        {949, "A4A1", 0x3131}, {949, "A3DC", 0xFFE6}, {949, "5C", 0x005C},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(testing::Message() << k.codePage << " " << k.codeHex);
        const Converted got = convert(k.codePage, 1200, fromHex(k.codeHex));
        EXPECT_EQ(toHex(got.bytes), toHex(utf16Bytes(std::u16string(1, k.codePoint))));
        EXPECT_FALSE(got.errorFlag);
    }
}

TEST(DoubleByteTables, BrokenInputFollowsTheLeadByteRules) {
    const struct {
        const char* label;
        std::uint32_t codePage;
        const char* inputHex;
        const char* expectedUtf16Hex;
    } cases[] = {
        {"lead byte at the end", 932, "41 82", "4100 FDFF"},
        {"ASCII after a lead byte is read again", 932, "82 2F 41", "FDFF 2F00 4100"},
        {"undefined pair with a high trail is one character", 932, "85 80 41", "FDFF 4100"},
        {"lead byte with no row", 932, "EB A0", "FDFF"},
        {"byte past the trail range", 932, "81 FD", "FDFF F1F8"},
        {"control after a lead byte", 932, "81 0A", "FDFF 0A00"},
        {"undefined single byte", 949, "80 41", "FDFF 4100"},
        {"user-defined row is undefined", 949, "C9 A1 41", "FDFF 4100"},
        {"trail below the range", 949, "B0 40", "FDFF 4000"},
        {"lead byte at the end", 949, "B0A1 B0", "00AC FDFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.label);
        const Converted got = convert(c.codePage, 1200, fromHex(c.inputHex));
        EXPECT_TRUE(got.ok);
        EXPECT_TRUE(got.errorFlag);
        EXPECT_EQ(toHex(got.bytes), toHex(fromHex(c.expectedUtf16Hex)));
    }
}

TEST(DoubleByteTables, UnmappableCharactersBecomeQuestionMarks) {
    // U+00E9 is in neither page; U+1F600 is outside the BMP.
    for (std::uint32_t cp : {932u, 949u}) {
        const Converted got = convert(65001, cp, "a\xC3\xA9" "b\xF0\x9F\x98\x80");
        EXPECT_TRUE(got.ok);
        EXPECT_TRUE(got.errorFlag);
        EXPECT_EQ(got.bytes, "a?b?");
    }
}

TEST(DoubleByteTables, TablesAreFound) {
    for (std::size_t i = 0; i < od::codepage::kDoubleByteTableCount; ++i) {
        const auto& t = od::codepage::kDoubleByteTables[i];
        EXPECT_EQ(od::codepage::findDoubleByteTable(t.codePage), &t);
    }
    EXPECT_EQ(od::codepage::findDoubleByteTable(936), nullptr);
}

}  // namespace
