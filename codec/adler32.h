// Adler-32 (RFC 1950), the checksum of zlib-wrapped DEFLATE streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

inline constexpr std::uint32_t kAdler32Initial = 1;

// Continues a running Adler-32 value over count more bytes.
std::uint32_t adler32Update(std::uint32_t adler, const std::uint8_t* data, std::size_t count);

}  // namespace od
