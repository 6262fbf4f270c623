// PBKDF2-HMAC-SHA1: T_i = U_1 ^ U_2 ^ ... ^ U_c with U_1 = HMAC(P, S || INT(i))
// and U_j = HMAC(P, U_{j-1}). The password is keyed into the HMAC once; each
// iteration then costs two SHA-1 compressions and no buffering or padding
// work (tried through update and final first: half the speed).
#include "codec/pbkdf2.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/secure_wipe.h"
#include "codec/hmac_sha1.h"

namespace od {

bool pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                    std::size_t saltLen, std::uint32_t iterations, std::uint8_t* out,
                    std::size_t outLen) {
    constexpr std::size_t kHashLen = ZipAesHmac_Context::kMacSize;
    if (iterations == 0 || (!out && outLen > 0)) return false;
    if ((!password && passwordLen > 0) || (!salt && saltLen > 0)) return false;
    const std::uint64_t blocks = std::uint64_t{outLen / kHashLen} + (outLen % kHashLen != 0 ? 1 : 0);
    if (blocks > 0xFFFFFFFFull) return false;

    ZipAesHmac_Context hmac;
    hmac.setKey(password, passwordLen);
    std::uint8_t u[kHashLen];
    std::uint8_t t[kHashLen];
    std::uint32_t blockIndex = 1;
    for (std::size_t done = 0; done < outLen; done += kHashLen, ++blockIndex) {
        std::uint8_t index[4];
        storeBe32(index, blockIndex);
        hmac.update(salt, saltLen);
        hmac.update(index, sizeof index);
        hmac.final(u);
        std::memcpy(t, u, kHashLen);
        for (std::uint32_t j = 1; j < iterations; ++j) {
            hmac.macOfMac(u, u);
            for (std::size_t k = 0; k < kHashLen; ++k) t[k] ^= u[k];
        }
        const std::size_t take = outLen - done < kHashLen ? outLen - done : kHashLen;
        std::memcpy(out + done, t, take);
    }
    secureWipe(u, sizeof u);
    secureWipe(t, sizeof t);
    return true;
}

}  // namespace od
