#include "installer/command_line.h"

#include <gtest/gtest.h>

#include "installer/test_helpers.h"

namespace od::installer {
namespace {

TEST(CommandLineTest, WordsAreCaseInsensitiveSubstrings) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* word;
        bool found;
    } cases[] = {
        {L"", L"silent", false},
        {L"SiLeNt", L"silent", true},
        {L"nontopmost silent", L"nontopmost", true},
        {L"\"C:\\pkgs\\silentnight.odzip\"", L"silent", true},  // part of a path counts
        {L"UNINSTALL FORCEUSERDATA", L"forceuserdata", true},
        {L"uninstal", L"uninstall", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLine);
        EXPECT_EQ(HasCommandWord(c.commandLine, c.word), c.found);
    }
}

TEST(CommandLineTest, LanguageCodeIsTwoCharactersAfterTheWordInUpperCase) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* code;
    } cases[] = {
        {L"", L""},
        {L"silent", L""},
        {L"language:se", L"SE"},
        {L"silent LANGUAGE:No uninstall", L"NO"},
        {L"language:dkx", L"DK"},
        {L"silent language:d", L"D"},  // one character at the very end
        {L"silent language:", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLine);
        EXPECT_EQ(LanguageCodeFromCommandLine(c.commandLine), c.code);
    }
}

TEST(CommandLineTest, StandalonePackageOnlyWhenTheWholeLineNamesAnExistingPath) {
    test::ScratchFolder scratch(L"cmdline");
    const std::wstring package = scratch / L"Zarure Dozoviv.odzip";
    const std::wstring upper = scratch / L"Upper.ODZIP";
    ASSERT_TRUE(test::WriteFile(package, "PK"));
    ASSERT_TRUE(test::WriteFile(upper, "PK"));
    ASSERT_TRUE(test::MakeFolders(scratch / L"folder.odzip"));

    struct Case {
        std::wstring commandLine;
        std::wstring path;  // empty: the embedded package is used
    } cases[] = {
        {L"\"" + package + L"\"", package},
        {package, package},
        {scratch / L"folder.odzip", scratch / L"folder.odzip"},  // any existing file or folder
        {L"\"" + package + L"\" silent", L""},
        {L"\"" + upper + L"\"", L""},
        {scratch / L"missing.odzip", L""},
        {L".odzip", L""},  // at position 0
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLine);
        std::wstring path;
        EXPECT_EQ(FindStandalonePackage(c.commandLine, path), !c.path.empty());
        EXPECT_EQ(path, c.path);
    }
}

TEST(CommandLineTest, TextAfterTheProgramPath) {
    struct Case {
        const wchar_t* full;
        const wchar_t* after;
    } cases[] = {
        {L"\"C:\\Program Files\\Zarure Dozoviv.exe\" silent language:se", L"silent language:se"},
        {L"C:\\pkg\\setup.exe   \"D:\\a b\\x.odzip\"", L"\"D:\\a b\\x.odzip\""},
        {L"\"C:\\x.exe\"silent", L"silent"},
        {L"\"C:\\x.exe\"", L""},
        {L"setup.exe", L""},
        {L"setup.exe\tnontopmost ", L"nontopmost "},
        {L"\"unterminated", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full);
        EXPECT_EQ(CommandLineAfterProgramPath(c.full), c.after);
    }
}

TEST(CommandLineTest, ApplicationNameIsTheExecutableBaseName) {
    EXPECT_EQ(ApplicationNameFromModulePath(L"C:\\Users\\a\\Downloads\\Zarure Dozoviv.exe"), L"Zarure Dozoviv");
    EXPECT_EQ(ApplicationNameFromModulePath(L"C:\\dir.v2\\setup"), L"setup");
    EXPECT_EQ(ApplicationNameFromModulePath(L"C:\\x\\pack.v2.exe"), L"pack.v2");
    EXPECT_EQ(ApplicationNameFromModulePath(L"ODZipExeWin.exe"), L"ODZipExeWin");
}

}  // namespace
}  // namespace od::installer
