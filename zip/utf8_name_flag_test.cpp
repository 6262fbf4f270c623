// Marking names as UTF-8: which entries get the flag, that only the two flag
// bytes of each change, and the names a code-page-1200 reader sees after.
#include "zip/utf8_name_flag.h"

#include <gtest/gtest.h>

#include <optional>

#include "zip/zip_test_util.h"

namespace {

using od::NameFlagState;
using od::test::Bytes;
using od::test::TestEntry;
using od::test::TestZipBuilder;

TEST(Utf8NameFlag, MarksUnflaggedUtf8NamesOnly) {
    struct Row {
        const char* label;
        std::string stored;
        std::uint16_t flags;
        std::string extra;
        NameFlagState state;
        std::optional<std::string> nameAfter;  // as read with code page 1200, where it matters
    };
    const Row rows[] = {
        {"plain ASCII", "install.inf", 0, "", NameFlagState::kMarked, "install.inf"},
        {"UTF-8 without the flag", "S\xC3\xB8knad/a.psn", 0, "", NameFlagState::kMarked, "S\xC3\xB8knad/a.psn"},
        {"already flagged", "Zarure Dozoviv.psn", 0x800, "", NameFlagState::kAlreadyUtf8, "Zarure Dozoviv.psn"},
        {"code page 437", "S\x9Bknad.psn", 0, "", NameFlagState::kNotUtf8, std::nullopt},
        {"UTF-16LE", std::string("i\0n\0f\0", 6), 0, "", NameFlagState::kUtf16Le, "inf"},
        {"zero bytes, not UTF-16LE", std::string("a\0\x01\0", 4), 0, "", NameFlagState::kNotUtf8, std::nullopt},
        {"code page 437 with a Unicode path", "S\x9Bknad.psn", 0, od::test::unicodePathExtra("S\xC3\xB8knad.psn", "S\x9Bknad.psn"),
         NameFlagState::kUnicodePathField, "S\xC3\xB8knad.psn"},
        {"flagged but not UTF-8", "a\xFF.psn", 0x800, "", NameFlagState::kFlaggedNotUtf8, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestEntry e;
        e.name = row.stored;
        e.flags = row.flags;
        e.extra = row.extra;
        e.data = "payload";
        e.crc = 0x12345678;
        TestZipBuilder zip;
        zip.add("first.txt").add(e);
        const Bytes before = zip.build();
        Bytes bytes = before;
        std::vector<od::EntryNameFlag> entries;
        _twLogger log;
        ASSERT_TRUE(od::markUtf8Names(bytes, 1200, entries, log)) << od::test::textOf(log);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].state, NameFlagState::kMarked);
        EXPECT_EQ(entries[0].name, "first.txt");
        EXPECT_EQ(entries[1].state, row.state);
        EXPECT_EQ(entries[1].storedName, row.stored);
        if (row.nameAfter) {
            EXPECT_EQ(entries[1].name, *row.nameAfter);
        }

        // Only bit 11 of the flags changed, in both headers of each marked
        // entry: two headers for "first.txt", two more when this one is marked.
        ASSERT_EQ(bytes.size(), before.size());
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == before[i]) continue;
            EXPECT_EQ(bytes[i], before[i] | 0x08) << "at " << i;
            changed.push_back(i);
        }
        EXPECT_EQ(changed.size(), row.state == NameFlagState::kMarked ? 4u : 2u);

        // Read again, every entry reads the same name.
        auto reopened = od::test::openBytes(bytes, 1200);
        ASSERT_TRUE(reopened->ok);
        EXPECT_EQ(reopened->name(1), entries[1].name);
    }
}

TEST(Utf8NameFlag, RefusesArchivesItCannotFollow) {
    TestEntry misplaced;
    misplaced.name = "install.inf";
    misplaced.lfhOffset32 = 3;  // no local header there
    TestZipBuilder zip;
    zip.add("a.txt").add(misplaced);
    struct Row {
        const char* label;
        Bytes bytes;
        const char* message;
    } rows[] = {
        {"local header not where the central header says", zip.build(), "No local header"},
        {"not an archive", od::test::toBytes("just some text"), ""},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.label);
        const Bytes before = row.bytes;
        std::vector<od::EntryNameFlag> entries;
        _twLogger log;
        EXPECT_FALSE(od::markUtf8Names(row.bytes, 1200, entries, log));
        EXPECT_EQ(row.bytes, before);
        EXPECT_TRUE(entries.empty());
        EXPECT_TRUE(od::test::contains(od::test::textOf(log), row.message)) << od::test::textOf(log);
    }
}

}  // namespace
