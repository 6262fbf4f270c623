// Large pages need a privilege the installer does not have: the C heap.
#include <cstdlib>

#include "codec/heap_alloc.h"

namespace od::codec {

void* allocateBlock(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace od::codec
