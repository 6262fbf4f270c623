#include "installer/command_line.h"

#include <windows.h>

#include "installer/wide_string.h"

namespace od::installer {

bool HasCommandWord(const std::wstring& commandLine, const std::wstring& word) {
    return Contains(ToLowerAscii(commandLine), word);
}

std::wstring LanguageCodeFromCommandLine(const std::wstring& commandLine) {
    static const std::wstring kWord = L"language:";
    const std::wstring lower = ToLowerAscii(commandLine);
    const std::size_t pos = lower.find(kWord);
    if (pos == std::wstring::npos) return std::wstring();
    return ToUpperAscii(lower.substr(pos + kWord.size(), 2));
}

bool FindStandalonePackage(const std::wstring& commandLine, std::wstring& packagePath) {
    if (commandLine.empty()) return false;
    const std::size_t pos = commandLine.find(L".odzip");
    if (pos == std::wstring::npos || pos == 0) return false;
    const std::wstring path = TrimChar(commandLine, L'"');
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    packagePath = path;
    return true;
}

std::wstring CommandLineAfterProgramPath(const std::wstring& fullCommandLine) {
    std::size_t pos = 0;
    const std::size_t size = fullCommandLine.size();
    if (size > 0 && fullCommandLine[0] == L'"') {
        pos = fullCommandLine.find(L'"', 1);
        pos = pos == std::wstring::npos ? size : pos + 1;
    } else {
        while (pos < size && fullCommandLine[pos] > L' ') ++pos;
    }
    while (pos < size && fullCommandLine[pos] <= L' ') ++pos;
    return fullCommandLine.substr(pos);
}

std::wstring ApplicationNameFromModulePath(const std::wstring& modulePath) {
    const std::size_t slash = modulePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

}  // namespace od::installer
