// How the stored bytes of a legacy entry name (or comment) are read: the
// guess between the OEM code page, UTF-8 and 1252, and the UTF-8 test it
// relies on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

// With code page 437 or 850, bytes that hold box-drawing or rarely used
// characters of those pages are taken for UTF-8 (when valid) or 1252, since
// many archivers store names in the system's ANSI page or UTF-8 without
// saying so. Any other code page is returned unchanged.
std::uint32_t guessNameCodePage(std::uint32_t codePage, const std::uint8_t* bytes, std::size_t count);

// A lenient UTF-8 test (overlong forms and surrogates pass); a leading
// byte-order mark is skipped and only the first 128 KiB are examined.
bool isValidUtf8(const std::uint8_t* bytes, std::size_t count);

}  // namespace od
