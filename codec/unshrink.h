// Unshrink: the decoder of the shrunk method (1) of PKWARE's ZIP application
// note: LZW with codes of 9 to 13 bits, where the compressor decides when the
// code size grows and clears the dictionary partly (its leaves) when it is
// full.
#pragma once

#include <cstdint>

#include "codec/byte_source.h"
#include "codec/output.h"

class Unshrink {
public:
    // The stream has no end mark: decoding stops once outputSize bytes are
    // written. False (logged) on an invalid code, on input that ends before
    // that, on a read or write failure and on an abort.
    bool decode(ByteSource& source, std::uint64_t outputSize, _twOutput& out, _twIoParams& io, LogBase& log);
};
