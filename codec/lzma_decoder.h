// LzmaDecoder: an LZMA stream as archive entries hold it (a 4-byte header
// with the encoder's version and the properties size, the 5 properties
// bytes, then the range-coded data, with no size field), decoded with the
// LZMA decoder of 7-Zip's C library.
#pragma once

#include <cstdint>

#include "codec/byte_source.h"
#include "codec/output.h"

class LzmaDecoder {
public:
    static constexpr unsigned kHeaderSize = 4;
    static constexpr unsigned kPropertiesSize = 5;

    // Decodes outputSize bytes. With endMarker the stream must close with
    // the end mark right after them; without, it stops there. Damaged data,
    // an end mark elsewhere, input that ends first, a read or write failure
    // and an abort fail (logged; the library's result as "LzmaError").
    bool decode(ByteSource& source, std::uint64_t outputSize, bool endMarker, _twOutput& out, _twIoParams& io,
                LogBase& log);
};
