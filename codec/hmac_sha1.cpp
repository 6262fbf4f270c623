// HMAC-SHA1: key pads and the two-pass construction.
#include "codec/hmac_sha1.h"

#include <cstring>

#include "base/byte_order.h"

#include "base/secure_wipe.h"

void ZipAesHmac_Context::setKey(const std::uint8_t* key, std::size_t keyLen) {
    std::uint8_t block[_twSha1::kBlockSize] = {};
    if (key && keyLen > _twSha1::kBlockSize) {
        _twSha1::digest(key, keyLen, block);
    } else if (key && keyLen > 0) {
        std::memcpy(block, key, keyLen);
    }
    std::uint8_t pad[_twSha1::kBlockSize];
    for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
    innerKeyed_.reset();
    innerKeyed_.update(pad, sizeof pad);
    for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
    outerKeyed_.reset();
    outerKeyed_.update(pad, sizeof pad);
    inner_ = innerKeyed_;
    od::secureWipe(block, sizeof block);
    od::secureWipe(pad, sizeof pad);
}

void ZipAesHmac_Context::update(const std::uint8_t* data, std::size_t count) { inner_.update(data, count); }

void ZipAesHmac_Context::final(std::uint8_t mac[kMacSize]) {
    std::uint8_t innerDigest[_twSha1::kDigestSize];
    inner_.final(innerDigest);
    _twSha1 outer = outerKeyed_;
    outer.update(innerDigest, sizeof innerDigest);
    outer.final(mac);
    od::secureWipe(innerDigest, sizeof innerDigest);
    inner_ = innerKeyed_;
}

void ZipAesHmac_Context::reset() { inner_ = innerKeyed_; }

void ZipAesHmac_Context::compute(const std::uint8_t* key, std::size_t keyLen, const std::uint8_t* data,
                                 std::size_t count, std::uint8_t mac[kMacSize]) {
    ZipAesHmac_Context hmac;
    hmac.setKey(key, keyLen);
    hmac.update(data, count);
    hmac.final(mac);
}

void ZipAesHmac_Context::macOfMac(const std::uint8_t message[kMacSize], std::uint8_t mac[kMacSize]) const {
    // 20 message bytes after the 64-byte key block: 0x80, zeros, and the
    // bit length (64 + 20) * 8 at the end of the block, in both passes.
    std::uint8_t block[_twSha1::kBlockSize] = {};
    std::memcpy(block, message, kMacSize);
    block[kMacSize] = 0x80;
    od::storeBe64(block + _twSha1::kBlockSize - 8, (_twSha1::kBlockSize + kMacSize) * 8);
    std::uint32_t state[5];
    innerKeyed_.chainState(state);
    innerKeyed_.compressBlock(state, block);
    for (int i = 0; i < 5; ++i) od::storeBe32(block + 4 * i, state[i]);
    outerKeyed_.chainState(state);
    outerKeyed_.compressBlock(state, block);
    for (int i = 0; i < 5; ++i) od::storeBe32(mac + 4 * i, state[i]);
    od::secureWipe(block, sizeof block);
    od::secureWipe(state, sizeof state);
}
