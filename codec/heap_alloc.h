// The allocator handed to 7-Zip's C decoders (LZMA, PPMd): the C heap.
#pragma once

#include <7zTypes.h>

namespace od::codec {

extern const ISzAlloc kHeapAlloc;

}  // namespace od::codec
