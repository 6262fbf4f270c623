#include "text/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/system.h"
#include "text/encoding_convert.h"

namespace {

TEST(System, CodePagesAreKnown) {
    EXPECT_NE(od::sys::ansiCodePage(), 0u);
    EXPECT_NE(od::sys::oemCodePage(), 0u);
}

TEST(Charset, NamesGiveCodePagesAndBomWishes) {
    const std::uint32_t ansi = od::sys::ansiCodePage();
    const std::uint32_t oem = od::sys::oemCodePage();
    const struct {
        const char* name;
        bool ok;
        std::uint32_t codePage;
        int bom;
    } cases[] = {
        {"utf-8", true, 65001, 0},          {"UTF-8", true, 65001, 0},
        {"bom-utf-8", true, 65001, 1},      {"BOM:utf-16", true, 1200, 1},
        {"no-bom-utf-8", true, 65001, 2},   {"no-bom:utf-32be", true, 12001, 2},
        {"utf-16", true, 1200, 0},          {"utf-16be", true, 1201, 0},
        {"utf-32", true, 12000, 0},         {"utf-32be", true, 12001, 0},
        {"us-ascii", true, 20127, 0},       {"ibm437", true, 437, 0},
        {"cp437", true, 437, 0},            {"cp850", true, 850, 0},
        {"windows-1250", true, 1250, 0},    {"Windows-1258", true, 1258, 0},
        {"iso-8859-1", true, 28591, 0},     {"latin1", true, 28591, 0},
        {"iso-8859-9", true, 28599, 0},     {"iso-8859-15", true, 28605, 0},
        {"utf-7", true, 65000, 0},          {"shift_jis", true, 932, 0},
        {"ks_c_5601-1987", true, 949, 0},   {"iso-2022-jp", true, 50220, 0},
        {"iso-2022-kr", true, 50225, 0},    {"ibm037", true, 37, 0},
        {"x-mac-arabic", true, 10004, 0},   {"maccentraleurope", true, 10029, 0},
        {"MS932", true, 932, 0},            {"Windows-31J", true, 932, 0},
        {"Shift-JIS", true, 932, 0},        {"EUC-KR", true, 949, 0},
        {"uhc", true, 949, 0},              {"windows-949", true, 949, 0},
        {"csISO2022JP", true, 50221, 0},    {"CP50222", true, 50222, 0},
        {"csISO2022KR", true, 50225, 0},    {"UTF-7", true, 65000, 0},
        {"unicode-2-0-utf-7", true, 65000, 0}, {"EBCDIC-CP-US", true, 37, 0},
        {"cp037", true, 37, 0},             {"MacArabic", true, 10004, 0},
        {"windows-1252", true, 1252, 0},    {"UTF-32LE", true, 12000, 0},
        {"ucs-2", true, 1200, 0},           {"ISO-8859-8-I", true, 38598, 0},
        {"default", true, 0, 0},            {"X-User-Defined", true, 0, 0},
        {"ansi", true, ansi, 0},            {"ANSI", true, ansi, 0},
        {"", true, ansi, 0},                {nullptr, true, ansi, 0},
        {"OEM", true, oem, 0},              {"bom-ansi", true, ansi, 1},
        {"klingon", false, 0, 0},           {"utf-8x", false, 0, 0},
        {"utf", false, 0, 0},               {"bom-", false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        _twCharset charset;
        EXPECT_EQ(charset.setCharsetByName(c.name), c.ok);
        EXPECT_EQ(charset.getCodePage(), c.codePage);
        EXPECT_EQ(charset.getBomPreference(), c.bom);
    }
}

TEST(Charset, KeepsTheNameItWasSetFrom) {
    _twCharset charset;
    charset.setCharsetByName("no-bom:Windows-1252");
    EXPECT_TRUE(charset.getName().equals("Windows-1252"));
    charset.setByCodePage(28592);
    EXPECT_TRUE(charset.getName().equals("iso-8859-2"));
    EXPECT_EQ(charset.getCodePage(), 28592u);
}

TEST(Charset, EveryConvertedPageHasANameThatLeadsBack) {
    std::vector<std::uint32_t> pages = {37,    437,   850,   932,   949,   1200,  1201,  10004, 12000, 12001,
                                        20127, 38598, 50220, 50221, 50222, 50225, 65000, 65001};
    for (std::uint32_t cp = 1250; cp <= 1258; ++cp) pages.push_back(cp);
    for (std::uint32_t cp = 28591; cp <= 28605; ++cp) {
        if (cp != 28602) pages.push_back(cp);
    }
    for (std::uint32_t cp : pages) {
        SCOPED_TRACE(cp);
        EXPECT_TRUE(EncodingConvert::isSupported(cp));
        const char* name = _twCharset::preferredName(cp);
        ASSERT_NE(name, nullptr);
        _twCharset charset;
        EXPECT_TRUE(charset.setCharsetByName(name));
        EXPECT_EQ(charset.getCodePage(), cp);
    }
}

TEST(Charset, TablesAreSortedAndAgree) {
    using od::codepage::kCharsetNameCount;
    using od::codepage::kCharsetNames;
    using od::codepage::kPreferredNameCount;
    using od::codepage::kPreferredNames;
    for (std::size_t i = 1; i < kCharsetNameCount; ++i) {
        EXPECT_LT(std::strcmp(kCharsetNames[i - 1].name, kCharsetNames[i].name), 0) << kCharsetNames[i].name;
    }
    for (std::size_t i = 0; i < kCharsetNameCount; ++i) {
        for (const char* c = kCharsetNames[i].name; *c; ++c) EXPECT_FALSE(*c >= 'A' && *c <= 'Z') << c;
    }
    for (std::size_t i = 0; i < kPreferredNameCount; ++i) {
        if (i) {
            EXPECT_LT(kPreferredNames[i - 1].codePage, kPreferredNames[i].codePage);
        }
        std::uint32_t codePage = 0;
        EXPECT_TRUE(_twCharset::lookupName(kPreferredNames[i].name, codePage)) << kPreferredNames[i].name;
        EXPECT_EQ(codePage, kPreferredNames[i].codePage) << kPreferredNames[i].name;
    }
}

}  // namespace
