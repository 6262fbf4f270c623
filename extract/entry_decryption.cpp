// Entry decryption set-up and the WinZip AES authentication code, for the
// dispatch of mappedInflateToOutput.
#include "extract/entry_decryption.h"

#include <cstdint>
#include <cstring>

#include "base/log_base.h"
#include "text/charset.h"
#include "text/data_buffer.h"
#include "text/encoding_convert.h"
#include "zip/data_source.h"
#include "zip/memory_data.h"
#include "zip/zip_entry_info.h"
#include "zip/zip_system.h"

namespace od {

namespace {

constexpr std::uint32_t kUtf8CodePage = 65001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;

// The password text as bytes of the archive's password charset ("ansi"
// when none is set): traditional encryption keys on bytes, so a password
// typed on another system's code page must be given that code page's name.
bool traditionalPasswordBytes(const ZipSystem& system, DataBuffer& out, LogBase& log) {
    const StringBuffer& utf8 = system.password().getUtf8Sb();
    _twCharset charset;
    const StringBuffer& name = system.passwordCharset();
    if (!charset.setCharsetByName(name.length() ? name.data() : "ansi")) {
        log.LogError("Unknown password charset; the password is taken as UTF-8.");
        log.LogData("pwdCharset", name.data());
    }
    EncodingConvert convert;
    return convert.convert(kUtf8CodePage, charset.getCodePage(), utf8.data(), utf8.length(), out, log);
}

// Reads exactly count bytes from the source, through any attached transform.
bool readExact(DataSource& source, std::uint8_t* out, std::size_t count, LogBase& log) {
    std::size_t got = 0;
    while (got < count) {
        std::uint32_t n = 0;
        bool end = false;
        if (!source.readChunk(out + got, static_cast<std::uint32_t>(count - got), n, end, nullptr, log)) return false;
        if (n == 0) return false;
        got += n;
    }
    return true;
}

}  // namespace

std::unique_ptr<PwdProtect> checkTraditionalPassword(const ZipSystem& system, MemoryData& image,
                                                     const ZipEntryInfo& entry, LogBase& log) {
    PwdProtHeader header;
    const std::uint8_t* stored = image.getBytes(entry.fileDataPos, PwdProtect::kHeaderSize, log);
    if (!stored) return nullptr;
    std::memcpy(header.stored.data(), stored, PwdProtect::kHeaderSize);
    header.isDataDescriptor = (entry.bitFlags & kFlagDataDescriptor) != 0;
    header.crc32 = entry.crc32;
    header.lastModTime = entry.lastModTime;

    DataBuffer password;
    password.setWipeOnFree(true);
    if (!traditionalPasswordBytes(system, password, log)) return nullptr;
    auto decryptor = std::make_unique<PwdProtect>();
    bool badPassword = false;
    if (!checkPwdProtPassword(*decryptor, password.data(), password.size(), header, badPassword, log)) return nullptr;
    return decryptor;
}

std::unique_ptr<WinZipAes> initWinZipAes(const ZipSystem& system, DataSource& source, unsigned keyBits,
                                         LogBase& log) {
    const StringBuffer& password = system.password().getUtf8Sb();
    auto decryptor = std::make_unique<WinZipAes>();
    bool badPassword = false;
    const WinZipAes::ReadExact read = [&source, &log](std::uint8_t* out, std::size_t count) {
        return readExact(source, out, count, log);
    };
    if (!decryptor->wzDecryptInit(password.bytes(), password.length(), keyBits, read, log, badPassword)) {
        return nullptr;
    }
    return decryptor;
}

bool checkWinZipAesCode(MemDataObjSource& source, MemoryData& image, std::uint64_t codePos, LogBase& log) {
    // The code covers every byte of ciphertext, also any the decoder did not
    // need (data after the end of a deflate stream).
    std::uint8_t drain[4096];
    while (!source.endOfSource()) {
        std::uint32_t n = 0;
        bool end = false;
        if (!source.readChunk(drain, sizeof drain, n, end, nullptr, log) || n == 0) return false;
    }
    std::unique_ptr<DataTransform> detached(source.detachTransform());
    auto* aes = dynamic_cast<WinZipAes*>(detached.get());
    if (!aes) return false;

    source.setRange(&image, codePos, WinZipAes::kAuthCodeSize);
    std::uint8_t stored[WinZipAes::kAuthCodeSize];
    if (!readExact(source, stored, sizeof stored, log)) {
        log.LogError("Failed to read WZ AES MAC.");
        return false;
    }
    return aes->checkAuthCode(stored, log);
}

}  // namespace od
