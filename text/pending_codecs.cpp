// Placeholders for the code pages not built in yet (see pending_codecs.h).
#include "text/pending_codecs.h"

namespace od::codepage {

bool doubleByteToUtf16(std::uint32_t, const std::uint8_t*, std::size_t, DataBuffer&) { return false; }
bool utf16ToDoubleByte(std::uint32_t, const std::uint8_t*, std::size_t, DataBuffer&) { return false; }
bool iso2022Decode(std::uint32_t, const std::uint8_t*, std::size_t, DataBuffer&) { return false; }
bool iso2022Encode(std::uint32_t, const std::uint8_t*, std::size_t, DataBuffer&) { return false; }
bool utf7Decode(const std::uint8_t*, std::size_t, DataBuffer&) { return false; }
bool utf7Encode(const std::uint8_t*, std::size_t, DataBuffer&) { return false; }
bool macArabicPass(const std::uint8_t*, std::size_t, DataBuffer&) { return false; }

}  // namespace od::codepage
