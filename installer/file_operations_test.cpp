#include "installer/file_operations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "installer/test_helpers.h"

namespace od::installer {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

TEST(PathHelpersTest, Table) {
    struct Case {
        const wchar_t* text;
        const wchar_t* withBackslash;
        const wchar_t* fileName;
        const wchar_t* folder;
    } cases[] = {
        {L"", L"\\", L"", L""},
        {L"C:\\a\\b.psn", L"C:\\a\\b.psn\\", L"b.psn", L"C:\\a\\"},
        {L"C:\\a\\", L"C:\\a\\", L"", L"C:\\a\\"},
        {L"b.psn", L"b.psn\\", L"b.psn", L""},
        {L"\\", L"\\", L"", L"\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        EXPECT_EQ(AddTrailingBackslash(c.text), c.withBackslash);
        EXPECT_EQ(GetFileNamePart(c.text), c.fileName);
        EXPECT_EQ(GetFolderPart(c.text), c.folder);
    }
}

class FileOperationsTest : public testing::Test {
protected:
    test::ScratchFolder scratch{L"files"};
    test::RecordingLog log;
    test::RecordingDisplay display;
    FileOperations files{log, display};
};

TEST_F(FileOperationsTest, CopyFileLoggedOverwritesAndLogs) {
    const std::wstring source = scratch / L"a.psn";
    const std::wstring target = scratch / L"b.psn";
    ASSERT_TRUE(WriteFile(source, "new"));
    ASSERT_TRUE(WriteFile(target, "old and longer"));
    files.CopyFileLogged(source, target);
    EXPECT_EQ(ReadFile(target), "new");

    files.CopyFileLogged(scratch / L"missing.psxml", target);
    EXPECT_EQ(log.lines, (std::vector<std::wstring>{
                             L"Copy file <<" + source + L">> to <<" + target + L">>",
                             L"...ok!",
                             L"Copy file <<" + scratch / L"missing.psxml" + L">> to <<" + target + L">>",
                             L"Not able to copy " + scratch / L"missing.psxml" + L" to " + target + L"! Error: 2\n",
                         }));
    EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(FileOperationsTest, CopyFolderCopiesNestedFoldersAndShowsEachFile) {
    const std::wstring source = scratch / L"source";
    const std::wstring target = scratch / L"target";
    ASSERT_TRUE(WriteFile(source + L"\\top.wav", "top"));
    ASSERT_TRUE(WriteFile(source + L"\\images\\a.png", "a"));
    ASSERT_TRUE(WriteFile(source + L"\\images\\small\\b.png", "b"));
    ASSERT_TRUE(test::MakeFolders(source + L"\\empty"));
    ASSERT_TRUE(WriteFile(target + L"\\top.wav", "old"));

    files.CopyFolder(target, source);  // without trailing backslashes

    EXPECT_EQ(ReadFile(target + L"\\top.wav"), "top");
    EXPECT_EQ(ReadFile(target + L"\\images\\a.png"), "a");
    EXPECT_EQ(ReadFile(target + L"\\images\\small\\b.png"), "b");
    EXPECT_TRUE(Exists(target + L"\\empty"));
    EXPECT_EQ(display.steps, 3);
    EXPECT_EQ(display.statuses,
              (std::vector<std::wstring>{target + L"\\top.wav", target + L"\\images\\a.png",
                                         target + L"\\images\\small\\b.png"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileOperationsTest, CopyFolderWithoutSourceDoesNothing) {
    ASSERT_TRUE(test::MakeFolders(scratch / L"target"));
    files.CopyFolder(scratch / L"target\\", scratch / L"missing\\");
    EXPECT_EQ(display.steps, 0);
    EXPECT_TRUE(display.statuses.empty());
}

TEST_F(FileOperationsTest, DeleteFolderRemovesTreeWithReadOnlyFiles) {
    const std::wstring folder = scratch / L"Zarure Dozoviv\\";
    ASSERT_TRUE(WriteFile(folder + L"install.inf", "x"));
    ASSERT_TRUE(WriteFile(folder + L"PagePreview\\p.png", "x"));
    ASSERT_TRUE(WriteFile(folder + L"deep\\er\\f.psn", "x"));
    ASSERT_TRUE(SetFileAttributesW((folder + L"install.inf").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((folder + L"PagePreview").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(files.DeleteFolder(folder, true), 0u);
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(display.steps, 3 + 4);  // one per file and per folder
    // A folder given with a trailing backslash gives doubled separators.
    EXPECT_EQ(display.statuses.back(), folder);
    EXPECT_NE(std::find(display.statuses.begin(), display.statuses.end(), folder + L"\\install.inf"),
              display.statuses.end());
}

TEST_F(FileOperationsTest, DeleteFolderCases) {
    // A name starting with a dot is never deleted, so the folder stays.
    const std::wstring dotted = scratch / L"dotted";
    ASSERT_TRUE(WriteFile(dotted + L"\\.keep", "x"));
    ASSERT_TRUE(WriteFile(dotted + L"\\file.psn", "x"));
    EXPECT_EQ(files.DeleteFolder(dotted, true), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(Exists(dotted + L"\\.keep"));
    EXPECT_FALSE(Exists(dotted + L"\\file.psn"));

    // Without recursion the files go and the folder with its sub-folder stays.
    const std::wstring flat = scratch / L"flat";
    ASSERT_TRUE(WriteFile(flat + L"\\file.psn", "x"));
    ASSERT_TRUE(WriteFile(flat + L"\\sub\\kept.psn", "x"));
    EXPECT_EQ(files.DeleteFolder(flat, false), 0u);
    EXPECT_FALSE(Exists(flat + L"\\file.psn"));
    EXPECT_TRUE(Exists(flat + L"\\sub\\kept.psn"));

    EXPECT_EQ(files.DeleteFolder(scratch / L"missing", true), 0u);
}

TEST_F(FileOperationsTest, DeleteFolderRemovesLinksWithoutFollowingThem) {
    const std::wstring outside = scratch / L"outside";
    ASSERT_TRUE(WriteFile(outside + L"\\precious.pud", "keep"));
    const std::wstring folder = scratch / L"extract";
    ASSERT_TRUE(WriteFile(folder + L"\\file.psn", "x"));
    if (!test::MakeFolderLink(folder + L"\\link", outside)) GTEST_SKIP() << "no folder links here";
    ASSERT_TRUE(test::MakeFolderLink(scratch / L"linked", outside));

    // Windows removes a junction itself with RemoveDirectoryW; Wine cannot
    // remove a host symbolic link and the failure is reported instead.
    const DWORD result = files.DeleteFolder(folder, true);
    EXPECT_EQ(ReadFile(outside + L"\\precious.pud"), "keep");
    EXPECT_FALSE(Exists(folder + L"\\file.psn"));
    EXPECT_EQ(result == 0, !Exists(folder + L"\\link"));

    // A folder that is itself a link: only the link goes, if anything.
    const DWORD linkedResult = files.DeleteFolder(scratch / L"linked\\", true);
    EXPECT_EQ(ReadFile(outside + L"\\precious.pud"), "keep");
    EXPECT_EQ(linkedResult == 0, !Exists(scratch / L"linked"));

    EXPECT_TRUE(test::RemoveFolderLink(folder + L"\\link"));
    EXPECT_TRUE(test::RemoveFolderLink(scratch / L"linked"));
}

TEST_F(FileOperationsTest, DeleteFolderIfEmptyCountsNamesLongerThanFourCharacters) {
    const std::wstring four = scratch / L"four\\";
    ASSERT_TRUE(WriteFile(four + L"a.db", "x"));
    files.DeleteFolderIfEmpty(four);
    EXPECT_TRUE(Exists(four));

    const std::wstring five = scratch / L"five\\";
    ASSERT_TRUE(WriteFile(five + L"ab.db", "x"));
    ASSERT_TRUE(test::MakeFolders(five + L"longer-folder-name"));
    files.DeleteFolderIfEmpty(five);
    EXPECT_TRUE(Exists(five));

    const std::wstring empty = scratch / L"empty\\";
    ASSERT_TRUE(test::MakeFolders(empty));
    files.DeleteFolderIfEmpty(empty);
    EXPECT_FALSE(Exists(empty));

    files.DeleteFolderIfEmpty(scratch / L"missing\\");

    EXPECT_EQ(log.lines, (std::vector<std::wstring>{
                             L"Number of files in directory: " + four + L" - 0",
                             L"No files in directory: " + four + L", delete it!",
                             L"Problems deleting directory, error: 145",
                             L"Number of files in directory: " + five + L" - 1",
                             L"There are still 1 files in directory: " + five + L", will not delete directory!",
                             L"Number of files in directory: " + empty + L" - 0",
                             L"No files in directory: " + empty + L", delete it!",
                             L"Directory deleted!",
                             L"Directory: " + scratch / L"missing\\" + L" does not exist, nothing to delete!",
                         }));
}

TEST(DeleteTempDirectoryTest, DeletesOnlyFoldersInsideTheTemporaryPath) {
    test::ScratchFolder scratch(L"tempdir");
    const std::wstring temp = scratch / L"temp\\";
    struct Case {
        std::wstring folder;
        bool deleted;
        const wchar_t* refusal;
    } cases[] = {
        {temp + L"Zarure Dozoviv\\", true, nullptr},
        {temp + L"deeper\\Zarure Dozoviv\\", true, nullptr},
        {scratch / L"elsewhere\\", false, L"Path is not in temp directory, do not delete!"},
        {temp + L"..\\escape\\", false, L"Path is not in temp directory, do not delete!"},
        {temp + L"Zarure\\..\\..\\escape2\\", false, L"Path is not in temp directory, do not delete!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder);
        ASSERT_TRUE(WriteFile(c.folder + L"install.inf", "x"));
        test::RecordingLog log;
        test::RecordingDisplay display;
        FileOperations files(log, display, [&] { return temp; });
        EXPECT_EQ(files.DeleteTempDirectory(c.folder), c.deleted);
        EXPECT_EQ(Exists(c.folder), !c.deleted);
        std::vector<std::wstring> expected{L"DeleteTempDirectory - enter", L"Delete " + c.folder + L"..."};
        if (c.refusal) expected.push_back(c.refusal);
        expected.push_back(L"DeleteTempDirectory - leave");
        EXPECT_EQ(log.lines, expected);
    }
    // The temporary folder itself is never deleted.
    test::RecordingLog log;
    test::RecordingDisplay display;
    FileOperations files(log, display, [&] { return temp; });
    EXPECT_FALSE(files.DeleteTempDirectory(temp));
    EXPECT_TRUE(Exists(temp));

    // Containing the temporary path's text further in is not being inside it.
    const std::wstring victim = scratch / L"inner\\victim\\";
    ASSERT_TRUE(WriteFile(victim + L"install.inf", "x"));
    FileOperations relative(log, display, [] { return std::wstring(L"\\inner\\"); });
    EXPECT_FALSE(relative.DeleteTempDirectory(victim));
    EXPECT_TRUE(Exists(victim + L"install.inf"));
    EXPECT_TRUE(log.Has(L"Path is not in temp directory, do not delete!"));
}

TEST(DeleteTempDirectoryTest, NothingIsDeletedWithoutATemporaryPath) {
    test::ScratchFolder scratch(L"tempdir");
    const std::wstring folder = scratch / L"Zarure Dozoviv\\";
    ASSERT_TRUE(WriteFile(folder + L"install.inf", "x"));
    test::RecordingLog log;
    test::RecordingDisplay display;
    FileOperations files(log, display, [] { return std::wstring(); });
    EXPECT_FALSE(files.DeleteTempDirectory(folder));
    EXPECT_TRUE(Exists(folder + L"install.inf"));
    EXPECT_TRUE(log.Has(L"No temporary path available, do not delete!"));
}

TEST(DeleteTempDirectoryTest, UsesTheSystemTemporaryPath) {
    test::ScratchFolder scratch(L"tempdir");  // lies under the system's temporary path
    const std::wstring folder = scratch / L"Zarure Dozoviv\\";
    ASSERT_TRUE(WriteFile(folder + L"install.inf", "x"));
    test::RecordingLog log;
    test::RecordingDisplay display;
    FileOperations files(log, display);
    EXPECT_TRUE(files.DeleteTempDirectory(folder));
    EXPECT_FALSE(Exists(folder));
}

}  // namespace
}  // namespace od::installer
