// Small helpers over std::wstring, the installer's text type. Case changes
// touch only the ASCII letters, like the C runtime in its default locale, so
// a lower-cased text keeps every position of the original.
#pragma once

#include <cstdint>
#include <string>

namespace od::installer {

std::wstring ToLowerAscii(std::wstring text);
std::wstring ToUpperAscii(std::wstring text);

bool Contains(const std::wstring& text, const std::wstring& part);

// Replaces every occurrence of `from` (not empty) by `to`, left to right.
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to);
std::wstring RemoveAll(std::wstring text, const std::wstring& part);

// Trims white space (space, tab, CR, LF, VT, FF) from both ends.
std::wstring TrimWhiteSpace(const std::wstring& text);
// Trims every `ch` from both ends.
std::wstring TrimChar(const std::wstring& text, wchar_t ch);

// Decimal text of a number, zero-padded to at least `width` digits.
std::wstring Number(std::int64_t value, int width = 0);

// UTF-8 of a wide text; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::wstring& text);
// Wide text of UTF-8; invalid bytes become U+FFFD.
std::wstring FromUtf8(const std::string& text);

}  // namespace od::installer
