#include "text/encoding_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <iterator>
#include <string>

#include "text/data_buffer.h"
#include "text/text_test_helpers.h"

using od::test::fromHex;
using od::test::toHex;

namespace {

using od::test::ConvertCase;

// "a" U+00E9 U+20AC U+1F600 in each encoding.
#define TEXT_UTF8 "61 C3A9 E282AC F09F9880"
#define TEXT_UTF16LE "6100 E900 AC20 3DD8 00DE"
#define TEXT_UTF16BE "0061 00E9 20AC D83D DE00"
#define TEXT_UTF32LE "61000000 E9000000 AC200000 00F60100"
#define TEXT_UTF32BE "00000061 000000E9 000020AC 0001F600"

const ConvertCase kCases[] = {
    {"utf8 to utf16", 65001, 1200, TEXT_UTF8, TEXT_UTF16LE, true, false},
    {"utf16 to utf8", 1200, 65001, TEXT_UTF16LE, TEXT_UTF8, true, false},
    {"utf16be to utf8", 1201, 65001, TEXT_UTF16BE, TEXT_UTF8, true, false},
    {"utf8 to utf16be", 65001, 1201, TEXT_UTF8, TEXT_UTF16BE, true, false},
    {"utf16 to utf16be", 1200, 1201, TEXT_UTF16LE, TEXT_UTF16BE, true, false},
    {"utf16be to utf16", 1201, 1200, TEXT_UTF16BE, TEXT_UTF16LE, true, false},
    {"utf8 to utf32", 65001, 12000, TEXT_UTF8, TEXT_UTF32LE, true, false},
    {"utf8 to utf32be", 65001, 12001, TEXT_UTF8, TEXT_UTF32BE, true, false},
    {"utf8 to 65005", 65001, 65005, TEXT_UTF8, TEXT_UTF32LE, true, false},
    {"utf8 to 65006", 65001, 65006, TEXT_UTF8, TEXT_UTF32BE, true, false},
    {"utf32 to utf8", 12000, 65001, TEXT_UTF32LE, TEXT_UTF8, true, false},
    {"utf32be to utf16", 12001, 1200, TEXT_UTF32BE, TEXT_UTF16LE, true, false},
    {"utf16 to utf32", 1200, 12000, TEXT_UTF16LE, TEXT_UTF32LE, true, false},
    {"utf32 to utf32be", 12000, 12001, TEXT_UTF32LE, TEXT_UTF32BE, true, false},
    {"65005 is 12000", 65005, 12000, "FF FF", "FF FF", true, false},

    // Byte-order marks of the source are dropped, in either order for UTF-16.
    {"utf8 bom", 65001, 1200, "EFBBBF 61", "6100", true, false},
    {"utf16 bom", 1200, 65001, "FFFE 6100", "61", true, false},
    {"utf16 reversed bom", 1200, 65001, "FEFF 6100", "61", true, false},
    {"utf16be bom", 1201, 65001, "FEFF 0061", "61", true, false},
    {"utf32 bom", 12000, 65001, "FFFE0000 61000000", "61", true, false},
    {"utf32be bom", 12001, 65001, "0000FEFF 00000061", "61", true, false},
    {"bom only", 65001, 1200, "EFBBBF", "", true, false},
    {"utf8 bom kept between equal pages", 65001, 65001, "EFBBBF 61", "EFBBBF 61", true, false},

    // Invalid input: one U+FFFD per maximal invalid piece, then on.
    {"stray continuation", 65001, 1200, "61 80 62", "6100 FDFF 6200", true, true},
    {"invalid lead byte", 65001, 1200, "61 FF 62", "6100 FDFF 6200", true, true},
    {"overlong slash", 65001, 1200, "C0 AF", "FDFF FDFF", true, true},
    {"overlong three bytes", 65001, 1200, "E0 80 AF", "FDFF FDFF FDFF", true, true},
    {"encoded surrogate", 65001, 1200, "ED A0 80", "FDFF FDFF FDFF", true, true},
    {"above U+10FFFF", 65001, 1200, "F4 90 80 80", "FDFF FDFF FDFF FDFF", true, true},
    {"truncated at end", 65001, 1200, "61 E2 82", "6100 FDFF", true, true},
    {"truncated before ascii", 65001, 1200, "E2 82 61", "FDFF 6100", true, true},
    {"invalid utf8 to 1252", 65001, 1252, "61 FF", "61 3F", true, true},
    {"lone high surrogate", 1200, 65001, "3DD8 6100", "EFBFBD 61", true, true},
    {"lone low surrogate", 1200, 65001, "00DE", "EFBFBD", true, true},
    {"odd utf16 length", 1200, 65001, "6100 62", "61 EFBFBD", true, true},
    {"utf32 above range", 12000, 65001, "00001100", "EFBFBD", true, true},
    {"utf32 partial unit", 12000, 65001, "61000000 62", "61 EFBFBD", true, true},

    // Tables.
    {"437 to utf8", 437, 65001, "81 E1 41", "C3BC C39F 41", true, false},
    {"850 to utf16", 850, 1200, "D5", "3101", true, false},
    {"utf16 to 437", 1200, 437, "FC00 4100", "81 41", true, false},
    {"utf8 to 1252", 65001, 1252, "61 E282AC", "61 80", true, false},
    {"1252 to 437", 1252, 437, "E9 FC", "82 81", true, false},
    {"unmappable becomes ?", 65001, 1252, "61 C481 F09F9880", "61 3F 3F", true, true},
    {"437 box drawing to 1252", 437, 1252, "C4", "3F", true, true},
    {"1253 undefined byte", 1253, 65001, "AA", "EFBFBD", true, true},
    {"1252 hole is its C1 control", 1252, 1200, "81", "8100", true, false},
    {"C1 control back to 1252", 1200, 1252, "8100", "81", true, false},
    {"utf16be to 1252", 1201, 1252, "20AC", "80", true, false},
    {"utf32 to 1251", 12000, 1251, "10040000", "C0", true, false},
    {"1251 to utf32be", 1251, 12001, "C0", "00000410", true, false},
    {"ascii text into 28605", 20127, 28605, "41 42", "41 42", true, false},
    {"20127 copied to utf8 unchanged", 20127, 65001, "41 E9", "41 E9", true, false},
    {"20127 copied to 1250 unchanged", 20127, 1250, "E9", "E9", true, false},
    {"20127 high byte to utf16", 20127, 1200, "41 E9", "4100 FDFF", true, true},
    {"20127 high byte to 437", 20127, 437, "E9", "3F", true, true},

    // The early rules of the entry step.
    {"pdf passes unchanged", 437, 1200, "25 50 44 46 2D 31 2E 34 E9", "25 50 44 46 2D 31 2E 34 E9", true, false},
    {"six-byte %PDF-1 is converted", 65001, 1200, "25 50 44 46 2D 31", "2500 5000 4400 4600 2D00 3100", true, false},
    {"target 0 means source", 437, 0, "81 FF", "81 FF", true, false},
    {"source 0 means target", 0, 1200, "61", "61", true, false},
    {"equal pages copy invalid bytes", 65001, 65001, "FF FE", "FF FE", true, false},
    {"empty input", 437, 65001, "", "", true, false},
    {"symbolic page 1", 1, 65001, "61", "", false, true},
    {"symbolic page 3 as target", 65001, 3, "61", "", false, true},

    // The pages with steps of their own, and pivots between them.
    {"932 to utf8", 932, 65001, "82A0 61", "E38182 61", true, false},
    {"utf8 to 949", 65001, 949, "EAB080 61", "B0A1 61", true, false},
    {"932 to 949", 932, 949, "82A0", "AAA2", true, false},
    {"37 to utf8", 37, 65001, "C1 40 81", "41 20 61", true, false},
    {"1252 to 37", 1252, 37, "41 E9", "C1 51", true, false},
    {"10004 to utf16", 10004, 1200, "A8 C7 A9", "2800 2706 2900", true, false},
    {"utf8 to 10004", 65001, 10004, "28 D8A7 29", "28 C7 29", true, false},
    {"10004 to iso-2022-jp", 10004, 50220, "41", "41", true, false},
    {"iso-2022-jp to 932", 50220, 932, "1B2442 2422 1B2842", "82A0", true, false},
    {"iso-2022-jp to utf32be", 50221, 12001, "1B2442 2422", "00003042", true, false},
    {"iso-2022-jp to utf7", 50222, 65000, "1B2442 2422 1B2842 61", "2B4D4549 2D 61", true, false},
    {"iso-2022-jp to iso-2022-kr", 50220, 50225, "1B2442 2422", "1B242943 0E 2A22 0F", true, false},
    {"utf7 to 932", 65000, 932, "2B4D45492D", "82A0", true, false},
    {"utf16be to iso-2022-kr", 1201, 50225, "AC00", "1B242943 0E 3021 0F", true, false},

    // Code pages not built in: false and nothing written.
    {"unknown page", 1361, 1200, "61", "", false, true},
    {"unknown target", 65001, 936, "61", "", false, true},
    {"1252 to 936 pivot", 1252, 936, "61", "", false, true},
    {"iso-2022-jp to an unknown page", 50220, 936, "61", "", false, true},
};

TEST(EncodingConvert, ConvertsTableOfCases) { od::test::expectConversions(kCases, std::size(kCases)); }

TEST(EncodingConvert, AppendsToWhatTheOutputHolds) {
    EncodingConvert converter;
    DataBuffer out;
    LogNull log;
    out.append("xy", 2);
    ASSERT_TRUE(converter.convert(437, 65001, "\x81", 1, out, log));
    EXPECT_EQ(toHex(out), "78 79 C3 BC");
}

TEST(EncodingConvert, RemembersTheCodePagesAndResetsTheErrorFlag) {
    EncodingConvert converter;
    DataBuffer out;
    LogNull log;
    converter.convert(65001, 1252, "\xC4\x81", 2, out, log);
    EXPECT_TRUE(converter.errorFlag());
    converter.convert(0, 850, "a", 1, out, log);
    EXPECT_FALSE(converter.errorFlag());
    EXPECT_EQ(converter.fromCodePage(), 850u);
    EXPECT_EQ(converter.toCodePage(), 850u);
}

struct LogCase {
    const char* label;
    std::uint32_t from;
    std::uint32_t to;
    const char* inputHex;
    std::vector<std::string> expectedLines;
};

TEST(EncodingConvert, VerboseLogShowsTheStepTaken) {
    const LogCase cases[] = {
        {"utf16 to utf8", 1200, 65001, "6100",
         {"{EncConvert", "fromCodePage=1200", "toCodePage=65001", "{convert_a",
          "I:converting from utf-16 to utf-8", "}", "}"}},
        {"utf8 to utf16", 65001, 1200, "61", {"{convert_a", "I:converting from utf-8 to utf-16", "}"}},
        {"utf8 to utf32", 65001, 12000, "61", {"{convert_a", "I:converting from utf-8 to utf-32", "}"}},
        {"utf32 to utf8", 12000, 65001, "61000000", {"{convert_a", "I:converting from utf-32 to utf-8", "}"}},
        {"utf16 to utf32 goes through utf8", 1200, 12000, "6100",
         {"I:converting from utf-16 to utf-8", "}", "{convert_a", "I:converting from utf-8 to utf-32"}},
        {"437 to utf8", 437, 65001, "81", {"I:Converting to utf-8 using utf-16 as a pivot table..."}},
        {"utf8 to 437", 65001, 437, "61", {"I:Converting from utf-8 using utf-16 as a pivot table..."}},
        {"437 to 850", 437, 850, "81", {"I:Converting by using utf-16 as a pivot table..."}},
        {"invalid utf8", 65001, 1200, "FF",
         {"I:converting from utf-8 to utf-16", "{cv_utf8_to_utf16",
          "E:Found invalid utf-8 when trying to convert to utf-16.", "m_errorAction=0", "}"}},
        {"iso-2022-jp", 50221, 65001, "61", {"{EncConvert", "fromCodePage=50221", "toCodePage=65001",
                                              "I:Converting from iso-2022-*", "}"}},
        {"no table for the source", 1361, 1200, "61",
         {"{convert_a", "E:convertToUnicodeHC failed.", "szUtf16_inBytes=0", "szResult_inBytes=0", "}"}},
        {"no table for the target", 1200, 936, "6100",
         {"E:convertFromUnicode failed.", "szUtf16_inBytes=2", "szResult_inBytes=0"}},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string input = fromHex(c.inputHex);
        RecordingLog log(true);
        EncodingConvert converter;
        DataBuffer out;
        converter.convert(c.from, c.to, input.data(), input.size(), out, log);
        // The expected lines appear in this order, one right after the other.
        const auto& got = log.lines;
        const auto it = std::search(got.begin(), got.end(), c.expectedLines.begin(), c.expectedLines.end());
        EXPECT_NE(it, got.end()) << log.joined();
    }
}

TEST(EncodingConvert, QuietLogShowsOnlyContextsAndFailures) {
    RecordingLog log(false);
    EncodingConvert converter;
    DataBuffer out;
    converter.convert(65001, 1200, "\xFF", 1, out, log);
    converter.convert(437, 65001, "\x81", 1, out, log);
    EXPECT_EQ(log.joined(), "{EncConvert\n{convert_a\n}\n}\n{EncConvert\n{convert_a\n}\n}\n");
}

TEST(EncodingConvert, SourceCharsetByName) {
    EncodingConvert converter;
    DataBuffer out;
    RecordingLog log;
    ASSERT_TRUE(converter.convertFromCharset("ISO-8859-1", 65001, "\xE9", 1, out, log));
    EXPECT_EQ(toHex(out), "C3 A9");
    EXPECT_FALSE(log.has("E:Unrecognized fromCharset"));

    out.clear();
    ASSERT_TRUE(converter.convertFromCharset("klingon", 1200, "\xC3\xA9", 2, out, log));
    EXPECT_EQ(toHex(out), "E9 00");  // read as UTF-8
    EXPECT_TRUE(log.has("E:Unrecognized fromCharset"));
    EXPECT_TRUE(log.has("charsetName=klingon"));
}

TEST(EncodingConvert, ValidUtf8SurvivesEveryUnicodeRoundTrip) {
    // Every scalar value class: ASCII, two, three and four bytes, the edges.
    const std::string text = fromHex("00 7F C280 DFBF E0A080 ED9FBF EE8080 EFBFBF F0908080 F48FBFBF");
    for (std::uint32_t via : {1200u, 1201u, 12000u, 12001u}) {
        SCOPED_TRACE(via);
        EncodingConvert converter;
        LogNull log;
        DataBuffer wide;
        DataBuffer back;
        ASSERT_TRUE(converter.convert(65001, via, text.data(), text.size(), wide, log));
        ASSERT_TRUE(converter.convert(via, 65001, wide.data(), wide.size(), back, log));
        EXPECT_FALSE(converter.errorFlag());
        EXPECT_EQ(toHex(back), toHex(text));
    }
}

TEST(EncodingConvert, RandomBytesNeverFailABuiltInPair) {
    const std::uint32_t pages[] = {65001, 1200, 1201, 12000, 12001, 20127, 437, 850, 1252, 1255, 28596,
                                   37,    932,  949,  10004, 50220, 50221, 50222, 50225, 65000};
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string input(random() % 40, '\0');
        for (char& c : input) c = char(random());
        for (std::uint32_t from : pages) {
            for (std::uint32_t to : pages) {
                EncodingConvert converter;
                DataBuffer out;
                LogNull log;
                ASSERT_TRUE(converter.convert(from, to, input.data(), input.size(), out, log))
                    << from << " -> " << to << ": " << toHex(input);
            }
        }
    }
}

TEST(EncodingConvert, KnowsWhichPagesAreBuiltIn) {
    for (std::uint32_t cp : {65001u, 1200u, 1201u, 12000u, 12001u, 65005u, 65006u, 20127u, 437u, 850u, 1250u,
                             1258u, 28591u, 28605u, 38598u, 37u, 932u, 949u, 10004u, 50220u, 50221u, 50222u,
                             50225u, 65000u}) {
        EXPECT_TRUE(EncodingConvert::isSupported(cp)) << cp;
    }
    for (std::uint32_t cp : {0u, 1u, 936u, 950u, 1361u, 50223u, 50224u, 51949u, 28602u, 1259u}) {
        EXPECT_FALSE(EncodingConvert::isSupported(cp)) << cp;
    }
}

}  // namespace
