// Helpers for the cipher tests: hex parsing, a log that keeps its lines, the
// acceleration switches, and a minimal central-directory walk over small
// archives made by real tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/log_base.h"
#include "codec/crypto_accel.h"

namespace od::test {

inline std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    auto nibble = [](char c) {
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline std::string toHex(const std::uint8_t* data, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

inline std::string toHex(const std::vector<std::uint8_t>& bytes) { return toHex(bytes.data(), bytes.size()); }

// Keeps every line as text: "error: ...", "info: ...", "enter: name",
// "leave", "tag = value".
class RecordingLog : public LogBase {
public:
    explicit RecordingLog(bool verboseLog = false) { setVerbose(verboseLog); }
    bool LogError(const char* text) override { return add("error: " + std::string(text)); }
    bool LogInfo(const char* text) override { return add("info: " + std::string(text)); }
    bool EnterContext(const char* name, bool) override { return add("enter: " + std::string(name)); }
    bool LeaveContext() override { return add("leave"); }
    bool LogData(const char* tag, const char* value) override {
        return add(std::string(tag) + " = " + (value ? value : "(NULL)"));
    }
    bool has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> found;
        for (const auto& l : lines) {
            if (l.rfind("error: ", 0) == 0) found.push_back(l.substr(7));
        }
        return found;
    }
    std::vector<std::string> lines;

private:
    bool add(std::string line) {
        lines.push_back(std::move(line));
        return true;
    }
};

// Runs the body once with the portable code and once more with the
// processor's instructions where it has them; restores the switches.
inline void forEachEngine(const std::function<void()>& body) {
    od::accel::allowAesNi(false);
    od::accel::allowShaNi(false);
    {
        SCOPED_TRACE("portable engines");
        body();
    }
    od::accel::allowAesNi(true);
    od::accel::allowShaNi(true);
    if (od::accel::hasAesNi() || od::accel::hasShaNi()) {
        SCOPED_TRACE("processor instructions");
        body();
    }
}

// One entry as the central directory describes it, with the data position
// from its local header.
struct ZipEntryFacts {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::vector<std::uint8_t> centralExtra;
    std::size_t dataPos = 0;
};

// Walks the central directory of a small, sound archive (no Zip64, no
// comment); an empty result where anything is out of bounds.
inline std::vector<ZipEntryFacts> walkZip(const std::vector<std::uint8_t>& zip) {
    auto u16 = [&zip](std::size_t p) { return static_cast<std::uint16_t>(zip[p] | zip[p + 1] << 8); };
    auto u32 = [&](std::size_t p) { return static_cast<std::uint32_t>(u16(p) | std::uint32_t{u16(p + 2)} << 16); };
    constexpr std::size_t kEndLen = 22, kCentralLen = 46, kLocalLen = 30;
    std::vector<ZipEntryFacts> entries;
    if (zip.size() < kEndLen || u32(zip.size() - kEndLen) != 0x06054b50) return entries;
    const std::size_t count = u16(zip.size() - kEndLen + 10);
    std::size_t pos = u32(zip.size() - kEndLen + 16);
    for (std::size_t i = 0; i < count; ++i) {
        if (pos + kCentralLen > zip.size() || u32(pos) != 0x02014b50) return {};
        ZipEntryFacts e;
        e.flags = u16(pos + 8);
        e.method = u16(pos + 10);
        e.dosTime = u16(pos + 12);
        e.crc32 = u32(pos + 16);
        e.compressedSize = u32(pos + 20);
        const std::size_t nameLen = u16(pos + 28), extraLen = u16(pos + 30), commentLen = u16(pos + 32);
        const std::size_t local = u32(pos + 42);
        if (pos + kCentralLen + nameLen + extraLen > zip.size() || local + kLocalLen > zip.size()) return {};
        e.name.assign(zip.begin() + pos + kCentralLen, zip.begin() + pos + kCentralLen + nameLen);
        e.centralExtra.assign(zip.begin() + pos + kCentralLen + nameLen,
                              zip.begin() + pos + kCentralLen + nameLen + extraLen);
        e.dataPos = local + kLocalLen + u16(local + 26) + u16(local + 28);
        if (e.dataPos + e.compressedSize > zip.size()) return {};
        entries.push_back(std::move(e));
        pos += kCentralLen + nameLen + extraLen + commentLen;
    }
    return entries;
}

}  // namespace od::test
