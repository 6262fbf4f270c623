// Large blocks aligned to 2 MiB and marked for transparent huge pages, where
// the system has them: fewer TLB misses in a model of many megabytes made
// PPMd decode some 6 % faster. (libbzip2's tables gained nothing.)
#include <sys/mman.h>

#include <cstdlib>

#include "codec/heap_alloc.h"

namespace od::codec {
namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::size_t kLargeBlock = kHugePage / 2;

}  // namespace

void* allocateBlock(std::size_t size) {
    if (size < kLargeBlock) return std::malloc(size == 0 ? 1 : size);
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* block = nullptr;
    if (rounded < size || posix_memalign(&block, kHugePage, rounded) != 0) return std::malloc(size);
    madvise(block, rounded, MADV_HUGEPAGE);  // a hint: refused, the block works as well
    return block;
}

}  // namespace od::codec
