// The C heap behind the allocator interface of 7-Zip's C decoders.
#include "codec/heap_alloc.h"

#include <cstdlib>

namespace od::codec {
namespace {

void* allocate(ISzAllocPtr, std::size_t size) { return std::malloc(size); }
void release(ISzAllocPtr, void* address) { std::free(address); }

}  // namespace

const ISzAlloc kHeapAlloc = {allocate, release};

}  // namespace od::codec
