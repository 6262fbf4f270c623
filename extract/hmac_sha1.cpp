// HMAC-SHA1: key pads and the two-pass construction.
#include "extract/hmac_sha1.h"

#include <cstring>

#include "extract/secure_wipe.h"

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
