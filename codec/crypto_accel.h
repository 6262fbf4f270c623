// The processor's cipher and hash instructions (AES-NI, SHA-NI on x86), found
// at run time, and the kernels that use them. Elsewhere every query reports
// false and the portable code runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::accel {

// True when the processor has the instructions and they are allowed.
bool hasAesNi();
bool hasShaNi();

// For tests and benchmarks: pretend the processor lacks the instructions.
// Objects choose their engine when keyed or reset, so a change applies to the
// objects set up after it.
void allowAesNi(bool allowed);
void allowShaNi(bool allowed);

// AES encryption with the standard expanded key (16-byte round keys in order,
// rounds + 1 of them). Blocks may be processed in place. Entry assumption:
// hasAesNi().
void aesNiEncryptBlocks(const std::uint8_t* roundKeys, int rounds, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t blocks);

// CTR key stream XORed into data: before each block the first 8 bytes of the
// counter block are incremented as a little-endian integer (bytes 8-15 are
// kept); the counter is left at the last value used. Entry assumption:
// hasAesNi().
void aesNiCtrXor(const std::uint8_t* roundKeys, int rounds, std::uint8_t counter[16],
                 std::uint8_t* data, std::size_t blocks);

// SHA-1 compression of whole 64-byte blocks. Entry assumption: hasShaNi().
void shaNiCompress(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);

}  // namespace od::accel
