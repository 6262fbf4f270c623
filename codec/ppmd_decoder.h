// PpmdI1Platform: PPMd variant I revision 1 streams as archive entries hold
// them (a 2-byte parameter word, then the range-coded data), decoded with
// the PPMd8 model of 7-Zip's C library.
#pragma once

#include <cstdint>

#include "codec/byte_source.h"
#include "codec/output.h"

class PpmdI1Platform {
public:
    static constexpr unsigned kMinOrder = 2;
    static constexpr unsigned kMaxRestoration = 2;  // restart, cut off, freeze

    // Decodes outputSize bytes; an end mark before them fails, one after them
    // is not required. The parameters are logged when verbose is set.
    // Parameters out of range, damaged data, input that ends first, a model
    // that cannot be allocated, a read or write failure and an abort fail
    // (logged).
    bool decode(ByteSource& source, std::uint64_t outputSize, bool verbose, _twOutput& out, _twIoParams& io,
                LogBase& log);
};
