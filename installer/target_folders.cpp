#include "installer/target_folders.h"

#include <algorithm>
#include <vector>

#include "installer/command_line.h"
#include "installer/file_operations.h"
#include "installer/wide_string.h"

namespace od::installer {

namespace {

const LanguageNames kNorwegian{L"Sidebanker", L"Feltbanker", L"Eksempler", L"Programmer",
                               L"Programressurser", L"Sletter", L"Kopierer"};
const LanguageNames kSwedish{L"Sidbank", L"F\u00e4ltbank", L"Exempel", L"Program",
                             L"Programresurser", L"Raderar", L"Kopierar"};
const LanguageNames kDanish{L"Sidesamlinger", L"Feltsamlinger", L"Eksempler", L"Programmer",
                            L"Programressourcer", L"Sletter", L"Kopierer"};
const LanguageNames kEnglish{L"Page Library", L"Field Library", L"Examples", L"Programs",
                             L"Program resources", L"Deleting", L"Copying"};

enum class ValueRead { Text, NotText, Failed };

std::wstring ExpandEnvironment(const std::wstring& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return text;
    std::vector<wchar_t> buffer(needed + 1, 0);
    if (ExpandEnvironmentStringsW(text.c_str(), buffer.data(), needed) == 0) return text;
    return std::wstring(buffer.data());
}

// Reads a value's data as text of any length: only the text types count,
// the data need not be terminated, an odd last byte is dropped and a value
// that changes size between the size query and the read is read again.
ValueRead ReadTextValue(HKEY key, const std::wstring& name, std::wstring& text, LONG& error) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        error = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
        if (error != ERROR_SUCCESS) return ValueRead::Failed;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return ValueRead::NotText;
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, 0);
        DWORD bytes = size;
        error = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                 &bytes);
        if (error == ERROR_MORE_DATA) continue;
        if (error != ERROR_SUCCESS) return ValueRead::Failed;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return ValueRead::NotText;
        text.assign(buffer.data(), std::min<std::size_t>(bytes / sizeof(wchar_t), buffer.size()));
        text.erase(std::min(text.find(L'\0'), text.size()));
        if (type == REG_EXPAND_SZ) text = ExpandEnvironment(text);
        return ValueRead::Text;
    }
    return ValueRead::Failed;
}

// The text a record's value name must contain: the base name, followed by
// a space and the language unless that is empty or "EN".
std::wstring SearchText(const std::wstring& baseName, const std::wstring& language) {
    return language.empty() || language == L"EN" ? baseName : baseName + L" " + language;
}

}  // namespace

const LanguageNames& NamesForLanguage(const std::wstring& language) {
    if (language == L"NO") return kNorwegian;
    if (language == L"SE") return kSwedish;
    if (language == L"DK") return kDanish;
    return kEnglish;
}

std::wstring GetDeleteVerb(const std::wstring& language) { return NamesForLanguage(language).deleteVerb; }

std::wstring GetCopyVerb(const std::wstring& language) { return NamesForLanguage(language).copyVerb; }

TargetFolderResolver::TargetFolderResolver(const InstallerEnvironment& environment)
    : environment_(environment) {}

std::wstring TargetFolderResolver::GetLanguageFromCommandLine() const {
    const std::wstring code = LanguageCodeFromCommandLine(environment_.commandLine);
    environment_.log.WriteLog(L"Language from commandline: " + code);
    return code;
}

bool TargetFolderResolver::ReadInstallPath(std::wstring& language, std::wstring& installFolder) const {
    bool opened = false;
    bool found = false;
    LONG openError = ERROR_FILE_NOT_FOUND;
    for (const RegistryLocation& location : environment_.installRecords) {
        HKEY key = nullptr;
        openError = RegOpenKeyExW(location.root, location.subKey.c_str(), 0, KEY_READ | location.view, &key);
        if (openError != ERROR_SUCCESS) continue;
        opened = true;
        found = FindInstallPathValue(key, kApplicationBaseName, language, installFolder);
        RegCloseKey(key);
        if (found) break;
    }
    if (!opened) {
        const std::wstring key = environment_.installRecords.empty() ? kInstallRecordsKey
                                                                     : environment_.installRecords.front().subKey;
        environment_.log.WriteLog(L"Install records key <<" + key + L">> cannot be opened, error: " +
                                  Number(openError));
        return false;
    }
    if (!found) {
        environment_.log.WriteLog(L"No install record name contains <<" + SearchText(kApplicationBaseName, language) +
                                  L">>!");
    }
    installFolder = AddTrailingBackslash(installFolder);
    environment_.log.WriteLog(std::wstring(kApplicationBaseName) + L" install path: " + installFolder +
                              L", language: " + language);
    return found;
}

bool TargetFolderResolver::FindInstallPathValue(HKEY key, const std::wstring& baseName, std::wstring& language,
                                                std::wstring& installFolder) const {
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        count = 0;
    }
    if (count == 0) return false;
    environment_.console.Write("\nNumber of values: " + std::to_string(count) + "\n");

    const std::wstring search = SearchText(baseName, language);
    std::vector<wchar_t> nameBuffer(16384, 0);
    for (DWORD index = 0; index < count; ++index) {
        DWORD nameLength = static_cast<DWORD>(nameBuffer.size());
        if (RegEnumValueW(key, index, nameBuffer.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            continue;
        }
        const std::wstring name(nameBuffer.data(), nameLength);
        if (!Contains(name, search)) continue;
        std::wstring folder;
        LONG error = ERROR_SUCCESS;
        const ValueRead read = ReadTextValue(key, name, folder, error);
        if (read == ValueRead::NotText) {
            environment_.log.WriteLog(L"Value <<" + name + L">> does not hold text, skipped!");
            continue;
        }
        if (read == ValueRead::Failed) {
            environment_.log.WriteLog(L"Value <<" + name + L">> cannot be read, error: " + Number(error) +
                                      L", skipped!");
            continue;
        }
        installFolder = folder;
        if (language.empty()) language = TrimWhiteSpace(RemoveAll(name, search));
        return true;
    }
    return false;
}

std::wstring TargetFolderResolver::ResolvePathName(const std::wstring& pathName,
                                                   const std::wstring& language) const {
    environment_.log.WriteLog(L"Resolve <<" + pathName + L">>, language <<" + language + L">>...");
    const LanguageNames& names = NamesForLanguage(language);
    std::wstring resolved = ReplaceAll(pathName, L"%READYMADEPAGES%", names.readyMadePages);
    resolved = ReplaceAll(resolved, L"%READYMADEFIELDS%", names.readyMadeFields);
    resolved = ReplaceAll(resolved, L"%SAMPLES%", names.samples);
    resolved = RemoveAll(resolved, L"%USERPROGRAMS%\\");
    environment_.log.WriteLog(L"Resolve to: " + resolved);
    return resolved;
}

}  // namespace od::installer
