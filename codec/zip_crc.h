// ZipCRC: the CRC-32 of ZIP (ISO 3309 / ITU-T V.42, reflected polynomial
// 0xEDB88320). Its tables are built at compile time, so any number of threads
// may use it from the first call on; long blocks use carry-less
// multiplication where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

class ZipCRC {
public:
    void beginStream() { register_ = 0xFFFFFFFF; }
    void moreData(const void* data, std::size_t count) { register_ = update(register_, data, count); }
    std::uint32_t endStream() const { return register_ ^ 0xFFFFFFFF; }

    // The CRC-32 of one block.
    static std::uint32_t getCRC(const void* data, std::size_t count) {
        return update(0xFFFFFFFF, data, count) ^ 0xFFFFFFFF;
    }

    // Advances a raw (pre-inverted) register over count bytes.
    static std::uint32_t update(std::uint32_t reg, const void* data, std::size_t count);
    // The same with the portable tables only.
    static std::uint32_t tableUpdate(std::uint32_t reg, const void* data, std::size_t count);

    // One byte into a raw register, inline: for ciphers whose key schedule
    // takes single CRC-32 steps.
    static std::uint32_t step(std::uint32_t reg, std::uint8_t byte) {
        return kByteTable[(reg ^ byte) & 0xFF] ^ (reg >> 8);
    }

private:
    static const std::uint32_t* const kByteTable;  // the classic 256-entry table

    std::uint32_t register_ = 0xFFFFFFFF;
};
