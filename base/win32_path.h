// UTF-8 paths as the Win32 file functions take them: UTF-16, in the
// extended-length form of the full path. For the *_win32.cpp files only.
#pragma once

#include <string>

namespace od {

std::wstring widenUtf8(const std::string& utf8);
std::string narrowToUtf8(const std::wstring& wide);

// "\\?\" + the full path, "\\?\UNC\server\share\..." for a UNC path; a path
// already in the "\\?\" form is not given to the full-path call, one whose full
// form starts with "\\?\" or "\\.\" is used as it is, and "NUL" stays "NUL".
std::wstring longPathW(const std::string& utf8);

}  // namespace od
