// WinZipAes: the WinZip AES entry cipher (AE-1/AE-2): AES in CTR mode with a
// little-endian counter, keyed by PBKDF2-HMAC-SHA1 from the password and the
// entry's salt, and an HMAC-SHA1 over the ciphertext whose first 10 bytes
// follow the data as its authentication code.
//
// Entry data layout: salt (8, 12 or 16 bytes), password verifier (2 bytes),
// ciphertext, authentication code (10 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "codec/aes.h"
#include "codec/data_transform.h"
#include "codec/hmac_sha1.h"

class LogBase;
class WinZipAes;

// Counter mode state: the counter block, the key stream block made from it,
// and how much of that block is used (16: none left, the next byte starts a
// new block).
struct CtrModeContext {
    std::uint8_t counter[16] = {};
    std::uint8_t keyStream[16] = {};
    std::size_t position = 16;
};

// Keys `state` for mode 1, 2 or 3 (AES-128, -192, -256): derives the AES
// key, the HMAC key and the 2-byte password verifier from the password and
// the salt (8, 12 or 16 bytes by mode) and starts the counter. Refuses a
// password longer than 128 bytes and any other mode.
bool fcrypt_init(int mode, const std::uint8_t* password, std::size_t passwordLen, const std::uint8_t* salt,
                 std::uint8_t verifier[2], WinZipAes& state, LogBase& log);

class WinZipAes : public DataTransform {
public:
    static constexpr std::size_t kVerifierSize = 2;
    static constexpr std::size_t kAuthCodeSize = 10;
    static constexpr std::size_t kMaxPasswordLen = 128;
    static constexpr std::uint32_t kIterations = 1000;

    // Mode by key length in bits: 2 for 192, 3 for 256, 1 for anything else.
    static int modeForKeyLength(unsigned keyBits);
    static std::size_t saltSize(int mode) { return 4 * static_cast<std::size_t>(mode) + 4; }
    static std::size_t keySize(int mode) { return 8 * static_cast<std::size_t>(mode) + 8; }

    // Reads exactly `count` bytes of the entry's data, false when fewer are
    // there: the entry's data source, read before this decryptor is attached
    // to it, so that salt and verifier are taken as stored.
    using ReadExact = std::function<bool(std::uint8_t* out, std::size_t count)>;

    WinZipAes() = default;
    ~WinZipAes() override;  // wipes keys, counter and key stream

    // Reads the salt, derives the keys (the password as UTF-8 bytes) and
    // reads and compares the password verifier. A mismatch sets badPassword.
    bool wzDecryptInit(const std::uint8_t* password, std::size_t passwordLen, unsigned keyBits,
                       const ReadExact& read, LogBase& log, bool& badPassword);

    // In place; false when the keys are not set up or the authentication code
    // has already been taken.
    bool decode(std::uint8_t* data, std::size_t count) override;
    bool encode(std::uint8_t* data, std::size_t count) override;

    bool isKeyed() const { return keyed_; }

    // Ends the HMAC over all ciphertext so far: its first 10 bytes. Data can
    // no longer be transformed after this.
    void authCode(std::uint8_t out[kAuthCodeSize]);
    // Compares the stored code with authCode(); logs a mismatch.
    bool checkAuthCode(const std::uint8_t stored[kAuthCodeSize], LogBase& log);

private:
    friend bool fcrypt_init(int, const std::uint8_t*, std::size_t, const std::uint8_t*, std::uint8_t[2],
                            WinZipAes&, LogBase&);

    void applyKeyStream(std::uint8_t* data, std::size_t count);
    void clearKeys();

    _twCryptAes2 aes_;
    CtrModeContext ctr_;
    ZipAesHmac_Context hmac_;
    bool keyed_ = false;
    bool macDone_ = false;
    std::uint8_t mac_[ZipAesHmac_Context::kMacSize] = {};
};
