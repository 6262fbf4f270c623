// Bytes as hexadecimal text for log values ("A1B2...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace od {

inline std::string hexText(const std::uint8_t* data, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

}  // namespace od
