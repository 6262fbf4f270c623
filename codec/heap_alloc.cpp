// The allocator interface of 7-Zip's C decoders over allocateBlock.
#include "codec/heap_alloc.h"

#include <cstdlib>

namespace od::codec {
namespace {

void* allocate(ISzAllocPtr, std::size_t size) { return allocateBlock(size); }
void release(ISzAllocPtr, void* address) { freeBlock(address); }

}  // namespace

const ISzAlloc kHeapAlloc = {allocate, release};

void freeBlock(void* block) { std::free(block); }

}  // namespace od::codec
