// Where a package's user program goes: the language code (command line,
// install.inf, registry), the authoring application's install folder from
// its registry records, and the language-specific folder names that replace
// the placeholders of a package's program path.
#pragma once

#include <windows.h>

#include <string>

#include "installer/installer_environment.h"

namespace od::installer {

// Names selected by a language code: "NO", "SE" and "DK" exactly (case-
// sensitive); every other code, empty and lower case included, is English.
struct LanguageNames {
    const wchar_t* readyMadePages;
    const wchar_t* readyMadeFields;
    const wchar_t* samples;
    const wchar_t* programFolder;
    const wchar_t* resourcesFolder;
    const wchar_t* deleteVerb;
    const wchar_t* copyVerb;
};

const LanguageNames& NamesForLanguage(const std::wstring& language);

std::wstring GetDeleteVerb(const std::wstring& language);
std::wstring GetCopyVerb(const std::wstring& language);

inline constexpr wchar_t kApplicationBaseName[] = L"Orvanta Designer";

class TargetFolderResolver {
public:
    explicit TargetFolderResolver(const InstallerEnvironment& environment);

    // The command line's language code (logged, also when empty).
    std::wstring GetLanguageFromCommandLine() const;

    // Finds the install folder in the install records; fills an empty
    // language from the matching value's name. The folder always ends with
    // "\" afterwards. False when no key can be opened (no log line) or no
    // value matches.
    bool ReadInstallPath(std::wstring& language, std::wstring& installFolder) const;

    // Searches the open key's values for a name containing the base name
    // (plus " " + language unless that is empty or "EN") whose data is text.
    bool FindInstallPathValue(HKEY key, const std::wstring& baseName, std::wstring& language,
                              std::wstring& installFolder) const;

    // The path name with the placeholders replaced for the language.
    std::wstring ResolvePathName(const std::wstring& pathName, const std::wstring& language) const;

private:
    const InstallerEnvironment& environment_;
};

}  // namespace od::installer
