// ZipAesHmac_Context: HMAC-SHA1 (RFC 2104). The hash states after the key's
// inner and outer pad blocks are kept, so each further message with the same
// key (every PBKDF2 iteration) costs no key processing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/sha1.h"

class ZipAesHmac_Context {
public:
    static constexpr std::size_t kMacSize = _twSha1::kDigestSize;

    ZipAesHmac_Context() { setKey(nullptr, 0); }
    ZipAesHmac_Context(const ZipAesHmac_Context&) = default;
    ZipAesHmac_Context& operator=(const ZipAesHmac_Context&) = default;
    ~ZipAesHmac_Context() = default;  // the hash states wipe themselves

    // A key longer than a hash block is hashed first, as RFC 2104 says.
    void setKey(const std::uint8_t* key, std::size_t keyLen);
    void update(const std::uint8_t* data, std::size_t count);
    // Writes the full 20-byte code and starts a new message with the same key.
    void final(std::uint8_t mac[kMacSize]);
    // Drops the message so far; the key stays.
    void reset();

    // The code of a 20-byte message (a previous code), as PBKDF2 iterates:
    // both passes are then one block each, of the same padded layout, so this
    // costs two compressions. Leaves a message in progress untouched.
    void macOfMac(const std::uint8_t message[kMacSize], std::uint8_t mac[kMacSize]) const;

    static void compute(const std::uint8_t* key, std::size_t keyLen, const std::uint8_t* data,
                        std::size_t count, std::uint8_t mac[kMacSize]);

private:
    _twSha1 inner_;
    _twSha1 innerKeyed_;  // after the key XOR ipad block
    _twSha1 outerKeyed_;  // after the key XOR opad block
};
