// The package run end to end through its normal runs: install, reinstall
// and uninstall, language sources, the autorun program, empty and corrupt
// packages and the two ways of opening a package.
#include "installer/package_run.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/package_run_fixture.h"
#include "installer/test_helpers.h"
#include "installer/wide_string.h"

namespace od::installer {
namespace {

using test::EnvironmentPath;
using test::Exists;
using test::ExpectLog;
using test::HasLine;
using test::kOther;
using test::MakePackage;
using test::PackageFile;
using test::PackageRunTest;
using test::ReadFile;
using test::RunResult;
using test::SampleFiles;

TEST_F(PackageRunTest, InstallsTheEmbeddedPackage) {
    AddInstallRecord();
    const std::wstring exe = MakeInstaller(L"Zarure Dozoviv", MakePackage(SampleFiles()));
    const RunResult run = Run(exe, L"");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv", L""));
    EXPECT_TRUE(HasLine(run.log, L"Language extracted from install.inf: EN"));
    const std::wstring program = ProgramFolder();
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psn"), "program 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psnl"), "layout 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psxml"), "xml 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 1");
    EXPECT_TRUE(Exists(program + L"Zarure Dozoviv.pudl"));
    EXPECT_TRUE(Exists(install_ + L"Program resources\\Zarure Dozoviv.div"));
    EXPECT_FALSE(Exists(ExtractionFolder(L"Zarure Dozoviv")));
}

// A second installation replaces the program files; the user's files stay
// unless "forceuserdata" is given. Uninstalling keeps them the same way.
TEST_F(PackageRunTest, ReinstallAndUninstall) {
    AddInstallRecord();
    const std::wstring program = ProgramFolder();
    ASSERT_EQ(Run(MakeInstaller(L"Zarure Dozoviv", MakePackage(SampleFiles("EN", "1"))), L"").exitCode, 0);
    const std::wstring second = MakeInstaller(L"Zarure Dozoviv 2", MakePackage(SampleFiles("EN", "2")));

    RunResult run = Run(second, L"");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv 2", L""));
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psn"), "program 2");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psxml"), "xml 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 1");

    run = Run(second, L"ForceUserData");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv 2", L"ForceUserData"));
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psxml"), "xml 2");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 2");

    run = Run(second, L"uninstall");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv 2", L"uninstall"));
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.psn"));
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.psnl"));
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 2");

    run = Run(second, L"uninstall forceuserdata");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.pud"));
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.psxml"));
    EXPECT_TRUE(Exists(install_ + L"Program resources\\Zarure Dozoviv.div"));
}

// The language comes from the command line, else from install.inf, else
// from the first install record when install.inf's language has none.
TEST_F(PackageRunTest, LanguageSources) {
    struct Case {
        const wchar_t* label;
        const wchar_t* record;
        std::string infLanguage;
        const wchar_t* commandLine;
        const wchar_t* languageLine;  // logged by the run
        const wchar_t* programs;      // the program folder's name
    } cases[] = {
        {L"command line", L"SE", "EN", L"language:se", L"Language from commandline: SE", L"Program"},
        {L"install.inf", L"DK", "DK", L"", L"Language extracted from install.inf: DK", L"Programmer"},
        {L"registry", L"NO", "XX", L"", L"Language extracted from install.inf: XX", L"Programmer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.label));
        AddInstallRecord(c.record);
        ASSERT_TRUE(test::MakeFolders(install_ + c.programs + L"\\"));
        const std::wstring exe = MakeInstaller(L"Language", MakePackage(SampleFiles(c.infLanguage)));
        const RunResult run = Run(exe, c.commandLine);
        EXPECT_EQ(run.exitCode, kExitCompleted);
        ExpectLog(run.log, InstallRunLines(L"Language", c.commandLine));
        EXPECT_TRUE(HasLine(run.log, c.languageLine));
        EXPECT_EQ(ReadFile(ProgramFolder(c.programs) + L"Zarure Dozoviv.psn"), "program 1");
        test::RemoveTree(ProgramFolder(c.programs));
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, (std::wstring(L"Orvanta Designer ") + c.record).c_str());
    }
}

// The autorun program starts in the extraction folder, which stays; the
// next run of the same installer clears it first. The program's name may
// hold characters outside the ANSI code page, in a sub-folder.
TEST_F(PackageRunTest, AutorunProgram) {
    const std::string probe = ReadFile(EnvironmentPath(L"OD_AUTORUN_PROBE"));
    ASSERT_FALSE(probe.empty());
    struct Case {
        std::string entry;  // UTF-8, as stored
        std::wstring exe;   // as install.inf names it
    } cases[] = {
        {"probe.exe", L"probe.exe"},
        {"tools/\xd0\x96\xe4\xb8\xad probe.exe", L"tools\\\u0416\u4E2D probe.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // install.inf in UTF-16 (with its byte-order mark), for the name.
        const std::wstring inf = L"\uFEFF[Autorun]\r\nExe=" + c.exe + L"\r\n";
        const std::string infBytes(reinterpret_cast<const char*>(inf.data()), inf.size() * sizeof(wchar_t));
        const std::wstring exe = MakeInstaller(L"Autorun", MakePackage({{"install.inf", infBytes}, {c.entry, probe}}));
        const std::wstring folder = ExtractionFolder(L"Autorun");
        ASSERT_TRUE(test::MakeFolders(folder));
        ASSERT_TRUE(test::WriteFile(folder + L"left over.txt", "from an earlier run"));

        const RunResult run = Run(exe, L"silent");
        EXPECT_EQ(run.exitCode, kExitCompleted);
        std::vector<std::wstring> expected = OpenedRunLines(L"Autorun", L"silent");
        expected.insert(expected.end(), {L"ExtractWithFeedBack - leave", L"GetAutoRunExe - enter", c.exe,
                                         L"GetAutoRunExe - leave", L"Autorun following exe: " + c.exe,
                                         L"OnRunInstallUninstall - leave"});
        ExpectLog(run.log, expected);
        EXPECT_FALSE(Exists(folder + L"left over.txt"));

        std::string started;
        for (int i = 0; i < 200 && started.empty(); ++i) {
            Sleep(50);
            started = ReadFile(folder + L"started.txt");
        }
        std::wstring folderNoSlash = folder.substr(0, folder.size() - 1);
        EXPECT_EQ(ToLowerAscii(FromUtf8(started)),
                  ToLowerAscii(folderNoSlash + L"\n" + folder + c.exe + L"\n"));
        Sleep(200);  // the probe ends right after writing
    }
}

// An empty package: nothing to extract, no install.inf, so the installation
// step finds no program; the folder is still cleaned up.
TEST_F(PackageRunTest, EmptyPackage) {
    AddInstallRecord();
    const std::wstring exe = MakeInstaller(L"Empty", MakePackage({}));
    const RunResult run = Run(exe, L"");
    EXPECT_EQ(run.exitCode, kExitInstallationFailed);
    ExpectLog(run.log, InstallRunLines(L"Empty", L""));
    EXPECT_TRUE(HasLine(run.log, L"Missing User program name in ini file, terminate!!!"));
    EXPECT_FALSE(Exists(ExtractionFolder(L"Empty")));
}

// An entry that does not extract stops the run: nothing installed, the
// folder kept with what was written, until the next run clears it.
TEST_F(PackageRunTest, CorruptedPackage) {
    AddInstallRecord();
    std::vector<PackageFile> files = SampleFiles();
    files[1].corrupt = true;
    const std::wstring exe = MakeInstaller(L"Corrupt", MakePackage(files));
    const RunResult run = Run(exe, L"");
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    std::vector<std::wstring> expected = OpenedRunLines(L"Corrupt", L"");
    expected.insert(expected.end(), {L"(failure)", L"OnRunInstallUninstall - leave"});
    // The entry and the archive's error text are named.
    ASSERT_EQ(run.log.size(), expected.size());
    const std::wstring& failure = run.log[run.log.size() - 2];
    EXPECT_EQ(failure.rfind(L"Not able to extract <<Zarure Dozoviv.psn>>! LastErrortext: TarnwelLog:", 0), 0u)
        << ToUtf8(failure);
    expected[expected.size() - 2] = failure;
    ExpectLog(run.log, expected);
    EXPECT_FALSE(Exists(ProgramFolder()));
    EXPECT_TRUE(Exists(ExtractionFolder(L"Corrupt") + L"install.inf"));
    // The next run of an installer of that name clears the folder.
    const std::wstring good = MakeInstaller(L"Corrupt", MakePackage(SampleFiles()));
    EXPECT_EQ(Run(good, L"").exitCode, kExitCompleted);
    EXPECT_FALSE(Exists(ExtractionFolder(L"Corrupt")));
}

// Opening: the installer program without a package, and the stand-alone
// package route (exact lower-case extension, quotes trimmed, the whole
// command line as the path) with its fall-backs to the embedded package.
TEST_F(PackageRunTest, OpeningRoutes) {
    AddInstallRecord();
    const std::wstring exe = MakeInstaller(L"No Package", "");
    const std::wstring package = scratch_ / L"stand alone.odzip";
    const std::wstring upper = scratch_ / L"stand alone UPPER.ODZIP";
    const std::wstring broken = scratch_ / L"broken.odzip";
    ASSERT_TRUE(test::WriteFile(package, MakePackage({})));
    ASSERT_TRUE(test::WriteFile(upper, MakePackage({})));
    ASSERT_TRUE(test::WriteFile(broken, "not an archive"));

    struct Case {
        std::wstring commandLine;
        int exitCode;
        const char* errorContext;  // in the "Failed on OpenMyEmbedded!" text; null when it opened
    } cases[] = {
        {L"", kExitOpenFailed, "OpenMyEmbedded:"},
        {L"\"" + package + L"\"", kExitInstallationFailed, nullptr},
        {L"\"" + upper + L"\"", kExitOpenFailed, "OpenMyEmbedded:"},
        {L"\"" + package + L"\" silent", kExitOpenFailed, "OpenMyEmbedded:"},
        {L"\"" + broken + L"\"", kExitOpenFailed, "OpenZip:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.commandLine));
        const RunResult run = Run(exe, c.commandLine);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (!c.errorContext) {
            ExpectLog(run.log, InstallRunLines(L"No Package", c.commandLine));
            continue;
        }
        std::vector<std::wstring> expected{L"OnRunInstallUninstall - enter"};
        if (!c.commandLine.empty()) expected.push_back(L"Commandline: " + c.commandLine);
        expected.insert(expected.end(), {L"DeleteTempDirectory - enter", kOther, L"DeleteTempDirectory - leave",
                                         L"Extract to: " + ExtractionFolder(L"No Package"),
                                         L"Check if we have a *.odzip, commandline: " + c.commandLine, L"(failure)",
                                         L"OnRunInstallUninstall - leave"});
        // The failure line: its fixed head, the archive's text, the system
        // error code, and its own line end.
        std::size_t failure = 0;
        while (failure < run.log.size() && run.log[failure].rfind(L"Failed on OpenMyEmbedded! ", 0) != 0) ++failure;
        ASSERT_LT(failure, run.log.size());
        const std::wstring& line = run.log[failure];
        EXPECT_EQ(line.rfind(L"Failed on OpenMyEmbedded! LastErrortext: TarnwelLog:\r\n", 0), 0u) << ToUtf8(line);
        EXPECT_NE(line.find(FromUtf8(c.errorContext)), std::wstring::npos) << ToUtf8(line);
        EXPECT_NE(line.find(L"\n--TarnwelLog\r\n, LastError: "), std::wstring::npos) << ToUtf8(line);
        EXPECT_EQ(line.substr(line.size() - 1), L"\n");
        expected[expected.size() - 2] = line;
        ExpectLog(run.log, expected);
    }
}

}  // namespace
}  // namespace od::installer
