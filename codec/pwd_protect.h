// PwdProtect: the traditional PKWARE stream cipher (three 32-bit keys driven
// by CRC-32 steps and a linear congruential step), and the password check
// against an entry's 12-byte encryption header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/data_transform.h"

class LogBase;

class PwdProtect : public DataTransform {
public:
    static constexpr std::size_t kHeaderSize = 12;

    PwdProtect() { initKeys(nullptr, 0); }
    ~PwdProtect() override;  // wipes the keys

    // Starts the keys from their constants and feeds them the password bytes.
    void initKeys(const std::uint8_t* password, std::size_t passwordLen);

    bool decode(std::uint8_t* data, std::size_t count) override;  // always true
    bool encode(std::uint8_t* data, std::size_t count) override;  // always true

private:
    void updateKeys(std::uint8_t plain);
    std::uint8_t keyStreamByte() const;

    std::uint32_t keys_[3];
};

// What the password check needs from the entry.
struct PwdProtHeader {
    std::array<std::uint8_t, PwdProtect::kHeaderSize> stored{};  // the 12 bytes at fileDataPos
    bool isDataDescriptor = false;  // flag bit 3: the check byte comes from the DOS time
    std::uint32_t crc32 = 0;        // from the central header
    std::uint16_t lastModTime = 0;  // DOS time from the central header
};

// Keys the decryptor with the password and deciphers the entry's encryption
// header. The last plain header byte must equal the high byte of the DOS time
// when the entry has a data descriptor (its CRC-32 was not known when the
// header was written), else the high byte of the CRC-32. On a match the keys
// are left past the header, ready for the data that follows it; otherwise
// badPassword is set and the result is false. Only 8 bits are compared, so
// about one wrong password in 256 passes.
//
// `password` is the archive's password already converted to bytes in the
// archive's password character set ("ansi" unless the caller chose another,
// and also when the entry belongs to no archive). The entry does that
// conversion (the password text's UTF-8 through EncodingConvert to the
// charset's code page) and reads the 12 header bytes at fileDataPos from the
// image, whose failure it reports with the image's message; it then calls
// this with both results.
bool checkPwdProtPassword(PwdProtect& decryptor, const std::uint8_t* password, std::size_t passwordLen,
                          const PwdProtHeader& header, bool& badPassword, LogBase& log);
