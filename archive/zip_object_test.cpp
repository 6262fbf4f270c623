// The public archive and entry objects: opening by path and from memory,
// the log each call leaves, counting and walking, the result ring, the
// UTF-8 switch and the code page, entry objects that outlive the archive
// object, and the archives real tools make.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/cls_zip.h"
#include "archive/cls_zip_entry.h"
#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "testsupport/test_support.h"
#include "zip/test_zip_builder.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

using od::test::Bytes;
using od::test::TestEntry;
using od::test::TestZipBuilder;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string standardHead(const char* method) {
    return std::string("TarnwelLog:\r\n  ") + method +
           ":\r\n"
           "    DllDate: Jul 24 2019\r\n"
           "    TarnwelVersion: 9.5.0.79\r\n"
           "    Architecture: " +
           od::build::architecture() + "\r\n    VerboseLogging: 0\r\n";
}

std::vector<std::string> walkNames(TwZip& zip) {
    std::vector<std::string> names;
    TwString name;
    name.SetUtf8(true);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        entry->GetEntryFileName(name);
        names.push_back(name.GetStringUtf8());
        entry.reset(entry->GetNextEntry());
    }
    return names;
}

class ZipObject : public ::testing::Test {
protected:
    std::string write(const std::string& file, const Bytes& bytes) {
        const std::string path = scratch.file(file);
        EXPECT_TRUE(od::test::writeFileBytes(path, bytes));
        return path;
    }
    od::test::ScratchDir scratch{"zipobject"};
};

// One folder record and six files.
Bytes folderAndSixFiles() {
    TestZipBuilder zip;
    TestEntry folder;
    folder.name = "pkg/";
    folder.data = "";
    zip.add(folder);
    for (int i = 1; i <= 6; ++i) zip.add("pkg/file" + std::to_string(i) + ".txt", "data");
    return zip.build();
}

TEST_F(ZipObject, SuccessfulOpenLeavesItsLog) {
    const std::string path = write("six.zip", folderAndSixFiles());
    TwZip zip;
    zip.SetUtf8(true);
    ASSERT_TRUE(zip.OpenZip(path.c_str()));
    EXPECT_TRUE(zip.GetLastMethodSuccess());
    const std::string text = zip.GetLastErrorText();
    EXPECT_EQ(text.rfind(standardHead("OpenZip") + "    openZip:\r\n      zipPath: " + path + "\r\n      oemCodePage: ", 0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "      timeToOpenMillisec: Elapsed time: ")) << text;
    const std::string tail = "    --openZip\r\n    Success.\r\n  --OpenZip\r\n--TarnwelLog\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(zip.impl()->lastOpenedPath().getUtf8Sb().view(), path);
}

TEST_F(ZipObject, FailedOpenExplainsItself) {
    TwZip zip;
    zip.SetUtf8(true);
    const std::string missing = scratch.file("missing.zip");
    EXPECT_FALSE(zip.OpenZip(missing.c_str()));
    EXPECT_FALSE(zip.GetLastMethodSuccess());
    std::string text = zip.GetLastErrorText();
    EXPECT_TRUE(contains(text, "      Failed to set MemoryData from file.\r\n      filePath: " + missing + "\r\n"
                               "    --openZip\r\n    Failed.\r\n  --OpenZip\r\n"))
        << text;
    EXPECT_TRUE(zip.impl()->lastOpenedPath().isEmpty());

    const std::string notZip = write("not.zip", Bytes(100, 'z'));
    EXPECT_FALSE(zip.OpenZip(notZip.c_str()));
    text = zip.GetLastErrorText();
    EXPECT_TRUE(contains(text, "      openFromMemData:\r\n"
                               "        Failed to find end-of-central-directory-record.\r\n"
                               "        The file is not a zip archive, or it is truncated.\r\n"
                               "        Failed to get central dir locations.\r\n"
                               "      --openFromMemData\r\n"))
        << text;
    EXPECT_EQ(zip.GetEntryCount(), 0);
    EXPECT_EQ(zip.FirstEntry(), nullptr);
}

TEST_F(ZipObject, GzSuffixWarnsAndStillOpens) {
    const Bytes bytes = folderAndSixFiles();
    struct Row {
        const char* file;
        bool warned;
    };
    for (const Row& row : {Row{"package.gz", true}, Row{"package.GZ", false}}) {
        SCOPED_TRACE(row.file);
        TwZip zip;
        ASSERT_TRUE(zip.OpenZip(write(row.file, bytes).c_str()));
        EXPECT_EQ(contains(zip.GetLastErrorText(),
                           "    Warning: The .gz file extension indicates a GZip file format.  This is not the same "
                           "format as a .zip archive.  Gzip compressed files should be decompressed using "
                           "Tarnwel.Gzip (or TwGzip)\r\n"),
                  row.warned);
    }
}

TEST_F(ZipObject, CountsFilesAndWalksEveryEntry) {
    TwZip zip;
    ASSERT_TRUE(zip.OpenZip(write("six.zip", folderAndSixFiles()).c_str()));
    EXPECT_EQ(zip.GetEntryCount(), 6);
    const auto names = walkNames(zip);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "pkg/");
    EXPECT_EQ(names[6], "pkg/file6.txt");

    // After the last entry: null and a recorded failure; the entry it was
    // called on is unchanged.
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    EXPECT_TRUE(zip.GetLastMethodSuccess());
    while (true) {
        std::unique_ptr<TwZipEntry> next(entry->GetNextEntry());
        if (!next) break;
        EXPECT_TRUE(next->GetLastMethodSuccess());
        entry = std::move(next);
    }
    EXPECT_FALSE(entry->GetLastMethodSuccess());
    TwString name;
    entry->GetEntryFileName(name);
    EXPECT_STREQ(name.GetString(), "pkg/file6.txt");
    EXPECT_FALSE(entry->IsDirectory());
    EXPECT_EQ(entry->GetUncompressedSize(), 4u);
}

TEST_F(ZipObject, FirstEntryOfAnEmptyArchiveIsNull) {
    TwZip zip;
    ASSERT_TRUE(zip.OpenZip(write("empty.zip", TestZipBuilder().build()).c_str()));
    EXPECT_EQ(zip.GetEntryCount(), 0);
    EXPECT_EQ(zip.FirstEntry(), nullptr);
    EXPECT_FALSE(zip.GetLastMethodSuccess());
    EXPECT_EQ(std::string(zip.GetLastErrorText()), standardHead("FirstEntry") + "  --FirstEntry\r\n--TarnwelLog\r\n");
}

TEST_F(ZipObject, ResultRingHoldsTenTexts) {
    TwZip zip;
    zip.OpenZip(scratch.file("nothing.zip").c_str());
    std::vector<const char*> results;
    for (int i = 0; i < 12; ++i) results.push_back(zip.GetLastErrorText());
    for (int i = 0; i < 10; ++i) {
        for (int k = i + 1; k < 10; ++k) EXPECT_NE(results[i], results[k]) << i << " " << k;
    }
    // Ten calls later a slot is used again.
    EXPECT_EQ(results[10], results[0]);
    EXPECT_EQ(results[11], results[1]);
    EXPECT_TRUE(contains(results[11], "Failed.")) << results[11];
}

TEST_F(ZipObject, EntryObjectsOutliveTheArchiveObjectSafely) {
    auto zip = std::make_unique<TwZip>();
    ASSERT_TRUE(zip->OpenZip(write("six.zip", folderAndSixFiles()).c_str()));
    std::unique_ptr<TwZipEntry> first(zip->FirstEntry());
    std::unique_ptr<TwZipEntry> second(first->GetNextEntry());
    ASSERT_TRUE(second);
    zip.reset();
    // The archive was closed with its object: lookups fail cleanly.
    TwString name;
    name.SetString("unchanged");
    second->GetEntryFileName(name);
    EXPECT_STREQ(name.GetString(), "unchanged");
    EXPECT_EQ(second->GetNextEntry(), nullptr);
    EXPECT_EQ(second->GetUncompressedSize(), 0u);
}

TEST_F(ZipObject, ReopeningForgetsTheEarlierEntries) {
    TwZip zip;
    ASSERT_TRUE(zip.OpenZip(write("six.zip", folderAndSixFiles()).c_str()));
    std::unique_ptr<TwZipEntry> old(zip.FirstEntry());
    TestZipBuilder other;
    other.add("other.txt");
    ASSERT_TRUE(zip.OpenZip(write("other.zip", other.build()).c_str()));
    TwString name;
    old->GetEntryFileName(name);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(old->GetNextEntry(), nullptr);
    EXPECT_EQ(walkNames(zip), std::vector<std::string>{"other.txt"});
}

// How many of the archive's entries hold a decoded record.
int loadedRecords(TwZip& zip) {
    ZipSystem* system = zip.impl()->zipSystem();
    int loaded = 0;
    for (std::uint32_t i = 0; i < system->entryCount(); ++i) {
        const ZipEntryMapped* mapped = asMappedEntry(system->getEntryAt(i));
        if (mapped && mapped->info()) ++loaded;
    }
    return loaded;
}

TEST_F(ZipObject, WalkingHoldsOnlyTheRecordsOfLiveEntryObjects) {
    TestZipBuilder builder;
    for (int i = 0; i < 50; ++i) builder.add("entry" + std::to_string(i) + ".txt");
    TwZip zip;
    ASSERT_TRUE(zip.OpenZip(write("fifty.zip", builder.build()).c_str()));
    // The open looks at the first file for encryption.
    EXPECT_LE(loadedRecords(zip), 1);
    EXPECT_EQ(walkNames(zip).size(), 50u);
    EXPECT_EQ(loadedRecords(zip), 0);

    // Two objects for one entry: the record stays until both are gone, and
    // the entry answers the same after it was dropped.
    std::unique_ptr<TwZipEntry> head(zip.FirstEntry());
    std::unique_ptr<TwZipEntry> second(head->GetNextEntry());
    std::unique_ptr<TwZipEntry> again(head->GetNextEntry());
    head.reset();
    const std::uint32_t crc = second->GetCrc32();
    EXPECT_EQ(again->GetCrc32(), crc);
    EXPECT_EQ(loadedRecords(zip), 1);
    second.reset();
    EXPECT_EQ(loadedRecords(zip), 1);
    again.reset();
    EXPECT_EQ(loadedRecords(zip), 0);

    std::unique_ptr<TwZipEntry> later(zip.FirstEntry());
    later.reset(later->GetNextEntry());
    EXPECT_EQ(later->GetCrc32(), crc);
    TwString name;
    name.SetUtf8(true);
    later->GetEntryFileName(name);
    EXPECT_STREQ(name.GetStringUtf8(), "entry1.txt");
    later.reset();

    // One object moved along the entries holds one record at a time and
    // stays on the last entry at the end.
    std::vector<std::string> moved;
    const std::unique_ptr<TwZipEntry> walker(zip.FirstEntry());
    do {
        name.Clear();
        walker->GetEntryFileName(name);
        moved.push_back(name.GetStringUtf8());
        EXPECT_EQ(loadedRecords(zip), 1);
    } while (walker->MoveToNextEntry());
    EXPECT_EQ(moved, walkNames(zip));
    EXPECT_FALSE(walker->GetLastMethodSuccess());
    name.Clear();
    walker->GetEntryFileName(name);
    EXPECT_STREQ(name.GetStringUtf8(), "entry49.txt");
}

TEST_F(ZipObject, CodePageAppliesOnlyToNamesWithoutTheUtf8Flag) {
    TestZipBuilder builder;
    TestEntry legacy;
    legacy.name = "caf\xE9";
    TestEntry flagged;
    flagged.name = "S\xC3\xB8knad";
    flagged.flags = 0x800;
    builder.add(legacy).add(flagged);
    const std::string path = write("names.zip", builder.build());
    for (int codePage : {437, 1252}) {
        SCOPED_TRACE(codePage);
        TwZip zip;
        zip.SetOemCodePage(codePage);
        EXPECT_EQ(zip.GetOemCodePage(), codePage);
        ASSERT_TRUE(zip.OpenZip(path.c_str()));
        EXPECT_TRUE(contains(zip.GetLastErrorText(), "oemCodePage: " + std::to_string(codePage) + "\r\n"));
        const auto names = walkNames(zip);
        EXPECT_EQ(names[0], codePage == 437 ? "caf\xCE\x98" : "caf\xC3\xA9");
        EXPECT_EQ(names[1], "S\xC3\xB8knad");
    }
}

TEST_F(ZipObject, Utf8SwitchAppliesToPathsAndResults) {
    const std::string path = write("pakke-\xC3\xB8.zip", folderAndSixFiles());
    TwZip zip;
    zip.SetUtf8(true);
    EXPECT_TRUE(zip.GetUtf8());
    ASSERT_TRUE(zip.OpenZip(path.c_str())) << zip.GetLastErrorText();
    EXPECT_TRUE(contains(zip.GetLastErrorText(), "zipPath: " + path + "\r\n"));
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    EXPECT_TRUE(entry->GetUtf8());
}

TEST_F(ZipObject, EncryptionIsReportedAfterOpen) {
    TestZipBuilder builder;
    TestEntry secret;
    secret.name = "secret.txt";
    secret.flags = 1;
    builder.add(secret);
    TwZip zip;
    ASSERT_TRUE(zip.OpenZip(write("secret.zip", builder.build()).c_str()));
    EXPECT_EQ(zip.impl()->encryption(), 5u);
    EXPECT_TRUE(contains(zip.GetLastErrorText(), "      encryption: 5\r\n      keyLength: 128\r\n"));
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    EXPECT_TRUE(entry->GetEncrypted());
}

TEST_F(ZipObject, PasswordAndCharsetSettings) {
    TwZip zip;
    EXPECT_STREQ(zip.GetPwdCharset(), "ansi");
    zip.SetPwdCharset("utf-8");
    EXPECT_STREQ(zip.GetPwdCharset(), "utf-8");
    zip.SetPassword("s\xE9kret");
    EXPECT_FALSE(zip.impl()->zipSystem()->password().isEmpty());
    EXPECT_FALSE(zip.GetVerboseLogging());
    zip.SetVerboseLogging(true);
    EXPECT_TRUE(zip.GetVerboseLogging());
}

TEST(ZipObjectImpl, OpenFromMemory) {
    ClsZip* zip = ClsZip::createNewCls();
    ASSERT_NE(zip, nullptr);
    _twLogger log;
    EXPECT_FALSE(zip->openFromMemory("x", 0, nullptr, log));
    std::string text;
    log.GetLogText(text);
    EXPECT_TRUE(contains(text, "Data length must be > 0")) << text;

    const Bytes bytes = folderAndSixFiles();
    ASSERT_TRUE(zip->openFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, log));
    EXPECT_EQ(zip->GetEntryCount(), 6u);
    EXPECT_EQ(zip->locations().endCentralDirPos, bytes.size() - 22);
    // The archive works on its own copy.
    ClsZipEntry* first = zip->FirstEntry();
    ASSERT_NE(first, nullptr);
    XString name;
    EXPECT_TRUE(first->getFileName(name));
    EXPECT_STREQ(name.getUtf8(), "pkg/");
    first->decRefCount();
    zip->decRefCount();
}

TEST(ZipObjectImpl, NoImageBeforeAnOpen) {
    ClsZip* zip = ClsZip::createNewCls();
    _twLogger log;
    EXPECT_FALSE(zip->getCentralDirLocations(log));
    std::string text;
    log.GetLogText(text);
    EXPECT_TRUE(contains(text, "No mapped zip (2)")) << text;
    zip->decRefCount();
}

TEST(ZipObjectImpl, WrapperWithoutImplementation) {
    TwZipEntry entry(nullptr);
    EXPECT_STREQ(entry.GetLastErrorText(), "m_base is NULL.");
    EXPECT_EQ(entry.GetNextEntry(), nullptr);
    TwString name;
    entry.GetEntryFileName(name);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(name.GetUnicode()[0], u'\0');
}

// Archives made by Info-ZIP, 7z and python, opened by path.
TEST(RealArchives, NamesAsTheToolsWroteThem) {
    struct Row {
        const char* file;
        int codePage;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"zip/basic-level6.zip", 437,
         {"readme.txt", "data/", "data/zeros.bin", "data/empty.txt", "data/sub/", "data/random.bin"}},
        {"python/basic.zip", 437, {"readme.txt", "data/random.bin", "data/zeros.bin", "data/empty.txt", "data/sub/"}},
        {"zip/zip64-forced.zip", 437, {"dir/", "dir/b.bin", "dir/empty/", "a.txt"}},
        {"7z/names.zip", 437, {"S\xC3\xB8knad.txt", "sub/", "sub/a.txt"}},
        {"names/cp437-box.zip", 437, {"box-\xE2\x95\x92\xE2\x95\x95\xE2\x95\x98\xE2\x95\x9B.txt"}},
        {"names/cp437-guess.zip", 437, {"box-\xC3\x89\xC3\x8D\xC2\xBB.txt"}},
        {"names/cp1252.zip", 437, {"\xC3\x85sa-\xC3\x86\xC3\x98.txt"}},
        {"names/utf8-noflag.zip", 437, {"S\xC3\xB8knad.txt", "plain.txt"}},
        {"names/utf8-flag.zip", 437, {"S\xC3\xB8knad/\xC3\xA6\xC3\xB8\xC3\xA5.txt", "plain.txt"}},
        {"names/unicode-path.zip", 437, {"S\xC3\xB8knad-unicode.txt"}},
        {"names/utf16le.zip", 1200, {"S\xC3\xB8knad.txt", "mappe/\xC3\xA6\xC3\xB8\xC3\xA5.psn"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        TwZip zip;
        zip.SetOemCodePage(row.codePage);
        ASSERT_TRUE(zip.OpenZip(od::test::testDataPath(row.file).c_str())) << zip.GetLastErrorText();
        EXPECT_EQ(walkNames(zip), row.names);
    }
}

TEST(RealArchives, Zip64AndComment) {
    TwZip zip;
    ASSERT_TRUE(zip.OpenZip(od::test::testDataPath("zip/zip64-forced.zip").c_str()));
    EXPECT_NE(zip.impl()->locations().zip64EndCentralDirPos, 0u);
    EXPECT_EQ(zip.GetEntryCount(), 2);

    ASSERT_TRUE(zip.OpenZip(od::test::testDataPath("zip/with-comment.zip").c_str()));
    EXPECT_EQ(zip.impl()->archiveComment().view(), "Package comment\r\nsecond line");
    // An archive without a comment does not keep the earlier one.
    ASSERT_TRUE(zip.OpenZip(od::test::testDataPath("python/basic.zip").c_str()));
    EXPECT_TRUE(zip.impl()->archiveComment().isEmpty());
}

// Every shared fixture, broken ones included, opens or fails with a log.
TEST(RealArchives, SharedFixturesOpenOrFailCleanly) {
    OD_NEED_SHARED_FIXTURES();
    const std::filesystem::path root = std::filesystem::u8path(od::test::sharedFixturePath(""));
    int opened = 0;
    int seen = 0;
    for (const char* folder : {"public", "legacy"}) {
        for (const auto& item : std::filesystem::directory_iterator(root / folder)) {
            if (item.path().extension() != ".zip") continue;
            SCOPED_TRACE(item.path().string());
            ++seen;
            TwZip zip;
            zip.SetUtf8(true);
            const std::u8string path = item.path().generic_u8string();
            if (zip.OpenZip(reinterpret_cast<const char*>(path.c_str()))) {
                ++opened;
                walkNames(zip);
            } else {
                EXPECT_TRUE(contains(zip.GetLastErrorText(), "Failed.")) << zip.GetLastErrorText();
            }
        }
    }
    EXPECT_GT(seen, 20);
    EXPECT_GT(opened, 15);
}

}  // namespace
