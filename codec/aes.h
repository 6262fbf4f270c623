// _twCryptAes2: the AES block cipher (128-, 192- and 256-bit keys) in the
// encryption direction, which is all that CTR mode needs. The key schedule is
// computed once per key; blocks go through AES-NI when the processor has it
// and through lookup tables otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

class _twCryptAes2 {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr int kMaxRounds = 14;

    _twCryptAes2() = default;
    ~_twCryptAes2();  // wipes the key schedule
    _twCryptAes2(const _twCryptAes2&) = delete;
    _twCryptAes2& operator=(const _twCryptAes2&) = delete;

    // keyLen is 16, 24 or 32 bytes; any other length clears the key and
    // returns false.
    bool setEncryptKey(const std::uint8_t* key, std::size_t keyLen);
    void clear();

    bool hasKey() const { return rounds_ != 0; }
    int rounds() const { return rounds_; }
    bool usesAesNi() const { return aesNi_; }

    // Without a key these do nothing. in and out may be the same buffer.
    void encryptBlock(const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]) const;
    void encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

    // XORs the key stream of `blocks` counter blocks into data. Before each
    // block the counter's first 8 bytes are incremented as a little-endian
    // integer (bytes 8-15 are kept), so the counter ends at the last value
    // used.
    void ctrXor(std::uint8_t counter[kBlockSize], std::uint8_t* data, std::size_t blocks) const;

private:
    // The same schedule twice: bytes in order for AES-NI, big-endian words for
    // the table code.
    alignas(16) std::uint8_t roundKeyBytes_[(kMaxRounds + 1) * kBlockSize] = {};
    std::uint32_t roundKeyWords_[(kMaxRounds + 1) * 4] = {};
    int rounds_ = 0;
    bool aesNi_ = false;
};
