// CRC-32 by carry-less multiplication (x86 PCLMULQDQ), chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::crc {

// True when the processor has PCLMULQDQ (always false off x86).
bool hasClmul();

// Folds whole 16-byte blocks: count must be a multiple of 16 and at least
// 64. Returns the raw register after them, as ZipCRC::update would. Entry
// assumption: hasClmul().
std::uint32_t clmulUpdate(std::uint32_t reg, const std::uint8_t* data, std::size_t count);

}  // namespace od::crc
