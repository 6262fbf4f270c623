// The decryption steps of an entry's dispatch: the traditional password
// check against the 12-byte header, the WinZip AES set-up from the salt and
// verifier at the start of the data, and the authentication code that
// follows the AES data.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/pwd_protect.h"
#include "codec/winzip_aes.h"

class DataSource;
class LogBase;
class MemDataObjSource;
class MemoryData;
class ZipSystem;
class ZipEntryInfo;

namespace od {

// A decryptor keyed with the archive's password (converted to its password
// charset) whose check byte matched the entry's header; null otherwise
// (logged by the check).
std::unique_ptr<PwdProtect> checkTraditionalPassword(const ZipSystem& system, MemoryData& image,
                                                     const ZipEntryInfo& entry, LogBase& log);

// Reads salt and verifier from the start of source (nothing attached yet)
// and keys the decryptor with the archive's password as UTF-8; null when the
// set-up fails or the password is wrong (logged).
std::unique_ptr<WinZipAes> initWinZipAes(const ZipSystem& system, DataSource& source, unsigned keyBits,
                                         LogBase& log);

// After a successful decode: feeds any ciphertext the decoder left unread
// through the decryptor, takes it back from the source, reads the 10-byte
// code stored at codePos and compares it with the HMAC of the ciphertext.
bool checkWinZipAesCode(MemDataObjSource& source, MemoryData& image, std::uint64_t codePos, LogBase& log);

}  // namespace od
