#include "installer/target_folders.h"

#include <gtest/gtest.h>

#include <functional>

#include "installer/test_helpers.h"

namespace od::installer {
namespace {

using test::TestEnvironment;
using test::TestRegistryKey;

TEST(LanguageNamesTest, ExactCodesSelectTheNames) {
    struct Case {
        const wchar_t* code;
        const wchar_t* pages;
        const wchar_t* fields;
        const wchar_t* samples;
        const wchar_t* program;
        const wchar_t* resources;
        const wchar_t* deleting;
        const wchar_t* copying;
    } cases[] = {
        {L"NO", L"Sidebanker", L"Feltbanker", L"Eksempler", L"Programmer", L"Programressurser", L"Sletter",
         L"Kopierer"},
        {L"SE", L"Sidbank", L"F\u00e4ltbank", L"Exempel", L"Program", L"Programresurser", L"Raderar", L"Kopierar"},
        {L"DK", L"Sidesamlinger", L"Feltsamlinger", L"Eksempler", L"Programmer", L"Programressourcer", L"Sletter",
         L"Kopierer"},
        {L"EN", L"Page Library", L"Field Library", L"Examples", L"Programs", L"Program resources", L"Deleting",
         L"Copying"},
        {L"", L"Page Library", L"Field Library", L"Examples", L"Programs", L"Program resources", L"Deleting",
         L"Copying"},
        {L"no", L"Page Library", L"Field Library", L"Examples", L"Programs", L"Program resources", L"Deleting",
         L"Copying"},
        {L"SE ", L"Page Library", L"Field Library", L"Examples", L"Programs", L"Program resources", L"Deleting",
         L"Copying"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code <" << c.code << ">");
        const LanguageNames& names = NamesForLanguage(c.code);
        EXPECT_STREQ(names.readyMadePages, c.pages);
        EXPECT_STREQ(names.readyMadeFields, c.fields);
        EXPECT_STREQ(names.samples, c.samples);
        EXPECT_STREQ(names.programFolder, c.program);
        EXPECT_STREQ(names.resourcesFolder, c.resources);
        EXPECT_EQ(GetDeleteVerb(c.code), c.deleting);
        EXPECT_EQ(GetCopyVerb(c.code), c.copying);
    }
}

TEST(ResolvePathNameTest, ReplacesEveryPlaceholder) {
    struct Case {
        const wchar_t* pathName;
        const wchar_t* language;
        const wchar_t* resolved;
    } cases[] = {
        {L"%USERPROGRAMS%\\Apps\\Zarure Dozoviv.psn", L"SE", L"Apps\\Zarure Dozoviv.psn"},
        {L"%READYMADEPAGES%\\Side.psn", L"NO", L"Sidebanker\\Side.psn"},
        {L"%READYMADEFIELDS%\\%SAMPLES%\\f.psn", L"SE", L"F\u00e4ltbank\\Exempel\\f.psn"},
        {L"%SAMPLES%\\a\\%SAMPLES%\\b.psn", L"DK", L"Eksempler\\a\\Eksempler\\b.psn"},
        {L"%USERPROGRAMS%Apps.psn", L"EN", L"%USERPROGRAMS%Apps.psn"},  // no backslash: kept
        {L"%readymadepages%\\x.psn", L"", L"%readymadepages%\\x.psn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pathName);
        TestEnvironment env;
        TargetFolderResolver resolver(env.environment);
        EXPECT_EQ(resolver.ResolvePathName(c.pathName, c.language), c.resolved);
        EXPECT_EQ(env.log.lines, (std::vector<std::wstring>{
                                     std::wstring(L"Resolve <<") + c.pathName + L">>, language <<" + c.language +
                                         L">>...",
                                     std::wstring(L"Resolve to: ") + c.resolved}));
    }
}

TEST(LanguageFromCommandLineTest, AlwaysLogged) {
    TestEnvironment withCode(L"silent language:dk");
    EXPECT_EQ(TargetFolderResolver(withCode.environment).GetLanguageFromCommandLine(), L"DK");
    EXPECT_EQ(withCode.log.lines, std::vector<std::wstring>{L"Language from commandline: DK"});

    TestEnvironment without(L"silent");
    EXPECT_EQ(TargetFolderResolver(without.environment).GetLanguageFromCommandLine(), L"");
    EXPECT_EQ(without.log.lines, std::vector<std::wstring>{L"Language from commandline: "});
}

// One registry search: values written to a fresh key, then ReadInstallPath.
struct SearchCase {
    const char* label;
    std::vector<std::pair<std::wstring, std::wstring>> values;
    std::wstring language;
    bool found;
    std::wstring folder;         // after the search
    std::wstring languageAfter;  // after the search
    std::wstring searched = L"";  // the text searched for, when nothing was found
};

TEST(ReadInstallPathTest, SearchCases) {
    const std::wstring no = L"Orvanta Designer NO";
    const std::wstring se = L"Orvanta Designer SE";
    const SearchCase cases[] = {
        // "EN" searches for the base name alone: the first match wins, even NO.
        {"EN", {{no, L"C:\\OD NO"}, {se, L"C:\\OD SE"}}, L"EN", true, L"C:\\OD NO\\", L"EN"},
        {"empty code takes the language", {{L"Other App", L"C:\\Other"}, {se, L"C:\\OD SE\\"}}, L"", true,
         L"C:\\OD SE\\", L"SE"},
        {"exact base name", {{L"Orvanta Designer", L"D:\\OD"}}, L"", true, L"D:\\OD\\", L""},
        {"code selects its value", {{no, L"C:\\OD NO"}, {se, L"C:\\OD SE"}}, L"SE", true, L"C:\\OD SE\\", L"SE"},
        {"lower-case code", {{no, L"C:\\OD NO"}}, L"no", false, L"\\", L"no", L"Orvanta Designer no"},
        {"no matching name", {{L"Other App", L"C:\\Other"}}, L"", false, L"\\", L"", L"Orvanta Designer"},
        {"key without values", {}, L"", false, L"\\", L"", L"Orvanta Designer"},
        {"suffix is trimmed", {{L"Orvanta Designer  DK ", L"C:\\OD"}}, L"", true, L"C:\\OD\\", L"DK"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestRegistryKey key(L"search");
        for (const auto& [name, data] : c.values) key.SetString(name, data);
        TestEnvironment env(L"", {key.location()});
        std::wstring language = c.language;
        std::wstring folder;
        EXPECT_EQ(TargetFolderResolver(env.environment).ReadInstallPath(language, folder), c.found);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(language, c.languageAfter);
        std::vector<std::wstring> lines;
        if (!c.found) lines.push_back(L"No install record name contains <<" + c.searched + L">>!");
        lines.push_back(L"Orvanta Designer install path: " + c.folder + L", language: " + c.languageAfter);
        EXPECT_EQ(env.log.lines, lines);
        EXPECT_EQ(env.console.output,
                  c.values.empty() ? "" : "\nNumber of values: " + std::to_string(c.values.size()) + "\n");
    }
}

TEST(ReadInstallPathTest, MissingKeyFailsWithItsReason) {
    TestRegistryKey missing(L"missing", false);
    TestEnvironment env(L"", {missing.location()});
    std::wstring language;
    std::wstring folder;
    EXPECT_FALSE(TargetFolderResolver(env.environment).ReadInstallPath(language, folder));
    EXPECT_EQ(env.log.lines, std::vector<std::wstring>{L"Install records key <<" + missing.location().subKey +
                                                       L">> cannot be opened, error: 2"});
    EXPECT_EQ(folder, L"");
}

TEST(ReadInstallPathTest, ValueDataIsCheckedText) {
    wchar_t systemRoot[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH);
    const std::wstring unterminated = L"C:\\Unterminated";
    const std::wstring odd = L"C:\\Odd";
    const std::wstring longFolder = L"C:\\" + std::wstring(3000, L'x');
    const DWORD number = 7;
    struct Case {
        const char* label;
        std::function<void(TestRegistryKey&)> write;
        std::wstring folder;
    } cases[] = {
        {"a value that is not text is skipped",
         [&](TestRegistryKey& key) {
             key.SetRaw(L"Orvanta Designer SE", REG_DWORD, &number, sizeof number);
             key.SetString(L"Orvanta Designer SE 2", L"C:\\Second");
         },
         L"C:\\Second\\"},
        {"data without terminator",
         [&](TestRegistryKey& key) {
             key.SetRaw(L"Orvanta Designer SE", REG_SZ, unterminated.data(),
                        static_cast<DWORD>(unterminated.size() * sizeof(wchar_t)));
         },
         unterminated + L"\\"},
        {"odd byte count",
         [&](TestRegistryKey& key) {
             key.SetRaw(L"Orvanta Designer SE", REG_SZ, odd.data(),
                        static_cast<DWORD>(odd.size() * sizeof(wchar_t) + 1));
         },
         odd + L"\\"},
        {"longer than any fixed buffer", [&](TestRegistryKey& key) { key.SetString(L"Orvanta Designer SE", longFolder); },
         longFolder + L"\\"},
        {"expandable text",
         [&](TestRegistryKey& key) { key.SetString(L"Orvanta Designer SE", L"%SystemRoot%\\OD", REG_EXPAND_SZ); },
         std::wstring(systemRoot) + L"\\OD\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestRegistryKey key(L"values");
        c.write(key);
        TestEnvironment env(L"", {key.location()});
        std::wstring language = L"SE";
        std::wstring folder;
        EXPECT_TRUE(TargetFolderResolver(env.environment).ReadInstallPath(language, folder));
        EXPECT_EQ(folder, c.folder);
    }
    TestRegistryKey key(L"values");
    key.SetRaw(L"Orvanta Designer", REG_BINARY, &number, sizeof number);
    TestEnvironment env(L"", {key.location()});
    std::wstring language;
    std::wstring folder;
    EXPECT_FALSE(TargetFolderResolver(env.environment).ReadInstallPath(language, folder));
    EXPECT_TRUE(env.log.Has(L"Value <<Orvanta Designer>> does not hold text, skipped!"));
}

TEST(ReadInstallPathTest, LaterLocationsAreSearchedWhenEarlierOnesFail) {
    TestRegistryKey missing(L"view", false);
    TestRegistryKey first(L"view");
    TestRegistryKey second(L"view");
    first.SetString(L"Other App", L"C:\\Other");
    second.SetString(L"Orvanta Designer NO", L"C:\\OD64");

    TestEnvironment env(L"", {missing.location(), first.location(), second.location()});
    std::wstring language;
    std::wstring folder;
    EXPECT_TRUE(TargetFolderResolver(env.environment).ReadInstallPath(language, folder));
    EXPECT_EQ(folder, L"C:\\OD64\\");
    EXPECT_EQ(language, L"NO");
    EXPECT_EQ(env.log.lines, std::vector<std::wstring>{L"Orvanta Designer install path: C:\\OD64\\, language: NO"});

    // A record in the first location wins.
    first.SetString(L"Orvanta Designer SE", L"C:\\OD32");
    language.clear();
    EXPECT_TRUE(TargetFolderResolver(env.environment).ReadInstallPath(language, folder));
    EXPECT_EQ(folder, L"C:\\OD32\\");
    EXPECT_EQ(language, L"SE");
}

// The install records as the system keeps them: written once through each
// registry view, found by the installer's own locations. On a 32-bit system
// (and a 32-bit Wine prefix) both views are the same key.
TEST(ReadInstallPathTest, FindsRecordsWrittenThroughEitherRegistryView) {
    for (REGSAM view : {static_cast<REGSAM>(KEY_WOW64_32KEY), static_cast<REGSAM>(KEY_WOW64_64KEY)}) {
        SCOPED_TRACE(testing::Message() << "view " << view);
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                  nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        const std::wstring name = L"Orvanta Designer XY";
        const std::wstring data = L"C:\\Orvanta Test";
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));

        TestEnvironment env(L"", SystemInstallRecordLocations());
        std::wstring language = L"XY";
        std::wstring folder;
        EXPECT_TRUE(TargetFolderResolver(env.environment).ReadInstallPath(language, folder));
        EXPECT_EQ(folder, L"C:\\Orvanta Test\\");

        RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
        if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, view, 0);
    }
}

}  // namespace
}  // namespace od::installer
