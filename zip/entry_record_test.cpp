// Entry records: header fields, the extra fields that matter (and broken
// ones), the directory rule, encryption tests, DOS times, and what an entry
// whose header cannot be read reports.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "zip/zip_test_util.h"

namespace {

using od::test::contains;
using od::test::extraRecord;
using od::test::le;
using od::test::openBytes;
using od::test::TestEntry;
using od::test::TestZipBuilder;

std::unique_ptr<od::test::OpenedArchive> openOne(const TestEntry& e, bool verbose = false) {
    TestZipBuilder zip;
    zip.add(e);
    auto a = openBytes(zip.build(), 437, verbose);
    EXPECT_TRUE(a->ok) << a->text();
    return a;
}

TEST(ExtraFields, Zip64ValuesReplaceOnlyTheFieldsThatAskForThem) {
    struct Row {
        const char* label;
        bool usize, csize, offset;  // which 32-bit fields are 0xFFFFFFFF
        std::string data;           // the Zip64 record's data
        std::uint64_t expectUsize, expectCsize, expectOffset;
    };
    const std::uint64_t big = 0x123456789ull;
    const Row rows[] = {
        {"all three", true, true, true, le(big, 8) + le(big + 1, 8) + le(big + 2, 8), big, big + 1, big + 2},
        {"compressed size only", false, true, false, le(big, 8), 1, big, 0},
        {"offset only", false, false, true, le(big, 8), 1, 1, big},
        {"record too short for the second value", true, true, false, le(big, 8) + le(7, 4), big, 0, 0},
        {"no record: 0xFFFFFFFF reads as 0", true, true, false, "", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestEntry e;
        e.name = "big.bin";
        e.data = "x";
        if (row.usize) e.uncompressedSize32 = 0xFFFFFFFFu;
        if (row.csize) e.compressedSize32 = 0xFFFFFFFFu;
        if (row.offset) e.lfhOffset32 = 0xFFFFFFFFu;
        if (!row.data.empty()) e.extra = extraRecord(0x0001, row.data);
        auto a = openOne(e);
        ZipEntryMapped* entry = a->entry(0);
        EXPECT_EQ(entry->getUncompressedSize(), row.expectUsize);
        EXPECT_EQ(entry->getCompressedSize(), row.expectCsize);
        EXPECT_EQ(entry->info()->lfhOffset, row.expectOffset);
    }
}

TEST(ExtraFields, WinZipAes) {
    struct Row {
        std::string extra;
        std::uint32_t keyLength;
        std::uint32_t method;
        std::uint16_t vendorVersion;
    };
    const Row rows[] = {
        {od::test::aesExtra(1, 8), 128, 8, 2},
        {od::test::aesExtra(2, 8), 192, 8, 2},
        {od::test::aesExtra(3, 0, 1), 256, 0, 1},
        {od::test::aesExtra(9, 12), 128, 12, 2},
        // Too short for the method: still AES, the header's method stays.
        {extraRecord(0x9901, le(2, 2) + "AE" + le(3, 1)), 256, 99, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keyLength);
        TestEntry e;
        e.name = "secret.txt";
        e.method = 99;
        e.flags = 1;
        e.extra = row.extra;
        auto a = openOne(e);
        ZipEntryMapped* entry = a->entry(0);
        LogNull quiet;
        EXPECT_TRUE(entry->isAesEncrypted());
        EXPECT_EQ(entry->getAesKeyLength(), row.keyLength);
        EXPECT_EQ(entry->getCompressionMethod(), row.method);
        EXPECT_TRUE(entry->isAesMethod(quiet));           // the header says 99
        EXPECT_FALSE(entry->isPasswordProtected(quiet));  // AES is not traditional
        EXPECT_EQ(entry->info()->aesVendorVersion, row.vendorVersion);
    }
}

TEST(ExtraFields, BrokenRecordsAreStoppedAtTheFieldEnd) {
    struct Row {
        const char* label;
        std::string extra;
        const char* message;  // in the verbose load's log
    };
    const Row rows[] = {
        {"record longer than the field", le(0x7075, 2) + le(200, 2) + "\x01" + le(0, 4) + "long",
         "Extra field record runs past the end of the extra field."},
        {"Zip64 record running past the field", le(0x0001, 2) + le(16, 2) + le(5, 8),
         "Extra field record runs past the end of the extra field."},
        {"three stray bytes", extraRecord(0xCAFE, "ab") + "xyz",
         "Ignoring extra field bytes too short for a record header."},
        {"short Unicode path record", extraRecord(0x7075, "\x01\x02"), "Unicode path extra field holds no name; ignored."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestEntry e;
        e.name = "name.txt";
        e.extra = row.extra;
        e.uncompressedSize32 = 0xFFFFFFFFu;
        auto a = openOne(e, true);
        EXPECT_EQ(a->name(0), "name.txt");
        EXPECT_EQ(a->entry(0)->getUncompressedSize(), 0u);
        EXPECT_TRUE(contains(a->text(), row.message)) << a->text();
    }
}

TEST(ExtraFields, StrongEncryptionHeaderIsShownInVerboseMode) {
    TestEntry e;
    e.name = "strong.bin";
    e.flags = 0x41;
    e.extra = extraRecord(0x0017, le(2, 2) + le(0x660E, 2) + le(128, 2) + le(1, 2));
    auto a = openOne(e, true);
    const std::string text = a->text();
    EXPECT_TRUE(contains(text, "Strong Encryption Header (0x0017)")) << text;
    EXPECT_TRUE(contains(text, "AlgId: 26126")) << text;
    LogNull quiet;
    EXPECT_FALSE(a->entry(0)->isPasswordProtected(quiet));  // bit 6: not traditional
}

TEST(EntryRecord, DirectoryRule) {
    struct Row {
        const char* name;
        std::uint32_t externalAttr;
        std::uint32_t size;
        bool directory;
    };
    const Row rows[] = {
        {"folder/", 0, 0, true},
        {"folder\\", 0, 0, false},
        {"folder\\", 0x10, 0, true},
        {"file.txt", 0x10, 5, true},
        {"folder/", 0, 3, false},
        {"empty.txt", 0x02, 0, false},  // the installer's package has one
        {"", 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEntry e;
        e.name = row.name;
        e.externalAttr = row.externalAttr;
        e.data = std::string(row.size, 'x');
        auto a = openOne(e);
        EXPECT_EQ(a->entry(0)->isDirectory(), row.directory);
    }
}

TEST(EntryRecord, HeaderFieldsAndAnswers) {
    TestEntry e;
    e.name = "data.bin";
    e.data = "12345";
    e.method = 8;
    e.crc = 0xCAFEBABE;
    e.flags = 1;
    auto a = openOne(e);
    ZipEntryMapped* entry = a->entry(0);
    LogNull quiet;
    EXPECT_EQ(entry->getCrc32(), 0xCAFEBABEu);
    EXPECT_EQ(entry->getCompressedSize(), 5u);
    EXPECT_EQ(entry->getCompressionMethod(), 8u);
    EXPECT_EQ(entry->getCompressionLevel(), 6);
    EXPECT_TRUE(entry->isPasswordProtected(quiet));
    EXPECT_FALSE(entry->isAesEncrypted());
    EXPECT_EQ(entry->getAesKeyLength(), 0u);
    EXPECT_EQ(entry->getFileAttributes(), 128u);
    entry->setCompressionMethod(0);
    EXPECT_EQ(entry->getCompressionMethod(), 8u);
    EXPECT_EQ(entry->entryKind(), ZipEntryBase::kArchiveEntry);
    EXPECT_NE(entry->entryId(), 0u);
}

TEST(EntryRecord, IdsAreDistinctAndNonZero) {
    TestZipBuilder zip;
    zip.add("a").add("b").add("c");
    auto a = openBytes(zip.build());
    auto b = openBytes(zip.build());
    std::set<std::uint32_t> ids;
    for (auto* archive : {a.get(), b.get()}) {
        for (std::uint32_t i = 0; i < 3; ++i) ids.insert(archive->entry(i)->entryId());
    }
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids.count(0u), 0u);
}

TEST(EntryRecord, UnreadablePartsFailTheLoadNotTheOpen) {
    struct Row {
        const char* label;
        std::optional<std::uint16_t> nameLen, extraLen, commentLen;
        const char* message;
    };
    // The lengths are made to run past the end of the image.
    const Row rows[] = {
        {"name", std::uint16_t{60000}, std::nullopt, std::nullopt, "Failed to read central dir filename"},
        {"extra", std::nullopt, std::uint16_t{60000}, std::nullopt, "Failed to get central dir extra fields"},
        {"comment", std::nullopt, std::nullopt, std::uint16_t{60000}, "Failed to get central dir comment"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestEntry e;
        e.name = "x.txt";
        e.nameLenField = row.nameLen;
        e.extraLenField = row.extraLen;
        e.commentLenField = row.commentLen;
        TestZipBuilder zip;
        zip.add(e);
        od::test::ArchiveLayout layout;
        layout.countField = 1;
        auto a = openBytes(zip.build(layout));
        ASSERT_TRUE(a->ok) << a->text();  // the walk does not read names
        _twLogger log;
        EXPECT_FALSE(a->entry(0)->ensureCentralLoaded(log));
        EXPECT_TRUE(contains(od::test::textOf(log), row.message)) << od::test::textOf(log);
        EXPECT_TRUE(contains(od::test::textOf(log), "filePosition: ")) << od::test::textOf(log);
        // A partly filled record still answers with what it holds.
        EXPECT_FALSE(a->entry(0)->isDirectory());
    }
}

TEST(EntryRecord, HeaderOutsideTheImageFailsTheLoad) {
    TestZipBuilder zip;
    zip.add("a");
    auto a = openBytes(zip.build());
    ZipEntryInfo info;
    _twLogger log;
    EXPECT_FALSE(info.loadCentralDirInfo(*a->image(), 5000, 437, log));
    EXPECT_TRUE(contains(od::test::textOf(log), "Failed to read central dir header.\r\n    filePosition: 5000"))
        << od::test::textOf(log);
}

TEST(DosTime, DecodingAndRepairs) {
    od::sys::CalendarTime now;
    now.year = 2031;
    now.month = 7;
    now.day = 9;
    now.hour = 8;
    now.minute = 7;
    now.second = 6;
    now.dayOfWeek = 3;
    struct Row {
        const char* label;
        std::uint16_t date, time;
        int year, month, day, hour, minute, second, dayOfWeek;
        bool local;
    };
    const Row rows[] = {
        {"plain", (40 << 9) | (5 << 5) | 17, (13 << 11) | (45 << 5) | 29, 2020, 5, 17, 13, 45, 58, 0, true},
        {"date 0 is now (UTC)", 0, 0, 2031, 7, 9, 8, 7, 6, 3, false},
        {"month 13 is now", (40 << 9) | (13 << 5) | 1, 0, 2031, 7, 9, 8, 7, 6, 3, false},
        {"hour 25, minute 61, second 62 become 0", (40 << 9) | (1 << 5) | 1, (25 << 11) | (61 << 5) | 31, 2020,
         1, 1, 0, 0, 0, 3, true},
        {"31 February becomes the 1st", (41 << 9) | (2 << 5) | 31, 0, 2021, 2, 1, 0, 0, 0, 1, true},
        {"29 February of a leap year stays", (40 << 9) | (2 << 5) | 29, 0, 2020, 2, 29, 0, 0, 0, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TarnwelSysTime t;
        t.setFromDosDateTime(row.date, row.time, now);
        EXPECT_EQ(t.time.year, row.year);
        EXPECT_EQ(t.time.month, row.month);
        EXPECT_EQ(t.time.day, row.day);
        EXPECT_EQ(t.time.hour, row.hour);
        EXPECT_EQ(t.time.minute, row.minute);
        EXPECT_EQ(t.time.second, row.second);
        if (row.local) {
            EXPECT_EQ(t.time.dayOfWeek, row.dayOfWeek);  // computed for real dates
        }
        EXPECT_EQ(t.isLocal, row.local);
    }
}

TEST(DosTime, OverrideWinsOverTheStoredTime) {
    TestEntry e;
    e.name = "t.txt";
    e.dosDate = (40 << 9) | (5 << 5) | 17;
    e.dosTime = 0;
    auto a = openOne(e);
    TarnwelSysTime t;
    a->entry(0)->getLastModTime(t);
    EXPECT_EQ(t.time.day, 17);
    TarnwelSysTime later = t;
    later.time.day = 20;
    a->entry(0)->setLastModTime(later);
    a->entry(0)->getLastModTime(t);
    EXPECT_EQ(t.time.day, 20);
    a->entry(0)->getDosModTime(t);
    EXPECT_EQ(t.time.day, 17);
}

}  // namespace
