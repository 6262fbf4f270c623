// PBKDF2 (RFC 2898) with HMAC-SHA1 as the pseudo-random function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

// Derives outLen bytes. Refuses (false, nothing written) zero iterations, a
// missing password, salt or output buffer where its length is not 0, and more
// output than the 2^32 - 1 blocks the scheme allows.
bool pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                    std::size_t saltLen, std::uint32_t iterations, std::uint8_t* out,
                    std::size_t outLen);

}  // namespace od
