// The installer's command line: one text, the words found in it by substring
// search, and the two names start-up derives from the process (the command
// line after the program path, the application name).
#pragma once

#include <string>

namespace od::installer {

// True when `word` (lower case) occurs in the lower-cased command line.
// Words count anywhere, also inside longer words or paths.
bool HasCommandWord(const std::wstring& commandLine, const std::wstring& word);

// The two characters after "language:" in the lower-cased command line, in
// upper case (fewer at the end of the text); empty when the word is absent.
std::wstring LanguageCodeFromCommandLine(const std::wstring& commandLine);

// The stand-alone package route: ".odzip" found case-sensitively at a
// position above 0, and the command line with its double quotes trimmed
// from both ends names an existing file or folder. Fills `packagePath`.
bool FindStandalonePackage(const std::wstring& commandLine, std::wstring& packagePath);

// The text that follows the program path in a full process command line
// (GetCommandLineW), with the separating blanks (controls and spaces)
// skipped: a quoted program path ends at its closing quote, an unquoted one
// at the first blank.
std::wstring CommandLineAfterProgramPath(const std::wstring& fullCommandLine);

// The executable's file name without its extension.
std::wstring ApplicationNameFromModulePath(const std::wstring& modulePath);

}  // namespace od::installer
