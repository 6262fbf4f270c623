// Lookup of the generated single-byte tables by code page number.
#include "text/single_byte_codepage.h"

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

}  // namespace od::codepage
