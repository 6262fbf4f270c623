// The end record search, the Zip64 records and the central directory walk:
// every failure message, the edge positions of the end record, and what an
// open reads.
#include <gtest/gtest.h>

#include <string>

#include "zip/zip_entry_info.h"
#include "zip/zip_test_util.h"

namespace {

using od::test::ArchiveLayout;
using od::test::Bytes;
using od::test::contains;
using od::test::openBytes;
using od::test::TestEntry;
using od::test::TestZipBuilder;

TestZipBuilder threeFiles() {
    TestZipBuilder zip;
    zip.add("one.txt", "1").add("two.txt", "22").add("three.txt", "333");
    return zip;
}

struct FailureRow {
    const char* label;
    Bytes image;
    std::string message;  // the lines the log must hold, in order
};

TEST(CentralDir, FailuresAndTheirMessages) {
    const Bytes good = threeFiles().build();
    auto cut = [](Bytes b, std::size_t drop) {
        b.resize(b.size() - drop);
        return b;
    };
    ArchiveLayout bigCount;
    bigCount.countField = 5;
    bigCount.comment = "enough comment for a 46-byte read";  // so the walk reads the end record
    ArchiveLayout stub;
    stub.prefix = "MZ-stub-bytes";
    stub.offsetsCountPrefix = false;
    ArchiveLayout badComment;
    badComment.comment = "short";
    badComment.commentLenField = 400;
    ArchiveLayout pushedOut;
    pushedOut.comment = std::string(65535, 'c');
    pushedOut.trailing = std::string(2000, 't');
    ArchiveLayout zip64;
    zip64.zip64 = true;
    Bytes zip64Lost = threeFiles().build(zip64);
    // Point the locator past the end of the image.
    const std::size_t locatorOffsetAt = zip64Lost.size() - 22 - 20 + 8;
    zip64Lost[locatorOffsetAt + 4] = 0x7F;

    const FailureRow rows[] = {
        {"empty image", {}, "Failed to read end chunk."},
        {"one byte", {0x50}, "Failed to find end-of-central-directory-record."},
        {"eighteen bytes holding the signature", cut(Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0},
                                                     4),
         "Failed to find end-of-central-directory-record."},
        {"no end signature", Bytes(5000, 0x41), "Failed to find end-of-central-directory-record."},
        {"comment pushes the record out of the tail", threeFiles().build(pushedOut),
         "Failed to find end-of-central-directory-record."},
        {"signature 19 bytes before the end", cut(good, 3),
         "Not enough bytes remaining to fulfill memory-data request.\r\n"
         "  Failed to read the end-of-central-dir-record."},
        {"signature 21 bytes before the end", cut(good, 1), "Failed to read the end-of-central-dir-record."},
        {"comment runs past the end", threeFiles().build(badComment), "commentLen: 400\r\n"
                                                                      "  Not enough bytes remaining to fulfill memory-data request.\r\n"
                                                                      "  Failed to read the zip file comment."},
        {"Zip64 record outside the image", zip64Lost,
         "Found Zip64 end-of-central-dir-locator.\r\n"
         "  Address is beyond data length\r\n"},
        {"count larger than the directory", threeFiles().build(bigCount),
         "Did not find central file header signature.\r\n  index: 3\r\n"},
        {"stub the positions do not count", threeFiles().build(stub),
         "Did not find central file header signature.\r\n  index: 0\r\n  filePos: 119\r\n"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.label);
        auto a = openBytes(row.image);
        EXPECT_FALSE(a->ok);
        EXPECT_TRUE(contains(a->text(), row.message)) << a->text();
    }
    // The Zip64 row ends with the record's own message.
    auto a = openBytes(zip64Lost);
    EXPECT_TRUE(contains(a->text(), "Failed to read the Zip64 end-of-central-dir-record.")) << a->text();
}

TEST(CentralDir, AFailedWalkKeepsTheEntriesReadSoFar) {
    ArchiveLayout layout;
    layout.countField = 5;
    auto a = openBytes(threeFiles().build(layout));
    EXPECT_FALSE(a->ok);
    ASSERT_EQ(a->count(), 3u);
    EXPECT_EQ(a->name(2), "three.txt");
}

TEST(CentralDir, HeaderOutsideTheImageFailsTheWalk) {
    auto bytes = threeFiles().build();
    // Central directory position far beyond the image.
    const std::size_t posField = bytes.size() - 22 + 16;
    bytes[posField + 3] = 0x10;
    auto a = openBytes(bytes);
    EXPECT_FALSE(a->ok);
    EXPECT_TRUE(contains(a->text(), "Failed to access Nth central directory header.\r\n  index: 0\r\n  filePos: "))
        << a->text();
}

TEST(CentralDir, EndRecordPositions) {
    // An empty archive is the end record alone: it opens with no entries and
    // is too close to the start to have a Zip64 locator in front of it.
    auto empty = openBytes(TestZipBuilder().build());
    ASSERT_TRUE(empty->ok) << empty->text();
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_EQ(empty->loc.endCentralDirPos, 0u);
    EXPECT_EQ(empty->image()->bytesRequested(), 22u + 22u);

    const Bytes good = threeFiles().build();
    auto a = openBytes(good);
    ASSERT_TRUE(a->ok);
    EXPECT_EQ(a->loc.endCentralDirPos, good.size() - 22);
    EXPECT_EQ(a->loc.zip64LocatorPos, 0u);
    EXPECT_EQ(a->loc.numCentralDirEntries, 3u);
    EXPECT_TRUE(contains(a->text(), "numCentralDirEntries: 3\r\n  szCentralDir: ")) << a->text();

    // A stub that the stored positions count opens like any archive.
    ArchiveLayout stub;
    stub.prefix = "MZ-stub-bytes";
    auto withStub = openBytes(threeFiles().build(stub));
    ASSERT_TRUE(withStub->ok) << withStub->text();
    EXPECT_EQ(withStub->name(0), "one.txt");
}

TEST(CentralDir, CommentHoldingTheSignatureGivesTheLaterRecord) {
    // The comment holds a complete empty end record; being nearest the end,
    // it is the one taken.
    Bytes fake;
    od::test::putLe(fake, 0x06054B50, 4);
    od::test::putLe(fake, 0, 18);
    ArchiveLayout layout;
    layout.comment = "note:" + std::string(fake.begin(), fake.end());
    const Bytes bytes = threeFiles().build(layout);
    auto a = openBytes(bytes);
    ASSERT_TRUE(a->ok) << a->text();
    EXPECT_EQ(a->loc.endCentralDirPos, bytes.size() - 22);
    EXPECT_EQ(a->count(), 0u);

    // Without the fake, the comment is read and kept as stored.
    layout.comment = "Package comment";
    auto b = openBytes(threeFiles().build(layout));
    ASSERT_TRUE(b->ok);
    EXPECT_EQ(b->comment.view(), "Package comment");
    EXPECT_TRUE(contains(b->text(), "commentLen: 15\r\n  comment: Package comment\r\n")) << b->text();
}

TEST(CentralDir, Zip64RecordsGiveCountSizeAndPosition) {
    ArchiveLayout layout;
    layout.zip64 = true;
    auto a = openBytes(threeFiles().build(layout));
    ASSERT_TRUE(a->ok) << a->text();
    EXPECT_EQ(a->count(), 3u);
    EXPECT_NE(a->loc.zip64LocatorPos, 0u);
    EXPECT_NE(a->loc.zip64EndCentralDirPos, 0u);
    const std::string text = a->text();
    EXPECT_TRUE(contains(text, "Found Zip64 end-of-central-dir-locator.\r\n"
                               "  Found Zip64 end-of-central-dir-record.\r\n"
                               "  numCentralDirEntries64: 3\r\n"
                               "  szCentralDir64: "))
        << text;
    EXPECT_TRUE(contains(text, "posCentralDir64: ")) << text;
}

TEST(CentralDir, LocatorWithoutZip64RecordIsIgnored) {
    ArchiveLayout layout;
    layout.zip64 = true;
    Bytes bytes = threeFiles().build(layout);
    const std::size_t recordAt = bytes.size() - 22 - 20 - 56;
    bytes[recordAt] = 'X';
    auto a = openBytes(bytes);
    // The all-ones fields are then used as they stand.
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->loc.zip64EndCentralDirPos, 0u);
    EXPECT_EQ(a->loc.numCentralDirEntries, 0xFFFFu);
    EXPECT_EQ(a->loc.posCentralDir, 0xFFFFFFFFu);
    EXPECT_FALSE(contains(a->text(), "Found Zip64 end-of-central-dir-record.")) << a->text();
}

TEST(CentralDir, AbsurdCountsEndAtTheImage) {
    struct Row {
        const char* label;
        std::uint64_t count;
        bool ok;
    };
    const Row rows[] = {
        // Read as a signed number, a count with the top bit set is no count.
        {"negative", 0x8000000000000000ull, true},
        {"2^40 headers in a tiny image", 1ull << 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ArchiveLayout layout;
        layout.zip64 = true;
        layout.zip64Count = row.count;
        auto a = openBytes(threeFiles().build(layout));
        EXPECT_EQ(a->ok, row.ok) << a->text();
        EXPECT_EQ(a->count(), row.ok ? 0u : 3u);
    }
}

TEST(CentralDir, TheWalkReadsOnlyTheFixedHeaders) {
    TestZipBuilder zip;
    for (int i = 0; i < 50; ++i) {
        TestEntry e;
        e.name = "folder/entry-with-a-long-name-" + std::to_string(i) + ".txt";
        e.extra = od::test::unicodePathExtra("unicode-" + std::to_string(i));
        e.comment = "an entry comment";
        e.externalAttr = 0x10;  // folders, so the encryption check reads none of them
        zip.add(e);
    }
    const Bytes bytes = zip.build();
    auto a = openBytes(bytes);
    ASSERT_TRUE(a->ok) << a->text();
    const std::uint64_t tail = std::min<std::uint64_t>(bytes.size(), 0x10400);
    // The tail, the locator check, the end record, then 46 bytes per header.
    EXPECT_EQ(a->image()->bytesRequested(), tail + 20 + 22 + 50 * 46);
    EXPECT_EQ(a->entry(49)->info(), nullptr);  // nothing decoded yet
}

TEST(CentralDir, VerboseWalkPreloadsEachEntry) {
    auto a = openBytes(threeFiles().build(), 437, true);
    ASSERT_TRUE(a->ok);
    const std::string text = a->text();
    EXPECT_TRUE(contains(text, "preLoadEntryInfo:\r\n    index: 2\r\n    loadCentralDirInfo:\r\n"
                               "      filenameQP: three.txt\r\n"))
        << text;
    EXPECT_TRUE(a->entry(2)->info()->centralLoaded);
}

TEST(DetectEncryption, FirstFileDecides) {
    struct Row {
        const char* label;
        std::uint16_t flags;
        std::uint16_t method;
        std::uint32_t expected;
        const char* message;
    };
    const Row rows[] = {
        {"plain", 0, 8, 0, "The 1st non-directory entry in this zip is not encrypted."},
        {"traditional", 1, 8, 5, "This zip is password protected."},
        {"AES", 1, 99, 4, "This zip is AES encrypted."},
        {"strong encryption is neither", 0x41, 8, 0, "The 1st non-directory entry in this zip is not encrypted."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestZipBuilder zip;
        TestEntry folder;
        folder.name = "dir/";
        folder.data = "";
        folder.flags = 1;  // a directory does not count, even encrypted
        TestEntry file;
        file.name = "dir/file.bin";
        file.flags = row.flags;
        file.method = row.method;
        TestEntry later;
        later.name = "later.bin";
        later.flags = 1;
        zip.add(folder).add(file).add(later);
        auto a = openBytes(zip.build(), 437, true);
        ASSERT_TRUE(a->ok);
        a->system->detectEncryption(a->log);
        EXPECT_EQ(a->system->encryption(), row.expected);
        EXPECT_TRUE(contains(a->text(), row.message)) << a->text();
    }
}

}  // namespace
