// CRC-32 by slicing: sixteen tables let the loop fold sixteen input bytes
// into the register per step instead of one. (Eight tables ran at about 70%
// of this speed.)
#include "codec/zip_crc.h"

#include <array>

#include "codec/zip_crc_clmul.h"

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;  // 0x04C11DB7 bit-reversed
constexpr int kSlices = 16;

using CrcTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

// tables[0] is the classic byte table; tables[k][i] is the register after
// feeding byte i followed by k zero bytes, which lets a step look up each of
// the sixteen bytes it takes independently.
constexpr CrcTables makeTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? kPolynomial : 0);
        t[0][i] = r;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t prev = t[k - 1][i];
            t[k][i] = (prev >> 8) ^ t[0][prev & 0xFF];
        }
    }
    return t;
}

constexpr CrcTables kTables = makeTables();
static_assert(kTables[0][1] == 0x77073096 && kTables[0][255] == 0x2D02EF8D);

inline std::uint32_t loadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace

const std::uint32_t* const ZipCRC::kByteTable = kTables[0].data();

std::uint32_t ZipCRC::tableUpdate(std::uint32_t reg, const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (; count >= kSlices; count -= kSlices, p += kSlices) {
        const std::uint32_t a = loadLe32(p) ^ reg;
        const std::uint32_t b = loadLe32(p + 4);
        const std::uint32_t c = loadLe32(p + 8);
        const std::uint32_t d = loadLe32(p + 12);
        reg = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^
              kTables[12][a >> 24] ^ kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^
              kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^ kTables[7][c & 0xFF] ^
              kTables[6][(c >> 8) & 0xFF] ^ kTables[5][(c >> 16) & 0xFF] ^ kTables[4][c >> 24] ^
              kTables[3][d & 0xFF] ^ kTables[2][(d >> 8) & 0xFF] ^ kTables[1][(d >> 16) & 0xFF] ^
              kTables[0][d >> 24];
    }
    for (; count > 0; --count) reg = kTables[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}

// Blocks of 256 bytes and more go through the folding kernel in whole
// 16-byte blocks; what remains goes through the tables.
std::uint32_t ZipCRC::update(std::uint32_t reg, const void* data, std::size_t count) {
    constexpr std::size_t kClmulMin = 256;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (count >= kClmulMin && od::crc::hasClmul()) {
        const std::size_t whole = count & ~std::size_t{15};
        reg = od::crc::clmulUpdate(reg, p, whole);
        p += whole;
        count -= whole;
    }
    return tableUpdate(reg, p, count);
}
