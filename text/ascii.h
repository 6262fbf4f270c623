// ASCII helpers shared by the text types and the converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace od::ascii {

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Length of the run of bytes below 0x80 at the start of [p, end).
inline std::size_t runLength(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t* q = p;
    while (end - q >= 8 && (load64(q) & 0x8080808080808080ull) == 0) q += 8;
    while (q < end && *q < 0x80) ++q;
    return std::size_t(q - p);
}

inline bool isAll(const std::uint8_t* p, std::size_t n) { return runLength(p, p + n) == n; }

inline char toLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i])) return false;
    }
    return true;
}

inline bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace od::ascii
