// Lookup of the generated single-byte tables by code page number, and the
// Mac Arabic pass.
#include "text/single_byte_codepage.h"

#include "text/data_buffer.h"

namespace od::codepage {

const SingleByteTable* findSingleByteTable(std::uint32_t codePage) {
    // 38598 is ISO 8859-8 in logical order: the same bytes and characters.
    if (codePage == 38598) codePage = 28598;
    std::size_t lo = 0;
    std::size_t hi = kSingleByteTableCount;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (kSingleByteTables[mid].codePage < codePage) lo = mid + 1; else hi = mid;
    }
    return lo < kSingleByteTableCount && kSingleByteTables[lo].codePage == codePage ? &kSingleByteTables[lo]
                                                                                   : nullptr;
}

bool macArabicPass(const std::uint8_t* in, std::size_t n, DataBuffer& out) {
    std::uint8_t* o = out.appendSpace(n);
    if (!o) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        const std::uint8_t folded = b >= 0x80 ? kMacArabicFold[b - 0x80] : 0;
        o[i] = folded ? folded : b;
    }
    out.commitAppend(n);
    return true;
}

}  // namespace od::codepage
