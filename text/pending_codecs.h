// Code pages converted outside the single-byte tables: the double-byte pages
// 932 and 949 (table lookups), the ISO-2022 state machines (50220-50222 over
// 932, 50225 over 949), UTF-7 and the byte pass of Mac Arabic (10004). None
// is built in yet: each function returns false and writes nothing, and the
// converter reports the step as failed. A single-byte page such as 37 needs
// no function here, only an entry in codepages/generate_tables.py.
#pragma once

#include <cstddef>
#include <cstdint>

class DataBuffer;

namespace od::codepage {

// A double-byte page to UTF-16LE and back, appending to out.
bool doubleByteToUtf16(std::uint32_t codePage, const std::uint8_t* in, std::size_t n, DataBuffer& out);
bool utf16ToDoubleByte(std::uint32_t codePage, const std::uint8_t* in, std::size_t n, DataBuffer& out);

// ISO-2022 text to the bytes of its double-byte page (932 or 949), and back.
bool iso2022Decode(std::uint32_t codePage, const std::uint8_t* in, std::size_t n, DataBuffer& out);
bool iso2022Encode(std::uint32_t codePage, const std::uint8_t* in, std::size_t n, DataBuffer& out);

// UTF-7 to UTF-16LE and back.
bool utf7Decode(const std::uint8_t* in, std::size_t n, DataBuffer& out);
bool utf7Encode(const std::uint8_t* in, std::size_t n, DataBuffer& out);

// The pass over Mac Arabic bytes that precedes their table conversion.
bool macArabicPass(const std::uint8_t* in, std::size_t n, DataBuffer& out);

}  // namespace od::codepage
