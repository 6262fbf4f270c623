// _twSha1: SHA-1 message digest, fed in pieces of any size. Whole blocks go
// straight to the compression function (SHA-NI where the processor has it),
// only a partial block is buffered.
#pragma once

#include <cstddef>
#include <cstdint>

class _twSha1 {
public:
    static constexpr std::size_t kDigestSize = 20;
    static constexpr std::size_t kBlockSize = 64;

    _twSha1() { reset(); }
    ~_twSha1();  // wipes the state and the buffered bytes
    _twSha1(const _twSha1&) = default;
    _twSha1& operator=(const _twSha1&) = default;

    void reset();
    void update(const std::uint8_t* data, std::size_t count);
    // Pads, writes the digest and resets the object for a new message.
    void final(std::uint8_t digest[kDigestSize]);

    static void digest(const std::uint8_t* data, std::size_t count, std::uint8_t out[kDigestSize]);

    bool usesShaNi() const;

    // For messages of a fixed layout (the PBKDF2 iterations): the chaining
    // state after the whole blocks fed so far, and one compression of a
    // prepared block into such a state with this object's engine.
    void chainState(std::uint32_t out[5]) const;
    void compressBlock(std::uint32_t state[5], const std::uint8_t block[kBlockSize]) const { compress_(state, block, 1); }

private:
    using Compress = void (*)(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);

    std::uint32_t state_[5];
    std::uint64_t length_;  // bytes hashed so far
    std::uint8_t buffer_[kBlockSize];
    std::size_t buffered_;
    Compress compress_;
};
