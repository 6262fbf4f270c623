// Memory for the decoders' large tables (models, dictionaries, blocks) and
// the allocator handed to 7-Zip's C decoders (LZMA, PPMd). Large blocks are
// placed where the system can back them with large pages, which the
// decoders' scattered reads favour; small ones come from the C heap.
#pragma once

#include <7zTypes.h>

#include <cstddef>

namespace od::codec {

// Null when the memory cannot be had. Free with freeBlock.
void* allocateBlock(std::size_t size);
void freeBlock(void* block);

extern const ISzAlloc kHeapAlloc;  // allocateBlock and freeBlock

}  // namespace od::codec
