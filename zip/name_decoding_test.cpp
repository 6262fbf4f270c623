// Entry names: the code page guess, the UTF-8 test, the UTF-8 flag, the
// Unicode path field, UTF-16LE names, the name filter and comments.
#include <gtest/gtest.h>

#include <string>

#include "zip/name_code_page.h"
#include "zip/zip_test_util.h"

namespace {

using od::test::openBytes;
using od::test::TestEntry;
using od::test::TestZipBuilder;

std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(GuessNameCodePage, Table) {
    struct Row {
        const char* label;
        std::uint32_t codePage;
        std::string bytes;
        std::uint32_t expected;
    };
    const Row rows[] = {
        {"empty keeps the page", 437, "", 437},
        {"ASCII keeps the page", 437, "readme.txt", 437},
        {"UTF-8 letter (C3 A9) is UTF-8", 437, bytesOf({'c', 'a', 'f', 0xC3, 0xA9}), 65001},
        {"C4 then a letter is 1252", 437, bytesOf({0xC4, 'r', 'e'}), 1252},
        {"high bytes outside the ranges stay 437", 437, bytesOf({0x86, 0x9B, 0x91, 0xE9}), 437},
        {"850 guesses too", 850, bytesOf({0xC5, 's', 'a'}), 1252},
        {"lowest range edge A6", 437, bytesOf({0xA6}), 1252},
        {"A5 is outside", 437, bytesOf({0xA5}), 437},
        {"EF-FF range", 437, bytesOf({0xFF}), 1252},
        {"installer page 1200 never guesses", 1200, bytesOf({0xC3, 0xA9}), 1200},
        {"1252 never guesses", 1252, bytesOf({0xC3, 0xA9}), 1252},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(od::guessNameCodePage(row.codePage, reinterpret_cast<const std::uint8_t*>(row.bytes.data()),
                                        row.bytes.size()),
                  row.expected);
    }
}

TEST(IsValidUtf8, Table) {
    struct Row {
        std::string bytes;
        bool valid;
    };
    const Row rows[] = {
        {"", true},
        {bytesOf({0xEF, 0xBB, 0xBF}), true},
        {"abc", true},
        {bytesOf({0x7F}), false},  // DEL is not accepted
        {bytesOf({0xC3, 0xA9}), true},
        {bytesOf({0xC3}), false},  // cut short
        {bytesOf({0xE2, 0x82, 0xAC}), true},
        {bytesOf({0xE2, 0x82}), false},
        {bytesOf({0xF0, 0x9F, 0x98, 0x80}), true},
        {bytesOf({0x80}), false},
        {bytesOf({0xF8, 0x80, 0x80, 0x80, 0x80}), false},
        {bytesOf({0xC0, 0x80}), true},        // overlong forms pass
        {bytesOf({0xED, 0xA0, 0x80}), true},  // so do surrogates
        {bytesOf({0xC3, 'a'}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(od::isValidUtf8(reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size()),
                  row.valid);
    }
    // Only the first 128 KiB are looked at.
    std::string longText(0x20000, 'a');
    longText.push_back(static_cast<char>(0xFF));
    EXPECT_TRUE(od::isValidUtf8(reinterpret_cast<const std::uint8_t*>(longText.data()), longText.size()));
}

TestEntry named(const std::string& name, std::uint16_t flags = 0, const std::string& extra = "") {
    TestEntry e;
    e.name = name;
    e.flags = flags;
    e.extra = extra;
    return e;
}

TEST(EntryName, DecodedByFlagFieldAndCodePage) {
    struct Row {
        const char* label;
        TestEntry entry;
        std::uint32_t codePage;
        std::string expected;
    };
    const std::string utf16 = bytesOf({'S', 0, 0xF8, 0, 'k', 0, '/', 0, 'a', 0});  // ends in a zero byte
    const std::string utf16Odd = bytesOf({'a', 0, 0x42});                        // truly odd in the header
    const Row rows[] = {
        {"flag 11: bytes used as they are", named(bytesOf({'S', 0xC3, 0xB8, '\\', 'x'}), 0x800), 437,
         "S\xC3\xB8/x"},
        {"flag 11: invalid UTF-8 is not checked", named(bytesOf({'a', 0xFF}), 0x800), 437, "a\xFF"},
        {"437 plain", named(bytesOf({'a', 0x86, 0x9B}), 0, ""), 437, "a\xC3\xA5\xC2\xA2"},
        {"437 guess: UTF-8", named(bytesOf({'S', 0xC3, 0xB8, 'k'})), 437, "S\xC3\xB8k"},
        {"437 guess: 1252", named(bytesOf({0xC5, 's', 'a'})), 437, "\xC3\x85sa"},
        {"1252 page", named(bytesOf({0xE9})), 1252, "\xC3\xA9"},
        {"backslash becomes slash", named("dir\\file.txt"), 437, "dir/file.txt"},
        {"Unicode path field wins",
         named("old.txt", 0, od::test::unicodePathExtra("S\xC3\xB8knad.txt", "old.txt")), 437, "S\xC3\xB8knad.txt"},
        {"Unicode path field wins over flag 11",
         named("old.txt", 0x800, od::test::unicodePathExtra("new.txt", "old.txt")), 437, "new.txt"},
        {"stale Unicode path field (entry renamed) is ignored",
         named("renamed.txt", 0, od::test::unicodePathExtra("new.txt", "old.txt")), 437, "renamed.txt"},
        {"Unicode path field of another version is ignored",
         named("kept.txt", 0, od::test::unicodePathExtra("new.txt", "kept.txt", 2)), 437, "kept.txt"},
        {"short Unicode path field is ignored", named("kept.txt", 0, od::test::extraRecord(0x7075, "\x01\x00\x00")),
         437, "kept.txt"},
        {"Unicode path field with no name is ignored",
         named("kept.txt", 0, od::test::extraRecord(0x7075, std::string("\x01\x00\x00\x00\x00", 5))), 437,
         "kept.txt"},
        {"UTF-16LE with page 1200", named(utf16), 1200, "S\xC3\xB8k/a"},
        {"UTF-16LE odd length ends in U+FFFD", named(utf16Odd), 1200, "a\xEF\xBF\xBD"},
        {"unconvertible page falls back to 437", named(bytesOf({'a', 0x81})), 42, "a\xC3\xBC"},
        {"filter drops < > * ? |", named("a<b>c*d?e|f:g\"h"), 437, "abcdef:g\"h"},
        {"trailing zero bytes are dropped", named(std::string("ab\0\0", 4)), 437, "ab"},
        {"Unicode path field checked against the name with its trailing zero bytes",
         named(std::string("ab\0", 3), 0, od::test::unicodePathExtra("n\xC3\xA9.txt", std::string("ab\0", 3))), 437,
         "n\xC3\xA9.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestZipBuilder zip;
        zip.add(row.entry);
        auto a = openBytes(zip.build(), row.codePage);
        ASSERT_TRUE(a->ok) << a->text();
        EXPECT_EQ(a->name(0), row.expected);
    }
}

TEST(EntryName, CodePageInForceAtFirstUseCounts) {
    TestZipBuilder zip;
    zip.add(named(bytesOf({0xE9})));
    auto a = openBytes(zip.build(), 437);
    a->system->setOemCodePage(1252);  // after the open, before the first use
    EXPECT_EQ(a->name(0), "\xC3\xA9");
    a->system->setOemCodePage(437);  // decoded once: no change any more
    EXPECT_EQ(a->name(0), "\xC3\xA9");
}

TEST(EntryComment, FollowsTheNameCodePage) {
    TestEntry e = named(bytesOf({'S', 0xC3, 0xB8}));  // guessed UTF-8
    e.comment = bytesOf({0xC3, 0xA6, '\\'});
    // With the name from a Unicode path field, the comment is guessed on its own.
    TestEntry plain = named("plain.txt", 0, od::test::unicodePathExtra("uni.txt", "plain.txt"));
    plain.comment = bytesOf({0xC5, 'x'});
    TestZipBuilder zip;
    TestEntry ascii = named("ascii.txt");  // a name read in 437 takes its comment along
    ascii.comment = bytesOf({0xC5, 'x'});
    zip.add(e).add(plain).add(ascii).add(named("none"));
    auto a = openBytes(zip.build(), 437);
    StringBuffer comment;
    a->entry(0)->getComment(comment);
    EXPECT_EQ(comment.view(), "\xC3\xA6/");
    a->entry(1)->getComment(comment);
    EXPECT_EQ(comment.view(), "\xC3\x85x");
    a->entry(2)->getComment(comment);
    EXPECT_EQ(comment.view(), "\xE2\x94\xBCx");
    a->entry(3)->getComment(comment);
    EXPECT_TRUE(comment.isEmpty());
}

TEST(EntryName, StaleUnicodePathFieldIsLogged) {
    TestZipBuilder zip;
    zip.add(named("renamed.txt", 0, od::test::unicodePathExtra("new.txt", "old.txt")));
    auto a = openBytes(zip.build());
    ASSERT_TRUE(a->entry(0)->ensureCentralLoaded(a->log));
    EXPECT_TRUE(od::test::contains(a->text(), "Unicode path extra field does not belong to the stored name; ignored."))
        << a->text();
}

TEST(EntryName, HexShowsTheStoredBytes) {
    TestZipBuilder zip;
    zip.add(named(bytesOf({'A', 0xE9})));
    auto a = openBytes(zip.build());
    StringBuffer hex;
    a->entry(0)->getFileNameHex(hex);
    EXPECT_EQ(hex.view(), "41E9");
}

}  // namespace
