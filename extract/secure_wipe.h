// Overwrites key material before its storage is released, in a way the
// optimiser cannot drop as a dead store.
#pragma once

#include <cstddef>
#include <cstring>

namespace od {

// A plain memset (fast for the many small wipes of the hash and key-stream
// code), then an empty asm statement that claims to read the memory, so the
// stores must happen. All our compilers (GCC, Clang, MinGW) take this form.
inline void secureWipe(void* data, std::size_t count) {
    std::memset(data, 0, count);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace od
