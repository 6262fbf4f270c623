// Overwrites key material before its storage is released, in a way the
// optimiser cannot drop as a dead store.
#pragma once

#include <cstddef>

namespace od {

inline void secureWipe(void* data, std::size_t count) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (count--) *p++ = 0;
}

}  // namespace od
