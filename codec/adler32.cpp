// Adler-32 with the modulo reductions deferred as long as the sums cannot
// overflow 32 bits.
#include "codec/adler32.h"

namespace od {

namespace {

constexpr std::uint32_t kModulus = 65521;
// The largest n for which 255 n (n + 1) / 2 + (n + 1) (kModulus - 1) fits in
// 32 bits: that many bytes may be summed before s2 must be reduced.
constexpr std::size_t kMaxRun = 5552;

}  // namespace

std::uint32_t adler32Update(std::uint32_t adler, const std::uint8_t* data, std::size_t count) {
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (count > 0) {
        std::size_t run = count < kMaxRun ? count : kMaxRun;
        count -= run;
        for (; run >= 8; run -= 8, data += 8) {
            s1 += data[0]; s2 += s1;
            s1 += data[1]; s2 += s1;
            s1 += data[2]; s2 += s1;
            s1 += data[3]; s2 += s1;
            s1 += data[4]; s2 += s1;
            s1 += data[5]; s2 += s1;
            s1 += data[6]; s2 += s1;
            s1 += data[7]; s2 += s1;
        }
        for (; run > 0; --run) {
            s1 += *data++;
            s2 += s1;
        }
        s1 %= kModulus;
        s2 %= kModulus;
    }
    return (s2 << 16) | s1;
}

}  // namespace od
