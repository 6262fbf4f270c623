#include "installer/file_operations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "installer/folder_handles.h"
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
    // A read-only target is replaced too.
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(files.CopyFileLogged(source, target), 0u);
    EXPECT_EQ(ReadFile(target), "new");

    EXPECT_EQ(files.CopyFileLogged(scratch / L"missing.psxml", target), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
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
    // Names starting with a dot go like any other.
    const std::wstring dotted = scratch / L"dotted";
    ASSERT_TRUE(WriteFile(dotted + L"\\.keep", "x"));
    ASSERT_TRUE(WriteFile(dotted + L"\\.hidden\\file.psn", "x"));
    EXPECT_EQ(files.DeleteFolder(dotted, true), 0u);
    EXPECT_FALSE(Exists(dotted));

    // Without recursion the files go and the folder with its sub-folder stays.
    const std::wstring flat = scratch / L"flat";
    ASSERT_TRUE(WriteFile(flat + L"\\file.psn", "x"));
    ASSERT_TRUE(WriteFile(flat + L"\\sub\\kept.psn", "x"));
    EXPECT_EQ(files.DeleteFolder(flat, false), 0u);
    EXPECT_FALSE(Exists(flat + L"\\file.psn"));
    EXPECT_TRUE(Exists(flat + L"\\sub\\kept.psn"));

    EXPECT_EQ(files.DeleteFolder(scratch / L"missing", true), 0u);
}

// Whatever a folder to delete holds, nothing outside it changes: a link is
// removed as a link where the system allows it (Windows), otherwise left
// and reported (Wine cannot remove its host's links, and opens their
// targets, which the walk notices); a second name of an outside file goes,
// the file stays, and a read-only one is not made writable for it.
TEST_F(FileOperationsTest, DeleteFolderNeverFollowsALink) {
    const std::wstring outside = scratch / L"outside\\";
    const std::wstring folder = scratch / L"extract";
    struct Case {
        const char* label;
        std::wstring link;  // what the case puts in place; the deletion target is `folder`
        bool (*make)(const std::wstring& link, const std::wstring& outside);
        bool folderIsTheLink;
    } cases[] = {
        {"folder link inside", folder + L"\\link",
         [](const std::wstring& l, const std::wstring& o) { return test::MakeFolderLink(l, o); }, false},
        {"file link inside", folder + L"\\flink.pud",
         [](const std::wstring& l, const std::wstring& o) { return test::MakeFileLink(l, o + L"precious.pud"); },
         false},
        {"hard link inside", folder + L"\\hard.pud",
         [](const std::wstring& l, const std::wstring& o) {
             return CreateHardLinkW(l.c_str(), (o + L"precious.pud").c_str(), nullptr) != 0;
         },
         false},
        {"hard link to a read-only file", folder + L"\\hard.psn",
         [](const std::wstring& l, const std::wstring& o) {
             return CreateHardLinkW(l.c_str(), (o + L"readonly.psn").c_str(), nullptr) != 0;
         },
         false},
        {"the folder itself a link", folder,
         [](const std::wstring& l, const std::wstring& o) { return test::MakeFolderLink(l, o); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(test::RemoveTree(folder));
        ASSERT_TRUE(test::RemoveTree(outside));
        ASSERT_TRUE(WriteFile(outside + L"precious.pud", "keep"));
        ASSERT_TRUE(WriteFile(outside + L"deeper\\kept.psn", "keep"));
        ASSERT_TRUE(WriteFile(outside + L"readonly.psn", "keep"));
        ASSERT_TRUE(SetFileAttributesW((outside + L"readonly.psn").c_str(), FILE_ATTRIBUTE_READONLY));
        if (!c.folderIsTheLink) {
            ASSERT_TRUE(WriteFile(folder + L"\\file.psn", "x"));
        }
        if (!c.make(c.link, outside)) continue;  // no such link here
        const auto before = test::TreeSnapshot(outside);

        const DWORD result = files.DeleteFolder(folder, true);
        EXPECT_EQ(test::TreeSnapshot(outside), before);
        EXPECT_NE(GetFileAttributesW((outside + L"readonly.psn").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(result == 0, !Exists(c.link)) << result;
        if (!c.folderIsTheLink && result == 0) {
            EXPECT_FALSE(Exists(folder));
        }
        EXPECT_TRUE(test::RemoveFolderLink(c.link));
        SetFileAttributesW((outside + L"readonly.psn").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Trees deeper than MAX_PATH are copied and deleted like any other.
TEST_F(FileOperationsTest, LongPathsAreCopiedAndDeleted) {
    std::wstring deep;
    while (deep.size() < 300) deep += L"a folder name of some length\\";
    const std::wstring source = scratch / L"source\\";
    const std::wstring target = scratch / L"target\\";
    ASSERT_EQ(files.CreateFolderTree(source + deep), 0u);
    ASSERT_TRUE(WriteFile(LongPath(source + deep + L"f.wav"), "deep"));
    ASSERT_TRUE(CreateDirectoryW(LongPath(target).c_str(), nullptr));
    EXPECT_EQ(files.CopyFolder(target, source), 0);
    EXPECT_EQ(ReadFile(LongPath(target + deep + L"f.wav")), "deep");
    EXPECT_EQ(files.DeleteFileLogged(target + deep + L"f.wav"), 0u);
    EXPECT_FALSE(Exists(LongPath(target + deep + L"f.wav")));
    EXPECT_EQ(files.DeleteFolder(source, true), 0u);
    EXPECT_FALSE(Exists(source));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FileOperationsTest, FileFailuresAreCountedAndLogged) {
    // A read-only file is deleted; one already gone is no failure.
    ASSERT_TRUE(WriteFile(scratch / L"ro.psn", "x"));
    ASSERT_TRUE(SetFileAttributesW((scratch / L"ro.psn").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(files.DeleteFileLogged(scratch / L"ro.psn"), 0u);
    EXPECT_FALSE(Exists(scratch / L"ro.psn"));
    EXPECT_EQ(files.DeleteFileLogged(scratch / L"ro.psn"), 0u);
    EXPECT_EQ(files.DeleteFileLogged(scratch / L"no folder\\x.psn"), 0u);
    EXPECT_TRUE(log.lines.empty());

    // A file held open without delete sharing cannot go.
    ASSERT_TRUE(WriteFile(scratch / L"held.psn", "x"));
    HANDLE held = CreateFileW((scratch / L"held.psn").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DWORD error = files.DeleteFileLogged(scratch / L"held.psn");
    EXPECT_NE(error, 0u);
    EXPECT_EQ(log.lines, std::vector<std::wstring>{L"Not able to delete " + scratch / L"held.psn" + L"! Error: " +
                                                   std::to_wstring(error)});

    // A folder copy counts each file it could not copy.
    ASSERT_TRUE(WriteFile(scratch / L"source\\held.psn", "new"));
    ASSERT_TRUE(WriteFile(scratch / L"source\\other.psn", "new"));
    ASSERT_TRUE(test::MakeFolders(scratch / L"target"));
    EXPECT_EQ(files.CopyFolder(scratch / L"target", scratch / L"source"), 0);
    HANDLE busy = CreateFileW((scratch / L"target\\held.psn").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    EXPECT_EQ(files.CopyFolder(scratch / L"target", scratch / L"source"), 1);
    EXPECT_EQ(log.lines.back().rfind(L"Not able to copy " + scratch / L"source\\held.psn", 0), 0u);
    CloseHandle(busy);
    CloseHandle(held);
}

TEST_F(FileOperationsTest, CreateFolderTreeMakesEveryMissingLevel) {
    EXPECT_EQ(files.CreateFolderTree(scratch / L"Programs\\Apps\\Games"), 0u);
    EXPECT_TRUE(FolderExists(scratch / L"Programs\\Apps\\Games"));
    EXPECT_EQ(files.CreateFolderTree(scratch / L"Programs\\Apps\\Games\\"), 0u);
    ASSERT_TRUE(WriteFile(scratch / L"a file", "x"));
    EXPECT_NE(files.CreateFolderTree(scratch / L"a file\\below"), 0u);
}

// The extraction folder is made new, and private: under Wine the access
// list is read back from the host's permission bits, which still show that
// nobody else is let in.
TEST_F(FileOperationsTest, CreatePrivateFolderMakesANewFolderOthersCannotUse) {
    const std::wstring folder = scratch / L"Zarure Dozoviv\\";
    EXPECT_EQ(files.CreatePrivateFolder(folder), 0u);
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_EQ(files.CreatePrivateFolder(folder), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(test::MakeFolders(scratch / L"elsewhere"));
    ASSERT_TRUE(test::MakeFolderLink(scratch / L"linked", scratch / L"elsewhere"));
    EXPECT_EQ(files.CreatePrivateFolder(scratch / L"linked"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(test::RemoveFolderLink(scratch / L"linked"));

    const std::wstring access = test::AccessList(folder);
    EXPECT_NE(access.find(L"(A;OICI;FA;;;SY)"), std::wstring::npos) << access;
    for (const wchar_t* other : {L";;;WD)", L";;;BU)", L";;;AU)"}) {
        EXPECT_EQ(access.find(other), std::wstring::npos) << access;
    }
}

TEST(PathRulesTest, PlainRelativePathsAndFolderContainment) {
    struct Case {
        const wchar_t* path;
        bool plain;
    } cases[] = {
        {L"Apps\\Zarure Dozoviv.psn", true},
        {L"Apps/Games\\Deep One.psn", true},
        {L"tools\\\u0416\u4E2D probe.exe", true},
        {L"", false},
        {L"..\\..\\Windows\\x.psn", false},
        {L"Apps\\..\\x.psn", false},
        {L".\\x.psn", false},
        {L"\\Windows\\x.psn", false},
        {L"C:\\Windows\\x.psn", false},
        {L"\\\\server\\share\\x.psn", false},
        {L"Apps\\\\x.psn", false},
        {L"Apps\\", false},
        {L"x.psn:stream", false},
        {L"Apps.\\x.psn", false},
        {L"Apps \\x.psn", false},
        {L"a*.psn", false},
        {L"a\tb.psn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(IsPlainRelativePath(c.path), c.plain);
    }

    struct Inside {
        const wchar_t* path;
        bool inside;
    } folders[] = {
        {L"C:\\Orvanta\\Programs\\Apps\\x.psn", true},
        {L"c:\\orvanta\\programs\\x.psn", true},
        {L"C:\\Orvanta/Programs/x.psn", true},
        {L"C:\\Orvanta\\Programs\\..\\x.psn", true},
        {L"C:\\Orvanta\\..\\Windows\\x.psn", false},
        {L"C:\\Orvanta\\Programs\\..\\..\\x.psn", false},
        {L"C:\\Orvanta", false},
        {L"C:\\Orvanta\\", false},
        {L"C:\\Orvanta Designer\\x.psn", false},
        {L"D:\\Orvanta\\x.psn", false},
    };
    for (const Inside& c : folders) {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(IsInsideFolder(c.path, L"C:\\Orvanta\\"), c.inside);
        EXPECT_EQ(IsInsideFolder(c.path, L"C:\\Orvanta"), c.inside);
    }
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
