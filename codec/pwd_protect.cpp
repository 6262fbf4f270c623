// Traditional PKWARE encryption: key schedule, decode and encode, and the
// check of the 12-byte encryption header.
#include "codec/pwd_protect.h"

#include "base/hex_text.h"
#include "base/log_base.h"
#include "base/secure_wipe.h"
#include "codec/zip_crc.h"

PwdProtect::~PwdProtect() { od::secureWipe(keys_, sizeof keys_); }

void PwdProtect::initKeys(const std::uint8_t* password, std::size_t passwordLen) {
    keys_[0] = 0x12345678;
    keys_[1] = 0x23456789;
    keys_[2] = 0x34567890;
    if (!password) return;
    for (std::size_t i = 0; i < passwordLen; ++i) updateKeys(password[i]);
}

void PwdProtect::updateKeys(std::uint8_t plain) {
    keys_[0] = ZipCRC::step(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = ZipCRC::step(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

std::uint8_t PwdProtect::keyStreamByte() const {
    const std::uint32_t t = (keys_[2] & 0xFFFD) | 2;
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
}

bool PwdProtect::decode(std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        data[i] ^= keyStreamByte();
        updateKeys(data[i]);
    }
    return true;
}

bool PwdProtect::encode(std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t plain = data[i];
        data[i] ^= keyStreamByte();
        updateKeys(plain);
    }
    return true;
}

bool checkPwdProtPassword(PwdProtect& decryptor, const std::uint8_t* password, std::size_t passwordLen,
                          const PwdProtHeader& header, bool& badPassword, LogBase& log) {
    LogContextExitor context(log, "checkPwdProtPassword");
    badPassword = false;
    decryptor.initKeys(password, passwordLen);
    std::array<std::uint8_t, PwdProtect::kHeaderSize> plain = header.stored;
    decryptor.decode(plain.data(), plain.size());
    const std::uint8_t expected = header.isDataDescriptor
                                      ? static_cast<std::uint8_t>(header.lastModTime >> 8)
                                      : static_cast<std::uint8_t>(header.crc32 >> 24);
    if (plain[PwdProtect::kHeaderSize - 1] == expected) return true;

    badPassword = true;
    if (log.verbose()) {
        log.LogDataLong("isDataDescriptor", header.isDataDescriptor ? 1 : 0);
        log.LogDataHex("crc32", header.crc32);
        log.LogData("PwdProtectData", od::hexText(plain.data(), plain.size()).c_str());
    }
    return false;
}
