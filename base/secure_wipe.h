// Overwrites memory with zeros in a way the optimiser may not drop, for the
// buffers that are wiped before their storage is released.
#pragma once

#include <cstddef>
#include <cstring>

namespace od {

inline void secureWipe(void* p, std::size_t n) {
    if (!p || n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
    std::memset(p, 0, n);
    // The empty asm "uses" the memory, so the stores above cannot be elided.
    __asm__ __volatile__("" : : "r"(p) : "memory");
#else
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
#endif
}

}  // namespace od
