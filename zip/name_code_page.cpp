// Code page guessing for legacy entry names.
#include "zip/name_code_page.h"

#include "text/ascii.h"

namespace od {
namespace {

// Bytes that are box-drawing or seldom used characters in 437 and 850.
bool isUnlikelyOemByte(std::uint8_t b) {
    return (b >= 0xA6 && b <= 0xB4) || (b >= 0xB9 && b <= 0xBC) || (b >= 0xBF && b <= 0xC5) ||
           (b >= 0xC8 && b <= 0xCF) || b >= 0xEF;
}

}  // namespace

std::uint32_t guessNameCodePage(std::uint32_t codePage, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0 || !bytes) return codePage;
    if (codePage != 437 && codePage != 850) return codePage;
    // The unlikely bytes are all above ASCII.
    if (ascii::isAll(bytes, count)) return codePage;
    bool unlikely = false;
    for (std::size_t i = 0; i < count && !unlikely; ++i) unlikely = isUnlikelyOemByte(bytes[i]);
    if (!unlikely) return codePage;
    return isValidUtf8(bytes, count) ? 65001 : 1252;
}

bool isValidUtf8(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::size_t kMaxExamined = 0x20000;
    if (!bytes) return true;
    std::size_t i = 0;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    const std::size_t end = count < kMaxExamined ? count : kMaxExamined;
    while (i < end) {
        const std::uint8_t b = bytes[i];
        std::size_t follow;
        if (b < 0x7F) {
            follow = 0;
        } else if (b >= 0xC0 && b <= 0xDF) {
            follow = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            follow = 3;
        } else {
            return false;  // 0x7F, a continuation byte, or F8-FF
        }
        if (follow > count - i - 1) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace od
