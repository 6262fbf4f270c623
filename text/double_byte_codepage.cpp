// Lookup of the generated double-byte tables by code page number.
#include "text/double_byte_codepage.h"

namespace od::codepage {

const DoubleByteTable* findDoubleByteTable(std::uint32_t codePage) {
    for (std::size_t i = 0; i < kDoubleByteTableCount; ++i) {
        if (kDoubleByteTables[i].codePage == codePage) return &kDoubleByteTables[i];
    }
    return nullptr;
}

}  // namespace od::codepage
