// File routines on the real file system (natively and under Wine): folder
// creation, file creation and replacement, deletion, attributes, long and
// Unicode paths, DOS times.
#include "extract/file_sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/tw_logger.h"
#include "testsupport/test_support.h"
#include "zip/dos_time.h"

namespace {

namespace fs = std::filesystem;

fs::path u8(const std::string& utf8) { return fs::u8path(utf8); }

std::string logText(_twLogger& log) {
    std::string text;
    log.GetLogText(text);
    return text;
}

bool writeThrough(const std::string& path, const std::string& content, int& errorClass) {
    od::FileOpenMode mode;
    mode.write = true;
    const auto f = od::openFileWin32(path, mode, errorClass, nullptr);
    LogNull log;
    return f && f->write(content.data(), content.size(), log);
}

std::string readAll(const std::string& path) {
    const auto bytes = od::test::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(EnsureDir, CreatesEveryMissingFolderOnce) {
    od::test::ScratchDir dir("ensuredir");
    const std::string target = dir.path() + "/a\\b/c";
    std::vector<std::string> created;
    ASSERT_TRUE(od::ensureDir(target, &created, nullptr));
    EXPECT_TRUE(fs::is_directory(u8(dir.file("a/b/c"))));
    EXPECT_EQ(created.size(), 3u);

    created.clear();
    EXPECT_TRUE(od::ensureDir(target + "\\", &created, nullptr));
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(od::ensureDir("", nullptr, nullptr));
    EXPECT_TRUE(od::ensureDir(".", nullptr, nullptr));
    EXPECT_TRUE(od::ensureDir("  \t", nullptr, nullptr));
}

TEST(EnsureDir, FileInTheWayFails) {
    od::test::ScratchDir dir("ensuredir-file");
    ASSERT_TRUE(od::test::writeFileBytes(dir.file("f"), {1}));
    _twLogger log;
    EXPECT_FALSE(od::ensureDir(dir.file("f/sub"), nullptr, &log));
    EXPECT_NE(logText(log).find("Cannot ensure directory existence (3)"), std::string::npos);

    _twLogger deeper;
    EXPECT_FALSE(od::ensureDir(dir.file("f/sub/more"), nullptr, &deeper));
    EXPECT_NE(logText(deeper).find("Cannot ensure directory existence (2)"), std::string::npos);
}

TEST(EnsureFile, CreatesTheFoldersOfAFilePath) {
    od::test::ScratchDir dir("ensurefile");
    std::string folder;
    ASSERT_TRUE(od::ensureFile(dir.file("x/y/z.txt").c_str(), &folder, nullptr));
    EXPECT_TRUE(fs::is_directory(u8(dir.file("x/y"))));
    EXPECT_FALSE(fs::exists(u8(dir.file("x/y/z.txt"))));
    EXPECT_EQ(folder.substr(folder.size() - 3), "x\\y");

    _twLogger log;
    EXPECT_FALSE(od::ensureFile(nullptr, nullptr, &log));
    EXPECT_NE(logText(log).find("No filePath"), std::string::npos);
    EXPECT_TRUE(od::ensureFile("plain.txt", nullptr, nullptr));
}

TEST(OpenFile, CreatesReplacesAndReportsTheErrorClass) {
    od::test::ScratchDir dir("openfile");
    int errorClass = -1;
    ASSERT_TRUE(writeThrough(dir.file("f.txt"), "first version", errorClass));
    EXPECT_EQ(errorClass, od::kFileOpenOk);
    ASSERT_TRUE(writeThrough(dir.file("f.txt"), "second", errorClass));
    EXPECT_EQ(readAll(dir.file("f.txt")), "second");

    // A read-only file in the way is made writable and replaced.
    ASSERT_TRUE(od::setFileAttributesUtf8(dir.file("f.txt"), od::kAttrReadOnly));
    ASSERT_TRUE(writeThrough(dir.file("f.txt"), "third", errorClass));
    EXPECT_EQ(readAll(dir.file("f.txt")), "third");

    _twLogger log;
    od::FileOpenMode mode;
    mode.write = true;
    EXPECT_EQ(od::openFileWin32(dir.file("missing/f.txt"), mode, errorClass, &log), nullptr);
    EXPECT_EQ(errorClass, od::kFileOpenPathNotFound);
    EXPECT_NE(logText(log).find("Failed to open file (3)"), std::string::npos);

    _twLogger emptyLog;
    EXPECT_EQ(od::openFileWin32("", mode, errorClass, &emptyLog), nullptr);
    EXPECT_NE(logText(emptyLog).find("openFileWin32: file path is empty."), std::string::npos);
}

// Created new: whatever is at the path already -- a file, a link to one,
// a dangling link -- is left as it is and the open fails.
TEST(OpenFile, CreateNewNeverOpensWhatIsThere) {
    od::test::ScratchDir dir("createnew");
    ASSERT_TRUE(od::test::writeFileBytes(dir.file("victim.txt"), {'v'}));
    ASSERT_TRUE(od::test::writeFileBytes(dir.file("existing.txt"), {'e'}));
    std::error_code error;
    fs::create_symlink(u8(dir.file("victim.txt")), u8(dir.file("link.txt")), error);
    const bool links = !error;
    fs::create_symlink(u8(dir.file("nowhere.txt")), u8(dir.file("dangling.txt")), error);
    od::FileOpenMode mode;
    mode.write = true;
    mode.createNew = true;
    for (const char* name : {"existing.txt", "link.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        if (!links && std::strcmp(name, "existing.txt") != 0) continue;
        int errorClass = od::kFileOpenOk;
        EXPECT_EQ(od::openFileWin32(dir.file(name), mode, errorClass, nullptr), nullptr);
        EXPECT_NE(errorClass, od::kFileOpenOk);
    }
    EXPECT_EQ(readAll(dir.file("victim.txt")), "v");
    EXPECT_EQ(readAll(dir.file("existing.txt")), "e");
    EXPECT_FALSE(fs::exists(u8(dir.file("nowhere.txt"))));

    int errorClass = -1;
    const auto created = od::openFileWin32(dir.file("new.txt"), mode, errorClass, nullptr);
    EXPECT_NE(created, nullptr);
    EXPECT_EQ(errorClass, od::kFileOpenOk);
}

TEST(OpenFile, AppendAndReadModes) {
    od::test::ScratchDir dir("openmodes");
    int errorClass = -1;
    ASSERT_TRUE(writeThrough(dir.file("f.txt"), "abc", errorClass));
    od::FileOpenMode mode;
    mode.read = true;
    mode.write = true;
    mode.append = true;
    auto f = od::openFileWin32(dir.file("f.txt"), mode, errorClass, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->position(), 3u);
    LogNull log;
    ASSERT_TRUE(f->write("def", 3, log));
    f.reset();
    EXPECT_EQ(readAll(dir.file("f.txt")), "abcdef");

    od::FileOpenMode readOnly;
    readOnly.read = true;
    EXPECT_EQ(od::openFileWin32(dir.file("none.txt"), readOnly, errorClass, nullptr), nullptr);
    EXPECT_NE(errorClass, od::kFileOpenOk);
    EXPECT_FALSE(fs::exists(u8(dir.file("none.txt"))));
}

TEST(DeleteFileRetry, DeletesReadOnlyFilesAndLogsFailures) {
    od::test::ScratchDir dir("delete");
    ASSERT_TRUE(od::test::writeFileBytes(dir.file("ro.txt"), {1, 2}));
    ASSERT_TRUE(od::setFileAttributesUtf8(dir.file("ro.txt"), od::kAttrReadOnly));
    std::uint32_t attributes = 0, error = 0;
    ASSERT_TRUE(od::getFileAttributesUtf8(dir.file("ro.txt"), attributes, error, nullptr));
    EXPECT_TRUE(attributes & od::kAttrReadOnly);
    EXPECT_TRUE(od::deleteFileRetry(dir.file("ro.txt"), nullptr));
    EXPECT_FALSE(fs::exists(u8(dir.file("ro.txt"))));

    _twLogger log;
    EXPECT_FALSE(od::deleteFileRetry(dir.file("ro.txt"), &log));
    EXPECT_NE(logText(log).find("failedToDeleteFilepath"), std::string::npos);
}

TEST(Attributes, ReadOnlyComesAndGoes) {
    od::test::ScratchDir dir("attributes");
    ASSERT_TRUE(od::test::writeFileBytes(dir.file("f"), {1}));
    std::uint32_t attributes = 0, error = 0;
    ASSERT_TRUE(od::setFileAttributesUtf8(dir.file("f"), od::kAttrReadOnly | od::kAttrArchive));
    ASSERT_TRUE(od::getFileAttributesUtf8(dir.file("f"), attributes, error, nullptr));
    EXPECT_TRUE(attributes & od::kAttrReadOnly);
    ASSERT_TRUE(od::setFileAttributesUtf8(dir.file("f"), 0));
    ASSERT_TRUE(od::getFileAttributesUtf8(dir.file("f"), attributes, error, nullptr));
    EXPECT_FALSE(attributes & od::kAttrReadOnly);

    ASSERT_TRUE(od::getFileAttributesUtf8(dir.path(), attributes, error, nullptr));
    EXPECT_TRUE(attributes & od::kAttrDirectory);
    EXPECT_FALSE(od::getFileAttributesUtf8(dir.file("none"), attributes, error, nullptr));
    EXPECT_NE(error, 0u);

    _twLogger log;
    EXPECT_FALSE(od::getFileAttributesUtf8("", attributes, error, &log));
    EXPECT_NE(logText(log).find("GetAttributes: filename is empty"), std::string::npos);
}

TEST(LongAndUnicodePaths, CreateWriteAndDelete) {
    od::test::ScratchDir dir("longpath");
    // Well past MAX_PATH, in folders of 50 characters.
    std::string relative;
    while (relative.size() < 300) relative += std::string(49, 'd') + "/";
    relative += "\xc3\xa9l\xc3\xa8ve-\xe6\x97\xa5\xe6\x9c\xac.txt";
    const std::string path = dir.file(relative);
    ASSERT_GT(path.size(), 300u);
    ASSERT_TRUE(od::ensureFile(path.c_str(), nullptr, nullptr));
    int errorClass = -1;
    ASSERT_TRUE(writeThrough(path, "long", errorClass));
    EXPECT_TRUE(fs::exists(u8(path)));
    EXPECT_EQ(readAll(path), "long");
    EXPECT_TRUE(od::setFileTimeByPath(path, 1000000000));
    EXPECT_TRUE(od::deleteFileRetry(path, nullptr));
    EXPECT_FALSE(fs::exists(u8(path)));
}

TEST(FileTimes, SetThroughHandleAndByPath) {
    od::test::ScratchDir dir("times");
    int errorClass = -1;
    od::FileOpenMode mode;
    mode.write = true;
    auto f = od::openFileWin32(dir.file("t.txt"), mode, errorClass, nullptr);
    ASSERT_NE(f, nullptr);
    const std::int64_t when = 1262304000;  // 2010-01-01 00:00:00 UTC
    ASSERT_TRUE(f->setFileTime(when));
    f.reset();
    const auto since = fs::last_write_time(u8(dir.file("t.txt"))) - fs::file_time_type::clock::now();
    const auto expected = std::chrono::system_clock::from_time_t(when) - std::chrono::system_clock::now();
    EXPECT_NEAR(std::chrono::duration_cast<std::chrono::seconds>(since).count(),
                std::chrono::duration_cast<std::chrono::seconds>(expected).count(), 5);

    const auto d = od::openDirectoryForTimes(dir.path());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->setFileTime(when));
}

TEST(DosTime, ReadsLocalTimeAndRepairsFields) {
    auto dos = [](int y, int mo, int d, int h, int mi, int s) {
        return std::pair<std::uint16_t, std::uint16_t>(
            static_cast<std::uint16_t>(((y - 1980) << 9) | (mo << 5) | d),
            static_cast<std::uint16_t>((h << 11) | (mi << 5) | (s / 2)));
    };
    const auto [date, time] = dos(2021, 7, 14, 13, 45, 30);
    const std::time_t t = static_cast<std::time_t>(od::dosDateTimeToUnixSeconds(date, time));
    const std::tm local = *std::localtime(&t);
    EXPECT_EQ(local.tm_year, 121);
    EXPECT_EQ(local.tm_mon, 6);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    EXPECT_EQ(local.tm_sec, 30);

    // 31 February carries into March; hour 24 becomes 0.
    const auto [feb, noon] = dos(2021, 2, 31, 12, 0, 0);
    const auto [mar, noon2] = dos(2021, 3, 3, 12, 0, 0);
    EXPECT_EQ(od::dosDateTimeToUnixSeconds(feb, noon), od::dosDateTimeToUnixSeconds(mar, noon2));
    const auto [d24, h24] = dos(2021, 3, 3, 24, 0, 0);
    const auto [d0, h0] = dos(2021, 3, 3, 0, 0, 0);
    EXPECT_EQ(od::dosDateTimeToUnixSeconds(d24, h24), od::dosDateTimeToUnixSeconds(d0, h0));

    // Day 0 is no date: the current time stands in.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_NEAR(static_cast<double>(od::dosDateTimeToUnixSeconds(0, 0)), static_cast<double>(now), 5.0);
}

}  // namespace
