// Run-time detection of the x86 AES and SHA instructions. Nothing else in the
// component asks the processor what it has, so this stays small: one cpuid
// probe, taken once, and two switches that tests and benchmarks turn off.
#include "codec/crypto_accel.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace od::accel {
namespace {

struct CpuFeatures {
    bool aesNi = false;  // AES-NI with SSE4.1 (our kernels use both)
    bool shaNi = false;  // SHA extensions with SSSE3 and SSE4.1
};

#if defined(__i386__) || defined(__x86_64__)
CpuFeatures probe() {
    CpuFeatures found;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return found;
    const bool ssse3 = (ecx >> 9) & 1;
    const bool sse41 = (ecx >> 19) & 1;
    const bool aes = (ecx >> 25) & 1;
    found.aesNi = aes && sse41;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        const bool sha = (ebx >> 29) & 1;
        found.shaNi = sha && ssse3 && sse41;
    }
    return found;
}
#else
CpuFeatures probe() { return {}; }
#endif

const CpuFeatures& features() {
    static const CpuFeatures detected = probe();
    return detected;
}

std::atomic<bool> aesNiAllowed{true};
std::atomic<bool> shaNiAllowed{true};

}  // namespace

bool hasAesNi() { return features().aesNi && aesNiAllowed.load(std::memory_order_relaxed); }
bool hasShaNi() { return features().shaNi && shaNiAllowed.load(std::memory_order_relaxed); }

void allowAesNi(bool allowed) { aesNiAllowed.store(allowed); }
void allowShaNi(bool allowed) { shaNiAllowed.store(allowed); }

}  // namespace od::accel
