// The installer run as an administrator runs it -- often elevated, from a
// folder others write to, with a temporary folder others may have filled --
// and with packages that ask for more than they may. Each scenario checks
// the exit code, a log line, and that nothing outside the folders the run
// may change did change.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "installer/folder_handles.h"
#include "installer/installer_log.h"
#include "installer/package_run.h"
#include "installer/package_run_fixture.h"
#include "installer/test_helpers.h"
#include "installer/wide_string.h"
#include "testsupport/test_support.h"

namespace od::installer {
namespace {

using test::EnvironmentPath;
using test::Exists;
using test::MakePackage;
using test::PackageFile;
using test::ReadFile;
using test::RunResult;
using test::SampleFiles;

bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs a program to its end; its exit code, or -1.
int RunProgram(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

std::string AutorunInf(const std::string& exe) { return "[Autorun]\r\nExe=" + exe + "\r\n"; }

struct Scenario {
    const char* label;
    std::function<std::wstring()> makeInstaller;  // after prepare; the installer to run
    std::function<void()> prepare = [] {};
    std::wstring commandLine = L"silent";
    int exitCode = kExitCompleted;
    std::optional<std::wstring> line;  // a line the log must hold (at its start); none: no log at all
    bool installMayChange = false;
    std::function<void()> check = [] {};
    DWORD timeoutMs = 60000;
};

class HostileRunTest : public test::PackageRunTest {
protected:
    void SetUp() override {
        test::PackageRunTest::SetUp();
        if (IsSkipped()) return;
        outside_ = scratch_ / L"outside\\";
        ASSERT_TRUE(test::WriteFile(outside_ + L"precious.pud", "keep"));
        ASSERT_TRUE(test::WriteFile(outside_ + L"Zarure Dozoviv.psn", "not the package's"));
        AddInstallRecord();
    }

    // What the run may not touch: everything in the scratch folder but the
    // temporary folder and, where allowed, the install folder.
    std::map<std::wstring, std::string> Untouchable(bool withInstall) const {
        std::map<std::wstring, std::string> tree = test::TreeSnapshot(scratch_.path());
        std::erase_if(tree, [&](const auto& item) {
            const std::wstring& path = item.first;
            auto under = [&](const std::wstring& folder) {
                const std::wstring name = folder.substr(scratch_.path().size());
                return path + L"\\" == name || path.rfind(name, 0) == 0;
            };
            return under(temp_) || (withInstall && under(install_));
        });
        return tree;
    }

    void RunScenario(const Scenario& s) {
        SCOPED_TRACE(s.label);
        // Each scenario starts without an installed program.
        ASSERT_TRUE(test::RemoveTree(ProgramFolder()));
        ASSERT_TRUE(test::RemoveTree(install_ + L"Program resources"));
        s.prepare();
        const std::wstring exe = s.makeInstaller();
        const auto before = Untouchable(s.installMayChange);
        const RunResult run = Run(exe, s.commandLine, s.timeoutMs);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, s.exitCode);
        if (s.line) {
            const bool found = std::any_of(run.log.begin(), run.log.end(),
                                           [&](const std::wstring& l) { return l.rfind(*s.line, 0) == 0; });
            EXPECT_TRUE(found) << "no line " << ToUtf8(*s.line) << " in\n" << ToUtf8(Joined(run.log));
        } else {
            EXPECT_TRUE(run.log.empty()) << ToUtf8(Joined(run.log));
        }
        EXPECT_EQ(Untouchable(s.installMayChange), before);
        s.check();
    }

    static std::wstring Joined(const std::vector<std::wstring>& lines) {
        std::wstring text;
        for (const std::wstring& l : lines) text += l + L"\n";
        return text;
    }

    std::function<std::wstring()> Installer(const std::wstring& appName, const std::vector<PackageFile>& files) {
        return [this, appName, files] { return MakeInstaller(appName, MakePackage(files)); };
    }

    std::wstring outside_;
};

TEST_F(HostileRunTest, AutorunProgramsThatCannotOrMayNotStart) {
    const std::string probe = ReadFile(EnvironmentPath(L"OD_AUTORUN_PROBE"));
    ASSERT_FALSE(probe.empty());
    const std::wstring folder = ExtractionFolder(L"Autorun");
    const Scenario scenarios[] = {
        {.label = "missing program in a silent run: no message box, ends at once",
         .makeInstaller = Installer(L"Autorun", {{"install.inf", AutorunInf("missing.exe")}}),
         .exitCode = kExitAutorunFailed,
         .line = L"Autorun program could not be started, error: 2",
         .timeoutMs = 20000},
        {.label = "program outside the package",
         .makeInstaller = Installer(L"Autorun", {{"install.inf", AutorunInf("..\\probe.exe")}, {"probe.exe", probe}}),
         .prepare = [&] { ASSERT_TRUE(test::WriteFile(temp_ + L"probe.exe", probe)); },
         .exitCode = kExitAutorunFailed,
         .line = L"Autorun program <<..\\probe.exe>> is not inside the extraction folder, terminate!!!",
         .check =
             [&] {
                 Sleep(500);
                 EXPECT_FALSE(Exists(temp_ + L"started.txt"));
                 EXPECT_FALSE(Exists(folder + L"started.txt"));
             }},
        {.label = "rooted program path",
         .makeInstaller = Installer(L"Autorun", {{"install.inf", AutorunInf("C:\\windows\\notepad.exe")}}),
         .exitCode = kExitAutorunFailed,
         .line = L"Autorun program <<C:\\windows\\notepad.exe>> is not inside the extraction folder, terminate!!!"},
    };
    for (const Scenario& s : scenarios) RunScenario(s);
}

TEST_F(HostileRunTest, PackagesAskingForFoldersOutsideTheInstallFolder) {
    const auto withPath = [](const std::string& pathName) {
        std::vector<PackageFile> files = SampleFiles();
        files[0].data = test::InstallInf("EN", "", pathName);
        return files;
    };
    const std::string victim = ToUtf8(outside_) + "Zarure Dozoviv.psn";
    const std::wstring refused = L"User program path <<";
    const Scenario scenarios[] = {
        {.label = "..\\..\\ in the program path",
         .makeInstaller = Installer(L"Zarure Dozoviv", withPath("%USERPROGRAMS%\\..\\..\\outside\\Zarure Dozoviv.psn")),
         .commandLine = L"silent forceuserdata",
         .exitCode = kExitInstallationFailed,
         .line = refused},
        {.label = "rooted program path",
         .makeInstaller = Installer(L"Zarure Dozoviv", withPath(victim)),
         .commandLine = L"silent uninstall forceuserdata",
         .exitCode = kExitInstallationFailed,
         .line = refused},
    };
    for (const Scenario& s : scenarios) RunScenario(s);
}

TEST_F(HostileRunTest, HonestInstallations) {
    std::vector<PackageFile> deep = SampleFiles();
    deep[0].data = test::InstallInf("EN", "", "%USERPROGRAMS%\\Apps\\Games\\Deep One.psn");
    for (std::size_t i = 1; i < deep.size(); ++i) deep[i].name.replace(0, 14, "Deep One");

    std::vector<PackageFile> readOnly = SampleFiles();
    readOnly[1].externalAttr = FILE_ATTRIBUTE_READONLY;

    // A tree deeper than 300 characters: the program path and the resources.
    std::string longFolder;
    while (longFolder.size() < 200) longFolder += "a long folder name\\";
    longFolder.pop_back();
    std::vector<PackageFile> longTree = SampleFiles();
    longTree[0].data = test::InstallInf("EN", "", "%USERPROGRAMS%\\" + longFolder + "\\Zarure Dozoviv.psn");
    std::string longResources = "Zarure Dozoviv.div/";
    while (longResources.size() < 300) longResources += "deeper and deeper/";
    longTree.push_back({longResources + "sound.wav", "deep sound"});
    longTree.push_back({"PagePreview/Zarure Dozoviv\xC2\xA4" "1.png", "preview"});
    const std::wstring longProgram = install_ + L"Programs\\" + FromUtf8(longFolder) + L"\\";

    const std::wstring odzip = EnvironmentPath(L"OD_ODZIP_EXE");
    const std::wstring zipfilePackage = FromUtf8(od::test::testDataPath("installer/zipfile-plain.zip"));

    const Scenario scenarios[] = {
        {.label = "program folder two levels deep",
         .makeInstaller = Installer(L"Zarure Dozoviv", deep),
         .line = L"Create directory (if not exists): " + install_ + L"Programs\\Apps\\Games\\",
         .installMayChange = true,
         .check = [&] { EXPECT_EQ(ReadFile(ProgramFolder() + L"Games\\Deep One.psn"), "program 1"); }},
        {.label = "read-only program updated, then uninstalled",
         .makeInstaller = Installer(L"Zarure Dozoviv", readOnly),
         .prepare =
             [&] {
                 const std::wstring exe = MakeInstaller(L"Zarure Dozoviv", MakePackage(readOnly));
                 ASSERT_EQ(Run(exe, L"silent").exitCode, kExitCompleted);  // installed read-only
                 ASSERT_EQ(Run(exe, L"silent").exitCode, kExitCompleted);  // and replaced
             },
         .commandLine = L"silent uninstall forceuserdata",
         .line = L"Directory deleted!",
         .installMayChange = true,
         .check = [&] { EXPECT_FALSE(Exists(ProgramFolder())); }},
        {.label = "package from python's zipfile through odzip make-installer",
         .makeInstaller =
             [&] {
                 const std::wstring exe = scratch_ / L"Zarure Dozoviv.exe";
                 EXPECT_EQ(RunProgram(odzip, L"make-installer --stub \"" + stub_ + L"\" --package \"" +
                                                 zipfilePackage + L"\" --out \"" + exe + L"\""),
                           0);
                 return exe;
             },
         .line = L"User data files copied!",
         .installMayChange = true,
         .check = [&] { EXPECT_EQ(ReadFile(ProgramFolder() + L"Zarure Dozoviv.psn"), "psn from zipfile\n"); }},
        {.label = "tree deeper than 300 characters, installed and uninstalled",
         .makeInstaller = Installer(L"Zarure Dozoviv", longTree),
         .line = L"User data files copied!",
         .installMayChange = true,
         .check =
             [&] {
                 EXPECT_EQ(ReadFile(LongPath(longProgram + L"Zarure Dozoviv.psn")), "program 1");
                 EXPECT_EQ(ReadFile(LongPath(install_ + L"Program resources\\" +
                                             ReplaceAll(FromUtf8(longResources), L"/", L"\\") + L"sound.wav")),
                           "deep sound");
                 EXPECT_FALSE(Exists(ExtractionFolder(L"Zarure Dozoviv")));
                 const RunResult uninstall =
                     Run(MakeInstaller(L"Zarure Dozoviv", MakePackage(longTree)), L"silent uninstall forceuserdata");
                 EXPECT_EQ(uninstall.exitCode, kExitCompleted);
                 EXPECT_FALSE(Exists(LongPath(longProgram + L"Zarure Dozoviv.psn")));
                 EXPECT_FALSE(Exists(LongPath(longProgram + L"PagePreview")));
                 EXPECT_FALSE(Exists(ExtractionFolder(L"Zarure Dozoviv")));
             }},
        {.label = "installer named ..exe",
         .makeInstaller = Installer(L".", SampleFiles()),
         .line = L"Extract to: " + temp_ + L"ODZipExeWin\\",
         .installMayChange = true,
         .check = [&] { EXPECT_TRUE(test::TreeSnapshot(temp_).empty()); }},
    };
    for (const Scenario& s : scenarios) RunScenario(s);
}

// A DLL planted beside a program under the name of a system DLL: a program
// that starts as the installer does loads the system's copy, never the
// planted one; without that start-up the planted one is loaded (the
// control, which shows the setup can catch the fault). The installer itself
// cannot show this under Wine: Wine's own DLLs load their delay-loaded
// imports (the visual-styles library among them) without regard to the
// process's DLL search, so there a planted uxtheme.dll beside the installer
// is looked for either way. (Wine prefers a planted copy to its own DLL only
// when told so, which the test's environment does for dwmapi.dll.)
TEST(DllSearchTest, PlantedDllIsNotLoadedAfterTheInstallersStartUp) {
    const std::wstring probe = EnvironmentPath(L"OD_DLL_SEARCH_PROBE");
    const std::wstring dll = EnvironmentPath(L"OD_PLANTED_DLL");
    if (probe.empty() || dll.empty()) GTEST_SKIP() << "OD_DLL_SEARCH_PROBE or OD_PLANTED_DLL is not set";
    test::ScratchFolder scratch(L"dll-search");
    const std::wstring program = scratch / L"Setup.exe";
    const std::wstring planted = scratch / L"dwmapi.dll";
    ASSERT_TRUE(CopyFileW(probe.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(dll.c_str(), planted.c_str(), FALSE));
    struct Case {
        const wchar_t* start;
        bool plantedLoaded;
    } cases[] = {{L"plain", true}, {L"restricted", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.start));
        DeleteFileW((planted + L".loaded").c_str());
        const int exitCode = RunProgram(program, std::wstring(c.start) + L" dwmapi.dll");
        EXPECT_EQ(Exists(planted + L".loaded"), c.plantedLoaded);
        if (!c.plantedLoaded) {
            EXPECT_EQ(exitCode, 0);  // the system folder's copy
        }
    }
}

// What an earlier run -- or another user -- left in the extraction folder's
// place. Read-only files go; what cannot go (a locked file; under Wine a
// link, which Wine cannot remove) stops the run before anything is
// extracted, and what a link leads to is never touched.
TEST_F(HostileRunTest, LeftoverExtractionFolder) {
    const std::wstring folder = ExtractionFolder(L"Zarure Dozoviv");
    HANDLE held = INVALID_HANDLE_VALUE;
    const int linkExit = UnderWine() ? kExitExtractionFolder : kExitCompleted;
    const std::wstring notCleared = L"Extraction folder <<" + folder + L">> could not be cleared, terminate!!!";
    const std::wstring linkLine = UnderWine() ? notCleared : L"OnRunInstallUninstall - leave";
    const Scenario scenarios[] = {
        {.label = "read-only and dot files",
         .makeInstaller = Installer(L"Zarure Dozoviv", SampleFiles()),
         .prepare =
             [&] {
                 ASSERT_TRUE(test::WriteFile(folder + L"old.psn", "old"));
                 ASSERT_TRUE(test::WriteFile(folder + L".config\\.hidden", "old"));
                 ASSERT_TRUE(SetFileAttributesW((folder + L"old.psn").c_str(), FILE_ATTRIBUTE_READONLY));
             },
         .line = L"OnRunInstallUninstall - leave",
         .installMayChange = true,
         .check = [&] { EXPECT_FALSE(Exists(folder)); }},
        {.label = "a locked file",
         .makeInstaller = Installer(L"Zarure Dozoviv", SampleFiles()),
         .prepare =
             [&] {
                 ASSERT_TRUE(test::WriteFile(folder + L"locked.psn", "old"));
                 held = CreateFileW((folder + L"locked.psn").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
                 ASSERT_NE(held, INVALID_HANDLE_VALUE);
             },
         .exitCode = kExitExtractionFolder,
         .line = notCleared,
         .check =
             [&] {
                 CloseHandle(held);
                 EXPECT_FALSE(Exists(folder + L"install.inf"));
                 EXPECT_TRUE(test::RemoveTree(folder));
             }},
        {.label = "links to a folder and a file outside",
         .makeInstaller = Installer(L"Zarure Dozoviv", SampleFiles()),
         .prepare =
             [&] {
                 ASSERT_TRUE(test::MakeFolders(folder));
                 ASSERT_TRUE(test::MakeFolderLink(folder + L"link", outside_));
                 ASSERT_TRUE(test::MakeFileLink(folder + L"file link.pud", outside_ + L"precious.pud"));
             },
         .exitCode = linkExit,
         .line = linkLine,
         .installMayChange = true,
         .check =
             [&] {
                 EXPECT_TRUE(test::RemoveFolderLink(folder + L"link"));
                 EXPECT_TRUE(test::RemoveFolderLink(folder + L"file link.pud"));
                 EXPECT_TRUE(test::RemoveTree(folder));
             }},
        {.label = "the folder itself a link to outside",
         .makeInstaller = Installer(L"Zarure Dozoviv", SampleFiles()),
         .prepare =
             [&] {
                 ASSERT_FALSE(Exists(folder));
                 ASSERT_TRUE(test::MakeFolderLink(temp_ + L"Zarure Dozoviv", outside_));
             },
         .exitCode = linkExit,
         .line = linkLine,
         .installMayChange = true,
         .check = [&] { test::RemoveFolderLink(temp_ + L"Zarure Dozoviv"); }},
    };
    for (const Scenario& s : scenarios) RunScenario(s);
}

// c:\logs made a link by someone: the installer writes no log at all, and
// nothing where the link leads.
TEST_F(HostileRunTest, LogFolderIsALink) {
    const std::wstring logs = L"c:\\logs";
    const std::wstring moved = L"c:\\logs moved by the installer tests";
    const std::wstring target = scratch_ / L"log target\\";
    ASSERT_TRUE(test::MakeFolders(target));
    // Whatever happens, the real folder comes back.
    struct Restore {
        const std::wstring& logs;
        const std::wstring& moved;
        ~Restore() {
            test::RemoveFolderLink(logs);
            if (Exists(moved)) MoveFileW(moved.c_str(), logs.c_str());
        }
    } restore{logs, moved};
    if (Exists(logs)) {
        ASSERT_TRUE(MoveFileW(logs.c_str(), moved.c_str()));
    }
    if (!test::MakeFolderLink(logs, target)) GTEST_SKIP() << "no folder links here";
    const Scenario scenario{
        .label = "c:\\logs a link",
        .makeInstaller = Installer(L"Zarure Dozoviv", SampleFiles()),
        .line = std::nullopt,
        .installMayChange = true,
        .check = [&] { EXPECT_FALSE(Exists(target + L"odzipexe.log")); },
    };
    RunScenario(scenario);
}

}  // namespace
}  // namespace od::installer
