// WinZip AES: key derivation, the CTR + HMAC-SHA1 stream, and the password
// verifier and authentication code checks.
#include "codec/winzip_aes.h"

#include <cstring>
#include <optional>

#include "base/hex_text.h"
#include "base/log_base.h"
#include "base/secure_wipe.h"
#include "codec/pbkdf2.h"

namespace {

// The HMAC and the key stream each pass over a slice while it is still in the
// first-level cache, instead of each over the whole buffer.
constexpr std::size_t kSlice = 8192;

constexpr std::size_t kMaxKeySize = 32;

}  // namespace

bool fcrypt_init(int mode, const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                 std::uint8_t verifier[2], WinZipAes& state, LogBase& log) {
    std::optional<LogContextExitor> context;
    if (log.verbose()) context.emplace(log, "fcrypt_init");
    state.clearKeys();
    if (passwordLen > WinZipAes::kMaxPasswordLen) {
        if (log.verbose()) log.LogError("Password too long");
        return false;
    }
    if (mode < 1 || mode > 3) {
        if (log.verbose()) log.LogError("Bad mode");
        return false;
    }
    if (!salt || (!password && passwordLen > 0)) return false;

    const std::size_t keyLen = WinZipAes::keySize(mode);
    std::uint8_t derived[2 * kMaxKeySize + WinZipAes::kVerifierSize];
    const std::size_t derivedLen = 2 * keyLen + WinZipAes::kVerifierSize;
    bool ok = od::pbkdf2HmacSha1(password, passwordLen, salt, WinZipAes::saltSize(mode),
                                 WinZipAes::kIterations, derived, derivedLen);
    ok = ok && state.aes_.setEncryptKey(derived, keyLen);
    if (ok) {
        state.hmac_.setKey(derived + keyLen, keyLen);
        verifier[0] = derived[2 * keyLen];
        verifier[1] = derived[2 * keyLen + 1];
        state.keyed_ = true;
    }
    od::secureWipe(derived, sizeof derived);
    return ok;
}

WinZipAes::~WinZipAes() { clearKeys(); }

int WinZipAes::modeForKeyLength(unsigned keyBits) {
    if (keyBits == 192) return 2;
    if (keyBits == 256) return 3;
    return 1;
}

void WinZipAes::clearKeys() {
    aes_.clear();
    hmac_.setKey(nullptr, 0);
    od::secureWipe(&ctr_, sizeof ctr_);
    ctr_.position = sizeof ctr_.keyStream;
    od::secureWipe(mac_, sizeof mac_);
    keyed_ = false;
    macDone_ = false;
}

bool WinZipAes::wzDecryptInit(const std::uint8_t* password, std::size_t passwordLen, unsigned keyBits,
                              const ReadExact& read, LogBase& log, bool& badPassword) {
    std::optional<LogContextExitor> context;
    if (log.verbose()) context.emplace(log, "wzDecryptInit");
    badPassword = false;
    const int mode = modeForKeyLength(keyBits);
    const std::size_t saltLen = saltSize(mode);
    if (log.verbose()) {
        log.LogDataLong("mode", mode);
        log.LogDataLong("saltSize", static_cast<std::int32_t>(saltLen));
    }

    std::uint8_t salt[16];
    if (!read || !read(salt, saltLen)) {
        log.LogError("Failed to read salt value for AES decryption");
        return false;
    }
    std::uint8_t derivedVerifier[kVerifierSize];
    if (!fcrypt_init(mode, password, passwordLen, salt, derivedVerifier, *this, log)) {
        log.LogError("WinZip AES decrypt initialization failed");
        return false;
    }
    std::uint8_t storedVerifier[kVerifierSize];
    if (!read(storedVerifier, kVerifierSize)) {
        log.LogError("Failed to read pwd verification for AES decryption");
        clearKeys();
        return false;
    }
    if (log.verbose()) log.LogData("aesVerificationBytes", od::hexText(storedVerifier, kVerifierSize).c_str());
    if (std::memcmp(storedVerifier, derivedVerifier, kVerifierSize) != 0) {
        log.LogError("Invalid password for WinZip AES decryption;");
        badPassword = true;
        clearKeys();
        return false;
    }
    return true;
}

// Leftover key stream first, then whole blocks in one call (where AES-NI
// keeps several in flight), then one fresh block for the tail.
void WinZipAes::applyKeyStream(std::uint8_t* data, std::size_t count) {
    constexpr std::size_t kBlock = _twCryptAes2::kBlockSize;
    while (count > 0 && ctr_.position < kBlock) {
        *data++ ^= ctr_.keyStream[ctr_.position++];
        --count;
    }
    const std::size_t blocks = count / kBlock;
    if (blocks > 0) {
        aes_.ctrXor(ctr_.counter, data, blocks);
        data += blocks * kBlock;
        count -= blocks * kBlock;
    }
    if (count > 0) {
        std::memset(ctr_.keyStream, 0, kBlock);
        aes_.ctrXor(ctr_.counter, ctr_.keyStream, 1);
        for (ctr_.position = 0; ctr_.position < count; ++ctr_.position) {
            data[ctr_.position] ^= ctr_.keyStream[ctr_.position];
        }
    }
}

bool WinZipAes::decode(std::uint8_t* data, std::size_t count) {
    if (!keyed_ || macDone_) return false;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < kSlice ? count - done : kSlice;
        hmac_.update(data + done, n);  // the code covers the ciphertext
        applyKeyStream(data + done, n);
        done += n;
    }
    return true;
}

bool WinZipAes::encode(std::uint8_t* data, std::size_t count) {
    if (!keyed_ || macDone_) return false;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < kSlice ? count - done : kSlice;
        applyKeyStream(data + done, n);
        hmac_.update(data + done, n);
        done += n;
    }
    return true;
}

void WinZipAes::authCode(std::uint8_t out[kAuthCodeSize]) {
    if (!macDone_) {
        hmac_.final(mac_);
        macDone_ = true;
    }
    std::memcpy(out, mac_, kAuthCodeSize);
}

bool WinZipAes::checkAuthCode(const std::uint8_t stored[kAuthCodeSize], LogBase& log) {
    std::uint8_t computed[kAuthCodeSize];
    authCode(computed);
    // Every byte is compared, so the time taken tells nothing about where a
    // forged code first differs.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < kAuthCodeSize; ++i) difference |= computed[i] ^ stored[i];
    if (difference == 0 && keyed_) return true;
    log.LogError("WZ AES authentication code mismatch.");
    return false;
}
