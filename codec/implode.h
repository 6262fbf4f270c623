// Implode: the decoder of the imploded method (6) of PKWARE's ZIP
// application note: LZ77 matches over a 4 KiB or 8 KiB dictionary, with
// lengths, distances and (optionally) literals coded by Shannon-Fano trees
// that the stream carries at its start.
#pragma once

#include <cstdint>

#include "codec/byte_source.h"
#include "codec/output.h"

class Implode {
public:
    // largeDictionary: 8 KiB, 7 low distance bits (else 4 KiB, 6 bits).
    // threeTrees: literals have a tree of their own and matches are at least
    // 3 bytes long (else literals are 8 plain bits and matches start at 2).
    Implode(bool largeDictionary, bool threeTrees) : largeDictionary_(largeDictionary), threeTrees_(threeTrees) {}

    // The stream has no end mark: decoding stops once outputSize bytes are
    // written. False (logged) on a damaged tree or code, on input that ends
    // before that, on a read or write failure and on an abort.
    bool decode(ByteSource& source, std::uint64_t outputSize, _twOutput& out, _twIoParams& io, LogBase& log);

private:
    bool largeDictionary_;
    bool threeTrees_;
};
