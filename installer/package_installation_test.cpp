#include "installer/package_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "installer/test_helpers.h"
#include "installer/wide_string.h"

namespace od::installer {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

const std::wstring kBase = L"Zarure Dozoviv";
const std::wstring kPathName = L"%USERPROGRAMS%\\Apps\\Zarure Dozoviv.psn";
const std::wstring kPreview1 = kBase + L"\u00a41.png";
const std::wstring kPreview2 = kBase + L"\u00a42.png";
const wchar_t* const kFamily[] = {L".psn", L".psnl", L".psxml", L".pud", L".pudl"};

// An extracted package beside an installation of the authoring application
// whose install record lives in a test registry key.
class InstallationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MakeFolders(install + L"Programs"));
        records.SetString(L"Orvanta Designer", install.substr(0, install.size() - 1));
    }

    void WriteInstallInf(const std::wstring& language, const std::wstring& pathName = kPathName) {
        std::string text = "[UserProgram]\r\nVersion=3\r\n";
        if (!language.empty()) text += "Language=" + std::string(language.begin(), language.end()) + "\r\n";
        if (!pathName.empty()) text += "PathName=" + std::string(pathName.begin(), pathName.end()) + "\r\n";
        text += "[Disks]\r\nCount=1\r\n";
        ASSERT_TRUE(WriteFile(extraction + L"install.inf", text));
    }

    // The package: the five family files, two page previews and a resources
    // folder with a nested sub-folder. Each file holds "new " + its name.
    void WritePackage(const std::wstring& language = L"EN") {
        WriteInstallInf(language);
        for (const wchar_t* extension : kFamily) {
            ASSERT_TRUE(WriteFile(extraction + kBase + extension, "new " + Narrow(kBase + extension)));
        }
        ASSERT_TRUE(WriteFile(extraction + L"PagePreview\\" + kPreview1, "new preview 1"));
        ASSERT_TRUE(WriteFile(extraction + L"PagePreview\\" + kPreview2, "new preview 2"));
        ASSERT_TRUE(WriteFile(extraction + kBase + L".div\\sound.wav", "new sound"));
        ASSERT_TRUE(WriteFile(extraction + kBase + L".div\\images\\symbols\\a.png", "new a"));
    }

    void WriteInstalled(const std::wstring& extension) {
        ASSERT_TRUE(WriteFile(Installed(extension), "old"));
    }

    InstallResult RunWith(const std::wstring& commandLine, std::int32_t entryCount = 12) {
        env = std::make_unique<test::TestEnvironment>(commandLine, std::vector<RegistryLocation>{records.location()});
        PackageInstallation installation(env->environment, display, entryCount);
        return installation.RunInstallation(extraction);
    }
    bool Run(const std::wstring& commandLine, std::int32_t entryCount = 12) {
        return RunWith(commandLine, entryCount) == InstallResult::kDone;
    }

    std::wstring Installed(const std::wstring& extension, const std::wstring& programs = L"Programs") const {
        return install + programs + L"\\Apps\\" + kBase + extension;
    }

    static std::string Narrow(const std::wstring& text) {
        std::string out;
        for (wchar_t ch : text) out += static_cast<char>(ch);
        return out;
    }

    // "new", "old" or "gone" for an installed family file.
    std::string State(const std::wstring& extension) const {
        if (!Exists(Installed(extension))) return "gone";
        return ReadFile(Installed(extension)).substr(0, 3);
    }

    test::ScratchFolder scratch{L"install"};
    std::wstring install = scratch / L"Orvanta Designer\\";
    std::wstring extraction = scratch / L"Temp\\Zarure Dozoviv\\";
    test::TestRegistryKey records{L"records"};
    test::RecordingDisplay display;
    std::unique_ptr<test::TestEnvironment> env;
};

TEST_F(InstallationTest, FreshInstallCopiesThePackageAndLogsEachStep) {
    WritePackage();
    EXPECT_TRUE(Run(L""));

    for (const wchar_t* extension : kFamily) {
        EXPECT_EQ(ReadFile(Installed(extension)), "new " + Narrow(kBase + extension));
    }
    const std::wstring program = install + L"Programs\\Apps\\";
    const std::wstring resources = install + L"Program resources\\" + kBase + L".div";
    EXPECT_EQ(ReadFile(program + L"PagePreview\\" + kPreview1), "new preview 1");
    EXPECT_EQ(ReadFile(program + L"PagePreview\\" + kPreview2), "new preview 2");
    EXPECT_EQ(ReadFile(resources + L"\\sound.wav"), "new sound");
    EXPECT_EQ(ReadFile(resources + L"\\images\\symbols\\a.png"), "new a");

    const std::wstring psn = program + kBase + L".psn";
    auto copied = [&](const std::wstring& extension) {
        return std::vector<std::wstring>{
            L"Copy file <<" + extraction + kBase + extension + L">> to <<" + program + kBase + extension + L">>",
            L"...ok!"};
    };
    std::vector<std::wstring> expected{
        L"RunInstallation...",
        L"Language from commandline: ",
        L"Language extracted from install.inf: EN",
        L"Orvanta Designer install path: " + install + L", language: EN",
        L"Resolve <<" + kPathName + L">>, language <<EN>>...",
        L"Resolve to: Apps\\Zarure Dozoviv.psn",
        L"User Program name, path name: " + psn,
        L"User Program file name: Zarure Dozoviv.psn",
        L"User Program path name: " + program,
        L"Create program resources directory (if not exists): " + install + L"Program resources",
        L"Delete file: " + psn,
        L"Delete file: " + program + kBase + L".psnl",
        L"Directory: " + program + L" does not exist, nothing to delete!",
        L"Create directory (if not exists): " + program,
    };
    for (const wchar_t* extension : {L".psn", L".psnl", L".psxml"}) {
        for (const std::wstring& line : copied(extension)) expected.push_back(line);
    }
    expected.push_back(L"Userprogram xml data files copied!");
    for (const wchar_t* extension : {L".pud", L".pudl"}) {
        for (const std::wstring& line : copied(extension)) expected.push_back(line);
    }
    expected.push_back(L"User data files copied!");
    expected.push_back(L"Copy PagePreview <<" + extraction + L"PagePreview>> to <<" + program + L"PagePreview>>\n");
    expected.push_back(L"Create directory (if not exists): " + resources);
    expected.push_back(L"Copy directory <<" + extraction + kBase + L".div>> to <<" + resources + L">>\n");
    EXPECT_EQ(env->log.lines, expected);
    EXPECT_EQ(env->console.output, "\nNumber of values: 1\n...\n");

    EXPECT_EQ(display.headings,
              (std::vector<std::wstring>{L"Deleting - Zarure Dozoviv...", L"Copying - Zarure Dozoviv..."}));
    EXPECT_EQ(display.ranges, (std::vector<std::int32_t>{12, 12}));
    EXPECT_EQ(display.stepSettings, 1);
    EXPECT_EQ(display.steps, 3 + 5 + 2 + 2);  // removal, family, previews, resources
}

TEST_F(InstallationTest, UserDataIsKeptUnlessForced) {
    struct Case {
        const wchar_t* commandLine;
        std::vector<std::wstring> existing;
        std::map<std::wstring, std::string> after;
    } cases[] = {
        {L"", {L".psn", L".psnl", L".psxml", L".pud", L".pudl"},
         {{L".psn", "new"}, {L".psnl", "new"}, {L".psxml", "old"}, {L".pud", "old"}, {L".pudl", "old"}}},
        {L"", {L".psxml"},
         {{L".psn", "new"}, {L".psnl", "new"}, {L".psxml", "old"}, {L".pud", "new"}, {L".pudl", "new"}}},
        {L"", {L".pud", L".pudl"},
         {{L".psn", "new"}, {L".psnl", "new"}, {L".psxml", "new"}, {L".pud", "old"}, {L".pudl", "old"}}},
        {L"ForceUserData", {L".psn", L".psnl", L".psxml", L".pud", L".pudl"},
         {{L".psn", "new"}, {L".psnl", "new"}, {L".psxml", "new"}, {L".pud", "new"}, {L".pudl", "new"}}},
        {L"uninstall", {L".psn", L".psnl", L".psxml", L".pud", L".pudl"},
         {{L".psn", "gone"}, {L".psnl", "gone"}, {L".psxml", "old"}, {L".pud", "old"}, {L".pudl", "old"}}},
        {L"silent uninstall forceuserdata", {L".psn", L".psnl", L".psxml", L".pud", L".pudl"},
         {{L".psn", "gone"}, {L".psnl", "gone"}, {L".psxml", "gone"}, {L".pud", "gone"}, {L".pudl", "gone"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "<" << c.commandLine << "> with " << c.existing.size() << " installed");
        ASSERT_TRUE(test::RemoveTree(install + L"Programs\\Apps"));
        WritePackage();
        for (const std::wstring& extension : c.existing) WriteInstalled(extension);
        EXPECT_TRUE(Run(c.commandLine));
        for (const auto& [extension, state] : c.after) {
            EXPECT_EQ(State(extension), state) << Narrow(extension);
        }
    }
}

TEST_F(InstallationTest, ForcedInstallDeletesUserDataFirst) {
    WritePackage();
    for (const wchar_t* extension : kFamily) WriteInstalled(extension);
    EXPECT_TRUE(Run(L"forceuserdata"));
    for (const wchar_t* extension : kFamily) {
        EXPECT_TRUE(env->log.Has(L"Delete file: " + Installed(extension))) << Narrow(extension);
    }
    EXPECT_FALSE(env->log.Has(L"Not overwriting existing user data as there is no forceuserdata flag set!"));

    Run(L"");
    EXPECT_TRUE(env->log.Has(L"Not overwriting existing userprogram xml data as there is no forceuserdata flag set!"));
    EXPECT_TRUE(env->log.Has(L"Not overwriting existing user data as there is no forceuserdata flag set!"));
    EXPECT_FALSE(env->log.Has(L"Delete file: " + Installed(L".pud")));
}

TEST_F(InstallationTest, UninstallRemovesOnlyTheFirstMatchingPagePreview) {
    WritePackage();
    const std::wstring previews = install + L"Programs\\Apps\\PagePreview\\";
    ASSERT_TRUE(WriteFile(previews + kPreview1, "old"));
    ASSERT_TRUE(WriteFile(previews + kPreview2, "old"));
    ASSERT_TRUE(WriteFile(previews + L"Other\u00a41.png", "old"));
    WriteInstalled(L".psn");

    EXPECT_TRUE(Run(L"uninstall"));
    EXPECT_NE(Exists(previews + kPreview1), Exists(previews + kPreview2));
    EXPECT_TRUE(Exists(previews + L"Other\u00a41.png"));
    EXPECT_TRUE(env->log.Has(L"PagePreview directory exists, clean up..."));
    const std::wstring removed = Exists(previews + kPreview1) ? kPreview2 : kPreview1;
    EXPECT_TRUE(env->log.Has(L"Delete PagePreview file: " + removed));
    EXPECT_TRUE(env->log.Has(L"There are still 2 files in directory: " + previews + L", will not delete directory!"));
    EXPECT_EQ(display.statuses.back(), removed);
    EXPECT_EQ(display.headings, std::vector<std::wstring>{L"Deleting - Zarure Dozoviv..."});

    // Removing the last preview and the user data empties both folders.
    ASSERT_TRUE(DeleteFileW((previews + L"Other\u00a41.png").c_str()));
    EXPECT_TRUE(Run(L"uninstall forceuserdata"));
    EXPECT_FALSE(Exists(install + L"Programs\\Apps"));
    EXPECT_TRUE(Exists(install + L"Programs"));
}

TEST_F(InstallationTest, UninstallCreatesTheResourcesFolderAndNeverRemovesIt) {
    WritePackage();
    EXPECT_TRUE(Run(L"uninstall"));
    EXPECT_TRUE(Exists(install + L"Program resources"));
    EXPECT_FALSE(Exists(install + L"Program resources\\" + kBase + L".div"));

    ASSERT_TRUE(WriteFile(install + L"Program resources\\" + kBase + L".div\\sound.wav", "old"));
    EXPECT_TRUE(Run(L"uninstall forceuserdata"));
    EXPECT_EQ(ReadFile(install + L"Program resources\\" + kBase + L".div\\sound.wav"), "old");
    EXPECT_EQ(display.headings.size(), 2u);  // one removal phase per run
}

TEST_F(InstallationTest, MissingPackageFilesAreLoggedAndTheInstallGoesOn) {
    WritePackage();
    ASSERT_TRUE(DeleteFileW((extraction + kBase + L".psxml").c_str()));
    ASSERT_TRUE(test::RemoveTree(extraction + kBase + L".div"));
    EXPECT_TRUE(Run(L""));

    const std::wstring source = extraction + kBase + L".psxml";
    const std::wstring target = Installed(L".psxml");
    const std::vector<std::wstring>& lines = env->log.lines;
    const auto failed = std::find(lines.begin(), lines.end(),
                                  L"Not able to copy " + source + L" to " + target + L"! Error: 2\n");
    ASSERT_NE(failed, lines.end());
    EXPECT_EQ(*(failed + 1), L"Userprogram xml data files copied!");
    EXPECT_EQ(State(L".pud"), "new");
    // Without a resources folder in the package an empty one is created.
    EXPECT_TRUE(Exists(install + L"Program resources\\" + kBase + L".div"));
}

TEST_F(InstallationTest, InstallInfWithoutProgramNameStops) {
    for (const wchar_t* pathName : {L"", L"Apps\\"}) {
        SCOPED_TRACE(testing::Message() << "PathName <" << pathName << ">");
        WritePackage();
        WriteInstallInf(L"EN", pathName);
        EXPECT_EQ(RunWith(L""), InstallResult::kNotInstalled);
        EXPECT_FALSE(Exists(install + L"Program resources"));
        EXPECT_FALSE(Exists(install + L"Programs\\Apps"));
        EXPECT_TRUE(display.headings.empty());
        EXPECT_EQ(env->console.output, "\nNumber of values: 1\n");
    }
    EXPECT_EQ(env->log.lines.back(), L"Missing User program file name in ini file, terminate!!!");
    WriteInstallInf(L"EN", L"");
    Run(L"");
    EXPECT_EQ(env->log.lines.back(), L"Missing User program name in ini file, terminate!!!");
}

TEST_F(InstallationTest, NoInstallFolderStopsBeforeAnyFileWork) {
    WritePackage();
    test::TestRegistryKey empty(L"records");
    empty.SetString(L"Other App", L"C:\\Other");
    env = std::make_unique<test::TestEnvironment>(L"", std::vector<RegistryLocation>{empty.location()});
    PackageInstallation installation(env->environment, display, 12);
    EXPECT_EQ(installation.RunInstallation(extraction), InstallResult::kNotInstalled);
    EXPECT_EQ(env->console.output, "\nNumber of values: 1\n\nNumber of values: 1\n...\n");
    const std::vector<std::wstring> tail(env->log.lines.end() - 3, env->log.lines.end());
    EXPECT_EQ(tail, (std::vector<std::wstring>{L"No install record name contains <<Orvanta Designer>>!",
                                               L"Orvanta Designer install path: \\, language: ",
                                               L"No Orvanta Designer install folder found, terminate!!!"}));
    EXPECT_FALSE(Exists(install + L"Program resources"));
}

TEST_F(InstallationTest, UnknownInstallInfLanguageRetriesWithTheRegistryLanguage) {
    ASSERT_TRUE(test::MakeFolders(install + L"Program"));
    test::TestRegistryKey swedish(L"records");
    swedish.SetString(L"Orvanta Designer SE", install);
    WritePackage(L"FR");
    env = std::make_unique<test::TestEnvironment>(L"", std::vector<RegistryLocation>{swedish.location()});
    PackageInstallation installation(env->environment, display, 12);
    EXPECT_EQ(installation.RunInstallation(extraction), InstallResult::kDone);

    EXPECT_EQ(ReadFile(Installed(L".psn", L"Program")), "new Zarure Dozoviv.psn");
    EXPECT_EQ(ReadFile(install + L"Programresurser\\" + kBase + L".div\\sound.wav"), "new sound");
    EXPECT_TRUE(env->log.Has(L"Language extracted from install.inf: FR"));
    EXPECT_TRUE(env->log.Has(L"Orvanta Designer install path: \\, language: FR"));
    EXPECT_TRUE(env->log.Has(L"Orvanta Designer install path: " + install + L", language: SE"));
    EXPECT_EQ(display.headings,
              (std::vector<std::wstring>{L"Raderar - Zarure Dozoviv...", L"Kopierar - Zarure Dozoviv..."}));
}

TEST_F(InstallationTest, CommandLineLanguageSelectsFoldersAndStatusWords) {
    struct Case {
        const wchar_t* code;
        const wchar_t* programs;
        const wchar_t* resources;
        const wchar_t* deleting;
        const wchar_t* copying;
    } cases[] = {
        {L"NO", L"Programmer", L"Programressurser", L"Sletter", L"Kopierer"},
        {L"SE", L"Program", L"Programresurser", L"Raderar", L"Kopierar"},
        {L"DK", L"Programmer", L"Programressourcer", L"Sletter", L"Kopierer"},
        {L"FR", L"Programs", L"Program resources", L"Deleting", L"Copying"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code);
        test::TestRegistryKey key(L"records");
        key.SetString(std::wstring(L"Orvanta Designer ") + c.code, install);
        ASSERT_TRUE(test::MakeFolders(install + c.programs));
        WritePackage(L"SE");  // the command line takes precedence
        env = std::make_unique<test::TestEnvironment>(L"silent LANGUAGE:" + ToLowerAscii(c.code),
                                                      std::vector<RegistryLocation>{key.location()});
        test::RecordingDisplay shown;
        PackageInstallation installation(env->environment, shown, 12);
        EXPECT_EQ(installation.RunInstallation(extraction), InstallResult::kDone);
        EXPECT_TRUE(Exists(install + c.programs + L"\\Apps\\" + kBase + L".psn"));
        EXPECT_TRUE(Exists(install + c.resources + L"\\" + kBase + L".div\\sound.wav"));
        EXPECT_FALSE(env->log.Has(L"Language extracted from install.inf: SE"));
        EXPECT_EQ(shown.headings, (std::vector<std::wstring>{std::wstring(c.deleting) + L" - Zarure Dozoviv...",
                                                             std::wstring(c.copying) + L" - Zarure Dozoviv..."}));
    }
}

TEST_F(InstallationTest, ExtensionsInFolderNamesAreRewrittenToo) {
    WritePackage();
    WriteInstallInf(L"EN", L"%USERPROGRAMS%\\Old.psn files\\Zarure Dozoviv.psn");
    EXPECT_TRUE(Run(L"uninstall forceuserdata"));
    const std::wstring folder = install + L"Programs\\";
    EXPECT_TRUE(env->log.Has(L"Delete file: " + folder + L"Old.psn files\\Zarure Dozoviv.psn"));
    EXPECT_TRUE(env->log.Has(L"Delete file: " + folder + L"Old.psnl files\\Zarure Dozoviv.psnl"));
    EXPECT_TRUE(env->log.Has(L"Delete file: " + folder + L"Old.pudl files\\Zarure Dozoviv.pudl"));
}

// Why a run stops is logged; nothing is touched then.
TEST_F(InstallationTest, StopsWithAReasonWithoutInstallRecordsOrFolder) {
    WritePackage();
    const test::TestRegistryKey gone(L"gone", false);
    const test::TestRegistryKey empty(L"empty");
    struct Case {
        const char* label;
        RegistryLocation records;
        std::wstring line;
    } cases[] = {
        {"no key", gone.location(),
         L"Install records key <<" + gone.location().subKey + L">> cannot be opened, error: 2"},
        {"key without values", empty.location(), L"No install record name contains <<Orvanta Designer>>!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        env = std::make_unique<test::TestEnvironment>(L"", std::vector<RegistryLocation>{c.records});
        PackageInstallation installation(env->environment, display, 12);
        EXPECT_EQ(installation.RunInstallation(extraction), InstallResult::kNotInstalled);
        EXPECT_TRUE(env->log.Has(c.line));
        EXPECT_EQ(env->log.lines.back(), L"No Orvanta Designer install folder found, terminate!!!");
    }

    test::TestRegistryKey missing(L"records");
    missing.SetString(L"Orvanta Designer", scratch / L"not installed");
    env = std::make_unique<test::TestEnvironment>(L"", std::vector<RegistryLocation>{missing.location()});
    PackageInstallation installation(env->environment, display, 12);
    EXPECT_EQ(installation.RunInstallation(extraction), InstallResult::kNotInstalled);
    EXPECT_EQ(env->log.lines.back(), L"Install folder <<" + scratch / L"not installed\\" +
                                         L">> does not exist, terminate!!!");
    EXPECT_FALSE(Exists(scratch / L"not installed"));
}

// The program path must stay below the install folder; otherwise nothing is
// deleted, created or copied anywhere.
TEST_F(InstallationTest, ProgramPathOutsideTheInstallFolderStops) {
    const std::wstring victim = scratch / L"victim\\";
    const std::wstring rooted = victim + L"Zarure Dozoviv.psn";
    const std::wstring cases[] = {
        L"%USERPROGRAMS%\\..\\..\\victim\\Zarure Dozoviv.psn",
        L"..\\..\\..\\victim\\Zarure Dozoviv.psn",
        L"%USERPROGRAMS%\\Apps/../../../victim/Zarure Dozoviv.psn",
        rooted,
        L"\\" + rooted.substr(3),
        L"%USERPROGRAMS%\\Apps\\Zarure Dozoviv.psn:hidden",
    };
    for (const std::wstring& pathName : cases) {
        SCOPED_TRACE(testing::Message() << pathName);
        WritePackage();
        WriteInstallInf(L"EN", pathName);
        for (const wchar_t* extension : kFamily) {
            ASSERT_TRUE(WriteFile(victim + kBase + extension, "victim"));
        }
        const auto before = test::TreeSnapshot(scratch.path());
        EXPECT_EQ(RunWith(L"forceuserdata"), InstallResult::kNotInstalled);
        EXPECT_EQ(test::TreeSnapshot(scratch.path()), before);
        const std::wstring& last = env->log.lines.back();
        EXPECT_EQ(last.rfind(L"User program path <<", 0), 0u) << last;
        EXPECT_NE(last.find(L">> does not lead into the install folder <<" + install + L">>, terminate!!!"),
                  std::wstring::npos) << last;
        EXPECT_TRUE(display.headings.empty());
    }
}

TEST_F(InstallationTest, ProgramFolderIsCreatedWithItsParents) {
    WritePackage();
    WriteInstallInf(L"EN", L"%USERPROGRAMS%\\Apps\\Games\\Deep One.psn");
    for (const wchar_t* extension : kFamily) {
        ASSERT_TRUE(WriteFile(extraction + L"Deep One" + extension, "deep"));
    }
    EXPECT_TRUE(Run(L""));
    EXPECT_EQ(ReadFile(install + L"Programs\\Apps\\Games\\Deep One.psn"), "deep");
}

// Read-only files are replaced and removed; a file that cannot be, or a
// package without its program, fails the installation with a line naming it.
TEST_F(InstallationTest, FilesThatCannotBeCopiedOrDeletedFailTheInstallation) {
    WritePackage();
    for (const wchar_t* extension : kFamily) {
        WriteInstalled(extension);
        ASSERT_TRUE(SetFileAttributesW(Installed(extension).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    EXPECT_TRUE(Run(L"forceuserdata"));
    EXPECT_EQ(State(L".psn"), "new");
    EXPECT_EQ(State(L".pud"), "new");
    for (const wchar_t* extension : kFamily) {
        ASSERT_TRUE(SetFileAttributesW(Installed(extension).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    EXPECT_TRUE(Run(L"uninstall forceuserdata"));
    for (const wchar_t* extension : kFamily) {
        EXPECT_EQ(State(extension), "gone") << Narrow(extension);
    }

    // Held open by another program: neither deleted nor replaced.
    WriteInstalled(L".psn");
    HANDLE held = CreateFileW(Installed(L".psn").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunWith(L""), InstallResult::kFilesFailed);
    CloseHandle(held);
    EXPECT_TRUE(env->log.Has(L"Installation failed: 2 files could not be copied or deleted!"));
    const auto named = std::find_if(env->log.lines.begin(), env->log.lines.end(), [&](const std::wstring& line) {
        return line.rfind(L"Not able to delete " + Installed(L".psn") + L"! Error: ", 0) == 0;
    });
    EXPECT_NE(named, env->log.lines.end());
    EXPECT_EQ(State(L".psn"), "old");

    // A package without its program.
    ASSERT_TRUE(DeleteFileW((extraction + kBase + L".psn").c_str()));
    EXPECT_EQ(RunWith(L""), InstallResult::kFilesFailed);
    EXPECT_TRUE(env->log.Has(L"Installation failed: 1 files could not be copied or deleted!"));
}

}  // namespace
}  // namespace od::installer
