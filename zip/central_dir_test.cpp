// The end record search, the Zip64 records and the central directory walk:
// every failure message, the edge positions of the end record, and what an
// open reads.
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr std::uint8_t kCentral[] = {0x50, 0x4B, 0x01, 0x02};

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
    // The last part of a split archive: this is disk 2.
    Bytes lastPart = good;
    lastPart[lastPart.size() - 22 + 4] = 2;
    // The third header's signature damaged: the directory stops short of
    // both its recorded end and the record behind it.
    Bytes damaged = good;
    const auto first = std::search(damaged.begin(), damaged.end(), std::begin(kCentral), std::end(kCentral));
    const auto second = std::search(first + 1, damaged.end(), std::begin(kCentral), std::end(kCentral));
    const auto third = std::search(second + 1, damaged.end(), std::begin(kCentral), std::end(kCentral));
    third[3] = 0x7F;

    const FailureRow rows[] = {
        {"empty image", {}, "Failed to read end chunk.\r\n  The file is empty (0 bytes): it holds no archive."},
        {"one byte", {0x50}, "Failed to find end-of-central-directory-record."},
        {"eighteen bytes holding the signature", cut(Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0},
                                                     4),
         "Failed to find end-of-central-directory-record."},
        {"no end signature", Bytes(5000, 0x41),
         "Failed to find end-of-central-directory-record.\r\n  The file is not a zip archive, or it is truncated."},
        {"first half of an archive", cut(good, good.size() / 2), "The file is not a zip archive, or it is truncated."},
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
        {"split archive", lastPart, "Split (multi-part) archives are not supported.\r\n  diskNumber: 2\r\n"},
        {"damaged header in the directory", damaged, "Did not find central file header signature.\r\n  index: 2\r\n"},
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
    // A failed walk keeps the entries read so far.
    auto partial = openBytes(damaged);
    ASSERT_EQ(partial->count(), 2u);
    EXPECT_EQ(partial->name(1), "two.txt");
}

// Records that lie about the directory, and archives laid out in ways the
// records do not describe, still open with every entry the directory holds.
TEST(CentralDir, TheDirectoryWinsOverTheRecords) {
    struct Row {
        const char* label;
        Bytes image;
        const char* line;  // a line the open logs
    };
    ArchiveLayout countOne;
    countOne.countField = 1;
    ArchiveLayout countFive;
    countFive.countField = 5;
    ArchiveLayout zip64Count;
    zip64Count.zip64 = true;
    zip64Count.zip64Count = 1ull << 40;
    ArchiveLayout negative;  // read as a signed number, no count at all
    negative.zip64 = true;
    negative.zip64Count = 0x8000000000000000ull;
    ArchiveLayout stub;
    stub.prefix = "MZ-stub-bytes";
    stub.offsetsCountPrefix = false;
    ArchiveLayout stubZip64 = stub;
    stubZip64.zip64 = true;
    ArchiveLayout signatureInComment;
    signatureInComment.comment = "PK\x05\x06 and twenty bytes\n";
    ArchiveLayout fakeRecordInComment;  // a complete empty end record closes the comment
    Bytes fake;
    od::test::putLe(fake, 0x06054B50, 4);
    od::test::putLe(fake, 0, 18);
    fakeRecordInComment.comment = "note:" + std::string(fake.begin(), fake.end());
    ArchiveLayout appended;
    appended.trailing = "PK\x05\x06 garbage after the archive";

    const Row rows[] = {
        {"count 1 for three", threeFiles().build(countOne),
         "The end record's entry count differs from the central directory; every header found is used.\r\n"
         "  declaredEntries: 1\r\n  entriesFound: 3"},
        {"count 5 for three", threeFiles().build(countFive), "declaredEntries: 5\r\n  entriesFound: 3"},
        {"Zip64 count 2^40", threeFiles().build(zip64Count), "entriesFound: 3"},
        {"Zip64 count with the top bit set", threeFiles().build(negative), "entriesFound: 3"},
        {"stub the positions do not count", threeFiles().build(stub),
         "The archive is preceded by data its positions do not count; they are moved by its length.\r\n"
         "  prependedLength: 13"},
        {"stub before a Zip64 archive", threeFiles().build(stubZip64), "prependedLength: 13"},
        {"end signature inside the comment", threeFiles().build(signatureInComment),
         "Skipped an end record signature inside the archive comment or after the archive."},
        {"complete end record closing the comment", threeFiles().build(fakeRecordInComment),
         "Skipped an end record signature"},
        {"end signature in bytes after the archive", threeFiles().build(appended), "Skipped an end record signature"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto a = openBytes(row.image);
        ASSERT_TRUE(a->ok) << a->text();
        ASSERT_EQ(a->count(), 3u);
        EXPECT_EQ(a->name(2), "three.txt");
        EXPECT_TRUE(contains(a->text(), row.line)) << a->text();
        // Each entry's data is found where its local header really is.
        ZipEntryMapped* e = a->entry(1);
        ASSERT_TRUE(e->ensureLocalLoaded(a->log)) << a->text();
        const std::uint8_t* data = a->image()->getBytes(e->info()->fileDataPos, 2, a->log);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, data + 2), "22");
    }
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

TEST(CentralDir, CommentIsReadAndKept) {
    ArchiveLayout layout;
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

TEST(CentralDir, TheWalkReadsOnlyTheFixedHeaders) {
    TestZipBuilder zip;
    for (int i = 0; i < 50; ++i) {
        TestEntry e;
        e.name = "folder/entry-with-a-long-name-" + std::to_string(i) + ".txt";
        e.extra = od::test::unicodePathExtra("unicode-" + std::to_string(i), e.name);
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
