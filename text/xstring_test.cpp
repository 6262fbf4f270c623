#include "text/xstring.h"

#include <gtest/gtest.h>

#include <string>

#include "base/system.h"
#include "text/text_test_helpers.h"

using od::test::toHex;

namespace {

struct Forms {
    bool ansi;
    bool utf8;
    bool wide;
    bool wideIsUtf16;
};

void expectForms(const XString& s, Forms f) {
    EXPECT_EQ(s.ansiValid(), f.ansi);
    EXPECT_EQ(s.utf8Valid(), f.utf8);
    EXPECT_EQ(s.wideValid(), f.wide);
    EXPECT_EQ(s.wideIsUtf16(), f.wideIsUtf16);
}

std::u16string utf16Of(const XString& s) { return std::u16string(s.getUtf16(), s.getUtf16Length()); }

TEST(XString, StartsEmptyWithAnsiAndUtf8Valid) {
    XString s;
    expectForms(s, {true, true, false, true});
    EXPECT_TRUE(s.isEmpty());
    const char16_t* wide = s.getUtf16();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(s.getUtf16Length(), 0u);
    EXPECT_STREQ(s.getUtf8(), "");
    EXPECT_STREQ(s.getAnsi(), "");
}

TEST(XString, EachAppendMakesItsFormTheOnlyCurrentOne) {
    XString s;
    s.setFromUtf8("a\xC3\xA9");
    expectForms(s, {false, true, false, true});

    EXPECT_EQ(utf16Of(s), u"a\u00E9");  // made from UTF-8; UTF-8 stays current
    expectForms(s, {false, true, true, true});

    s.appendUtf16(u"\u20AC");
    expectForms(s, {false, false, true, true});
    EXPECT_STREQ(s.getUtf8(), "a\xC3\xA9\xE2\x82\xAC");
    expectForms(s, {false, true, true, true});

    const char32_t smile[] = {0x1F600};
    s.appendUtf32(smile, 1);
    expectForms(s, {false, false, true, false});
    EXPECT_EQ(utf16Of(s), u"a\u00E9\u20AC\U0001F600");  // UTF-32 turned into UTF-16 in place
    expectForms(s, {false, false, true, true});
    EXPECT_STREQ(s.getUtf8(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

    s.appendUtf8("!");
    expectForms(s, {false, true, false, true});
    EXPECT_STREQ(s.getUtf8(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!");

    s.clear();
    expectForms(s, {true, true, false, true});
    EXPECT_TRUE(s.isEmpty());
}

TEST(XString, AnsiAppendsStayAnsiWhileTheAnsiFormIsCurrent) {
    XString s;
    s.appendAnsi("ab");
    s.appendAnsi("cd");
    expectForms(s, {true, false, false, true});
    EXPECT_STREQ(s.getAnsi(), "abcd");
    EXPECT_STREQ(s.getUtf8(), "abcd");
    expectForms(s, {true, true, false, true});
    s.appendUtf8("e");
    s.appendAnsi("f");  // the ANSI form is stale: converted and appended as UTF-8
    expectForms(s, {false, true, false, true});
    EXPECT_STREQ(s.getUtf8(), "abcdef");
}

TEST(XString, LeadingByteOrderMarksOfAppendedTextAreSkipped) {
    XString s;
    s.appendUtf8("\xEF\xBB\xBF" "a");
    const char16_t bomLe[] = {0xFEFF, u'b'};
    s.appendUtf16(bomLe, 2);
    const char16_t bomBe[] = {0xFFFE, u'c'};
    s.appendUtf16(bomBe, 2);
    const char32_t bom32[] = {0xFEFF, U'd'};
    s.appendUtf32(bom32, 2);
    const char32_t bom32Be[] = {0xFFFE0000, U'e'};
    s.appendUtf32(bom32Be, 2);
    s.appendUtf8("\xEF\xBB\xBF" "f\xEF\xBB\xBF");  // only a leading mark
    EXPECT_STREQ(s.getUtf8(), "abcdef\xEF\xBB\xBF");
}

TEST(XString, AnsiFormFollowsTheProcessCodePage) {
    if (od::sys::ansiCodePage() == 65001) {
        XString s;
        s.setFromAnsi("\xC3\xA9");
        EXPECT_STREQ(s.getUtf8(), "\xC3\xA9");
        GTEST_SKIP() << "ANSI is UTF-8 here; the lossy cases need a single-byte ANSI page";
    }
    ASSERT_EQ(od::sys::ansiCodePage(), 1252u) << "the cases below are written for 1252";
    XString fromAnsi;
    fromAnsi.setFromAnsi("caf\xE9 \x80");
    EXPECT_STREQ(fromAnsi.getUtf8(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(utf16Of(fromAnsi), u"caf\u00E9 \u20AC");

    // What 1252 cannot hold is lost in the ANSI form only.
    XString s;
    s.setFromUtf8("a\xE2\x82\xAC\xC4\x81");  // a, euro sign, a with macron
    EXPECT_EQ(toHex(std::string(s.getAnsi())), "61 80 3F");
    EXPECT_STREQ(s.getUtf8(), "a\xE2\x82\xAC\xC4\x81");
    // Appending ANSI text must not make that loss permanent.
    s.appendAnsi("\xE9");
    EXPECT_STREQ(s.getUtf8(), "a\xE2\x82\xAC\xC4\x81\xC3\xA9");
}

TEST(XString, TextWithZerosAndLongText) {
    XString s;
    const char16_t withZero[] = {u'a', 0, u'b'};
    s.setFromUtf16(withZero, 3);
    EXPECT_EQ(s.getUtf16Length(), 3u);
    EXPECT_EQ(std::string(s.getUtf8(), s.getUtf8Sb().length()), std::string("a\0b", 3));

    std::string longText;
    for (int i = 0; i < 500; ++i) longText += "\xD0\x96";  // Cyrillic Zhe
    s.setFromUtf8(longText.c_str());
    EXPECT_EQ(s.getUtf16Length(), 500u);
    s.appendUtf16(s.getUtf16(), s.getUtf16Length());  // its own text
    EXPECT_EQ(s.getUtf8Sb().length(), 2000u);
}

TEST(XString, CopiesMovesAndAppendsOfAnother) {
    XString a;
    a.setFromUtf16(u"\u00E9t\u00E9");
    XString b(a);
    EXPECT_STREQ(b.getUtf8(), "\xC3\xA9t\xC3\xA9");
    XString c(std::move(a));
    EXPECT_EQ(utf16Of(c), u"\u00E9t\u00E9");
    EXPECT_TRUE(a.isEmpty());
    c.appendX(c);
    b.setFromX(c);
    EXPECT_TRUE(b.equalsUtf8("\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9"));
}

TEST(XString, WipeOnFreeReachesEveryForm) {
    XString s;
    s.setWipeOnFree(true);
    s.setFromUtf8("secret");
    EXPECT_TRUE(s.wipeOnFree());
    EXPECT_TRUE(s.getUtf8Sb().wipeOnFree());
    EXPECT_TRUE(s.getAnsiSb().wipeOnFree());
}

TEST(XString, LogValuesAreUtf8) {
    RecordingLog log;
    XString s;
    s.setFromUtf16(u"\u00E9");
    EXPECT_TRUE(log.LogDataX("name", s));
    EXPECT_TRUE(log.LogDataX("empty", XString()));
    EXPECT_TRUE(log.LogDataSb("sb", StringBuffer("x y")));
    EXPECT_EQ(log.joined(), "name=\xC3\xA9\nempty=\nsb=x y\n");

    log.PushSuppress(true);
    EXPECT_TRUE(log.LogDataX("hidden", s));
    EXPECT_TRUE(log.LogDataSb("hidden", StringBuffer("x")));
    log.PopSuppress();
    EXPECT_FALSE(log.has("hidden=x"));
    EXPECT_EQ(log.lines.size(), 3u);
}

}  // namespace
