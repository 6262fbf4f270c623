// ISO-2022-JP (50220-50222) and ISO-2022-KR (50225) both ways. Expected
// bytes of well-formed text are as Python's iso2022_jp, iso2022_jp_ext and
// iso2022_kr codecs write them; the half-width katakana of 50220 and 50222
// and the extensions of 932 follow Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "text/data_buffer.h"
#include "text/encoding_convert.h"
#include "text/text_test_helpers.h"

using od::test::fromHex;

namespace {

using od::test::ConvertCase;

// Text: a U+3042 U+6F22 b, and U+FF71 U+FF76 U+FF9E (half-width ア カ ゛).
#define AA_KAN_B_UTF8 "61 E38182 E6BCA2 62"
#define HALFWIDTH_UTF8 "EFBDB1 EFBDB6 EFBE9E"

const ConvertCase kDecodeCases[] = {
    {"kanji between ASCII", 50220, 65001, "61 1B2442 2422 3441 1B2842 62", AA_KAN_B_UTF8, true, false},
    {"the three Japanese pages read alike", 50222, 65001, "61 1B2442 2422 3441 1B2842 62", AA_KAN_B_UTF8, true, false},
    {"JIS C 6226 escape", 50221, 65001, "1B2440 2422 1B2842", "E38182", true, false},
    {"four-byte JIS X 0208 escape", 50221, 65001, "1B242842 2422 1B2842", "E38182", true, false},
    {"ESC ( I katakana", 50221, 65001, "1B2849 31365E 1B2842", HALFWIDTH_UTF8, true, false},
    {"SO/SI katakana", 50222, 65001, "0E 31365E 0F", HALFWIDTH_UTF8, true, false},
    {"designated SO katakana", 50222, 65001, "1B2949 0E 31 0F 61", "EFBDB1 61", true, false},
    {"eight-bit katakana", 50220, 65001, "B1 B6 DE", HALFWIDTH_UTF8, true, false},
    {"JIS-Roman reads as ASCII", 50220, 65001, "1B284A 615C7E 1B2842", "615C7E", true, false},
    {"NEC row 13", 50220, 65001, "1B2442 2D21 1B2842", "E291A0", true, false},
    {"user-defined row", 50220, 65001, "1B2442 7F21 1B2842", "EE8080", true, false},
    {"line feed keeps the kanji state", 50220, 65001, "1B2442 3441 0A 3441 1B2842", "E6BCA2 0A E6BCA2", true, false},
    {"kanji state left open at the end", 50220, 65001, "1B2442 3021", "E4BA9C", true, false},
    {"revision announcer", 50220, 65001, "1B2640 1B2442 3021 1B2842", "E4BA9C", true, false},

    {"unknown escape", 50220, 65001, "1B285A 61", "EFBFBD 285A 61", true, true},
    {"escape cut at the end", 50220, 65001, "61 1B24", "61 EFBFBD 24", true, true},
    {"lone byte of a pair at the end", 50220, 65001, "1B2442 3441 30", "E6BCA2 EFBFBD", true, true},
    {"pair broken by a control", 50220, 65001, "1B2442 30 0A 1B2842", "EFBFBD 0A", true, true},
    {"JIS X 0212 is not held", 50221, 65001, "1B242844 3021 1B2842 61", "EFBFBD 61", true, true},
    {"undefined pair", 50220, 65001, "1B2442 222F 1B2842", "EFBFBD", true, true},
    {"high byte that is not katakana", 50220, 65001, "61 80 E0 62", "61 EFBFBD EFBFBD 62", true, true},
    {"katakana state holds no letters", 50221, 65001, "1B2849 60 1B2842", "EFBFBD", true, true},

    {"Hangul between ASCII", 50225, 65001, "1B242943 0E 4751 315B 0F 61", "ED959C EAB880 61", true, false},
    {"SO without the designation", 50225, 65001, "0E 3021 0F", "EAB080", true, false},
    {"line feed keeps the shift", 50225, 65001, "1B242943 0E 3021 0A 3021 0F", "EAB080 0A EAB080", true, false},
    {"unknown Korean escape", 50225, 65001, "1B242958 61", "EFBFBD 242958 61", true, true},
    {"shifted byte cut at the end", 50225, 65001, "0E 30", "EFBFBD", true, true},
    {"eight-bit bytes", 50225, 65001, "B0A1", "EFBFBD EFBFBD", true, true},
    {"undefined Korean pair", 50225, 65001, "0E 2268 0F", "EFBFBD", true, true},
};

const ConvertCase kEncodeCases[] = {
    {"kanji between ASCII 50220", 65001, 50220, AA_KAN_B_UTF8, "61 1B2442 2422 3441 1B2842 62", true, false},
    {"kanji between ASCII 50221", 65001, 50221, AA_KAN_B_UTF8, "61 1B2442 2422 3441 1B2842 62", true, false},
    {"kanji between ASCII 50222", 65001, 50222, AA_KAN_B_UTF8, "61 1B2442 2422 3441 1B2842 62", true, false},
    {"ends in ASCII", 65001, 50220, "E6BCA2 E5AD97", "1B2442 3441 3B7A 1B2842", true, false},
    {"each line ends in ASCII", 65001, 50220, "61 0A E6BCA2 0A 62", "61 0A 1B2442 3441 1B2842 0A 62", true, false},
    {"half-width katakana become full-width in 50220", 65001, 50220, "EFBDB6 EFBE9E", "1B2442 252B 212B 1B2842",
     true, false},
    {"half-width katakana by escape in 50221", 65001, 50221, HALFWIDTH_UTF8, "1B2849 31365E 1B2842", true, false},
    {"half-width katakana by shift in 50222", 65001, 50222, HALFWIDTH_UTF8, "0E 31365E 0F", true, false},
    {"kanji then katakana in 50221", 65001, 50221, "E6BCA2 EFBDB1", "1B2442 3441 1B2849 31 1B2842", true, false},
    {"kanji then katakana in 50222", 65001, 50222, "E6BCA2 EFBDB1 61", "1B2442 3441 1B2842 0E 31 0F 61", true, false},
    {"katakana then kanji in 50222", 65001, 50222, "EFBDB1 E6BCA2", "0E 31 0F 1B2442 3441 1B2842", true, false},
    {"NEC row 13", 65001, 50220, "E291A0", "1B2442 2D21 1B2842", true, false},
    {"user-defined character", 65001, 50220, "EE8080", "1B2442 7F21 1B2842", true, false},
    {"not in 932", 65001, 50220, "61 C3A9", "61 3F", true, true},
    {"not in 932, in kanji state", 65001, 50220, "E6BCA2 C3A9", "1B2442 3441 1B2842 3F", true, true},

    {"Hangul between ASCII", 65001, 50225, "ED959C EAB880 61", "1B242943 0E 4751 315B 0F 61", true, false},
    {"ASCII alone has no designation", 65001, 50225, "616263", "616263", true, false},
    {"ends in ASCII", 65001, 50225, "61 ED959C", "61 1B242943 0E 4751 0F", true, false},
    {"one designation for the text", 65001, 50225, "EAB080 61 EAB080", "1B242943 0E 3021 0F 61 0E 3021 0F", true, false},
    {"Hangul outside KS X 1001", 65001, 50225, "EAB082", "3F", true, true},
};

TEST(Iso2022, Decodes) { od::test::expectConversions(kDecodeCases, std::size(kDecodeCases)); }

TEST(Iso2022, Encodes) { od::test::expectConversions(kEncodeCases, std::size(kEncodeCases)); }

TEST(Iso2022, MixedTextComesBack) {
    // ASCII, hiragana, katakana of both widths, kanji, NEC and user-defined
    // characters; Hangul for the Korean page.
    const std::string japanese = fromHex("E697A5E69CACE8AA9E 2F 61 E38182 E382A2 EFBDB1 E291A0 EE8080 0A 7A");
    const std::string korean = fromHex("ED959CEAB5ADEC96B4 2F 61 EAB080 0A E4BCBD 7A");
    const struct {
        std::uint32_t codePage;
        const std::string& text;
    } pages[] = {{50221, japanese}, {50222, japanese}, {50225, korean}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.codePage);
        EncodingConvert converter;
        LogNull log;
        DataBuffer encoded;
        DataBuffer decoded;
        ASSERT_TRUE(converter.convert(65001, page.codePage, page.text.data(), page.text.size(), encoded, log));
        EXPECT_FALSE(converter.errorFlag());
        for (std::size_t i = 0; i < encoded.size(); ++i) EXPECT_LT(encoded.data()[i], 0x80) << i;
        ASSERT_TRUE(converter.convert(page.codePage, 65001, encoded.data(), encoded.size(), decoded, log));
        EXPECT_FALSE(converter.errorFlag());
        EXPECT_EQ(od::test::toHex(decoded), od::test::toHex(page.text));
    }
}

}  // namespace
