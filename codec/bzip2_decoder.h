// TarnwelBzip2: bzip2 streams (signature "BZh", blocks with their CRC-32, the
// stream CRC) decoded with libbzip2 in its normal memory mode.
#pragma once

#include "codec/byte_source.h"
#include "codec/output.h"

class TarnwelBzip2 {
public:
    static constexpr unsigned kBufferSize = 20000;

    // Decodes one stream from source into out. Empty input is an empty
    // output; input that ends before the stream does, damaged data, a read
    // or write failure and an abort fail (logged).
    bool decompress(ByteSource& source, _twOutput& out, _twIoParams& io, LogBase& log);
};
