#include "text/string_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text_test_helpers.h"

using od::test::fromHex;
using od::test::toHex;

namespace {

std::string bytesOf(const StringBuffer& sb) { return std::string(sb.data(), sb.length()); }

TEST(StringBuffer, AppendsDropTrailingZerosButKeepEmbeddedOnes) {
    const struct {
        const char* label;
        std::vector<const char*> appendsHex;
        const char* expectedHex;
    } cases[] = {
        {"two trailing zeros", {"61 62 00 00"}, "61 62"},
        {"embedded zero", {"61 00 62"}, "61 00 62"},
        {"zeros then text", {"61 00", "62"}, "61 62"},
        {"only zeros", {"00 00 00"}, ""},
        {"zeros after earlier text", {"61", "00"}, "61"},
        {"zero inside a later append", {"61", "00 62 00"}, "61 00 62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StringBuffer sb;
        for (const char* hex : c.appendsHex) {
            const std::string bytes = fromHex(hex);
            ASSERT_TRUE(sb.append(bytes.data(), bytes.size()));
        }
        EXPECT_EQ(toHex(bytesOf(sb)), toHex(fromHex(c.expectedHex)));
        EXPECT_EQ(sb.data()[sb.length()], '\0');
    }
}

TEST(StringBuffer, MovesToTheHeapWhenTextAndTerminatorReach83Bytes) {
    StringBuffer sb;
    const std::string text81(81, 'x');
    ASSERT_TRUE(sb.append(text81.data(), text81.size()));
    EXPECT_TRUE(sb.usesInlineStorage());
    ASSERT_TRUE(sb.appendChar('y'));
    EXPECT_FALSE(sb.usesInlineStorage());
    EXPECT_EQ(bytesOf(sb), text81 + "y");
    EXPECT_EQ(sb.data()[82], '\0');

    StringBuffer direct(std::string(82, 'z').c_str());
    EXPECT_FALSE(direct.usesInlineStorage());
    StringBuffer small(std::string(81, 'z').c_str());
    EXPECT_TRUE(small.usesInlineStorage());
}

TEST(StringBuffer, GrowsAcrossManyAppendsAndFromItsOwnBytes) {
    StringBuffer sb("ab");
    std::string expected = "ab";
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(sb.append(sb.data(), sb.length()));  // doubles, crossing inline -> heap
        expected += expected;
    }
    EXPECT_EQ(bytesOf(sb), expected);
    ASSERT_TRUE(sb.assign(sb.data() + 2, 3));
    EXPECT_EQ(bytesOf(sb), "aba");
}

TEST(StringBuffer, WipeOnFreeZerosTheBytesItGivesUp) {
    for (std::size_t size : {10u, 200u}) {  // inline and heap storage
        SCOPED_TRACE(size);
        StringBuffer sb;
        sb.setWipeOnFree(true);
        sb.append(std::string(size, 's'));
        const char* storage = sb.data();
        sb.shorten(4);
        EXPECT_EQ(std::string(storage + 4, size - 4), std::string(size - 4, '\0'));
        sb.clear();
        EXPECT_EQ(sb.data(), storage);  // storage is kept for reuse
        EXPECT_EQ(std::string(storage, 4), std::string(4, '\0'));
    }
    StringBuffer plain("keep");
    const char* storage = plain.data();
    plain.clear();
    EXPECT_EQ(std::string(storage + 1, 3), "eep");
}

TEST(StringBuffer, ByteEdits) {
    StringBuffer sb("a\\b\\c");
    EXPECT_EQ(sb.lastByte(), 'c');
    EXPECT_EQ(sb.replaceByte('\\', '/'), 2u);
    EXPECT_EQ(bytesOf(sb), "a/b/c");
    EXPECT_EQ(sb.replaceByte('c', '\0'), 1u);  // a zero at the end leaves the length
    EXPECT_EQ(bytesOf(sb), "a/b/");
    EXPECT_EQ(StringBuffer().lastByte(), 0);
}

TEST(StringBuffer, NameFilter) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"dir\\sub\\file.txt", "dir/sub/file.txt"},
        {"a<b>c*d?e|f", "abcdef"},
        {"c:\"quoted\".txt", "c:\"quoted\".txt"},
        {"<>*?|", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        StringBuffer sb(c.in);
        sb.applyNameFilter();
        EXPECT_EQ(bytesOf(sb), c.out) << c.in;
    }
    // A zero byte inside the name does not hide what follows it.
    StringBuffer zero;
    zero.append("a\0b<c\\d", 7);
    zero.applyNameFilter();
    EXPECT_EQ(bytesOf(zero), std::string("a\0bc/d", 6));
}

TEST(StringBuffer, ConvertSkipsTheConverterWhereNothingWouldChange) {
    const struct {
        const char* label;
        std::uint32_t from;
        std::uint32_t to;
        const char* inHex;
        const char* outHex;
        bool converterRuns;
    } cases[] = {
        {"437 ascii to utf8", 437, 65001, "61 62", "61 62", false},
        {"437 ascii to 1252", 437, 1252, "61", "61", false},
        {"437 ascii to 28591", 437, 28591, "61", "61", false},
        {"437 ascii to 1250", 437, 1250, "61", "61", true},
        {"437 high byte to utf8", 437, 65001, "61 81", "61 C3 BC", true},
        {"850 ascii to utf8", 850, 65001, "61 62", "61 62", true},
        {"20127 to utf8", 20127, 65001, "61 E9", "61 E9", false},
        {"20127 to 1258", 20127, 1258, "E9", "E9", false},
        {"20127 to 28605", 20127, 28605, "E9", "E9", false},
        {"20127 to 437", 20127, 437, "61", "61", true},
        {"zero source", 0, 65001, "81", "81", false},
        {"zero target", 437, 0, "81", "81", false},
        {"equal pages", 1252, 1252, "81", "81", false},
        {"empty text", 850, 65001, "", "", false},
        {"pdf rule in the converter", 437, 65001, "25 50 44 46 2D 31 2E 81", "25 50 44 46 2D 31 2E 81", true},
        {"to utf16 loses the last zero byte", 65001, 1200, "61 62", "61 00 62", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string in = fromHex(c.inHex);
        StringBuffer sb(in.data(), in.size());
        RecordingLog log(true);
        EXPECT_TRUE(sb.convert(c.from, c.to, log));
        EXPECT_EQ(toHex(bytesOf(sb)), toHex(fromHex(c.outHex)));
        EXPECT_EQ(log.has("{EncConvert"), c.converterRuns) << log.joined();
    }
}

TEST(StringBuffer, FailedConvertKeepsWhatTheConverterProduced) {
    StringBuffer sb("abc");
    LogNull log;
    EXPECT_FALSE(sb.convert(65001, 936, log));
    EXPECT_TRUE(sb.isEmpty());
}

TEST(StringBuffer, ComparisonsCopiesAndMoves) {
    StringBuffer a("Hello");
    EXPECT_TRUE(a.equals("Hello"));
    EXPECT_FALSE(a.equals("Hell"));
    EXPECT_TRUE(a.equalsIgnoreCase("hELLO"));
    EXPECT_TRUE(a.beginsWith("He"));
    EXPECT_TRUE(a.endsWith("llo"));
    EXPECT_LT(StringBuffer("abc").compare(StringBuffer("abd")), 0);
    EXPECT_GT(StringBuffer("\xC3").compare(StringBuffer("a")), 0);  // bytes compare unsigned

    StringBuffer longText(std::string(100, 'L').c_str());
    StringBuffer copy(longText);
    EXPECT_EQ(copy, longText);
    StringBuffer moved(std::move(longText));
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(longText.isEmpty());
    EXPECT_EQ(longText.data()[0], '\0');
    StringBuffer shortMoved(std::move(a));
    EXPECT_TRUE(shortMoved.equals("Hello"));
    EXPECT_TRUE(a.isEmpty());
}

}  // namespace
