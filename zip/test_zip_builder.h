// A tiny ZIP writer for tests: builds archives from a readable description
// so a test can show one broken field at a time. Header-only; used by the
// zip and archive tests, never by the component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/zip_crc.h"

namespace od::test {

using Bytes = std::vector<std::uint8_t>;

inline void putLe(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0);
}
inline void putBytes(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
inline void putBytes(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// One extra field record.
inline std::string extraRecord(std::uint16_t id, const std::string& data) {
    Bytes b;
    putLe(b, id, 2);
    putLe(b, data.size(), 2);
    return std::string(b.begin(), b.end()) + data;
}
inline std::string le(std::uint64_t value, int width) {
    Bytes b;
    putLe(b, value, width);
    return std::string(b.begin(), b.end());
}
// WinZip AES: vendor version, "AE", strength, actual method.
inline std::string aesExtra(std::uint8_t strength, std::uint16_t method, std::uint16_t version = 2) {
    return extraRecord(0x9901, le(version, 2) + "AE" + le(strength, 1) + le(method, 2));
}
// Info-ZIP Unicode path: version, CRC-32 of the stored name it belongs to,
// UTF-8 name.
inline std::string unicodePathExtra(const std::string& utf8Name, const std::string& storedName,
                                    std::uint8_t version = 1) {
    return extraRecord(0x7075, le(version, 1) + le(ZipCRC::getCRC(storedName.data(), storedName.size()), 4) +
                                   utf8Name);
}

struct TestEntry {
    std::string name;  // stored bytes
    std::string data;  // stored as is (method is only a label)
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0x6000;  // 12:00:00
    std::uint16_t dosDate = 0x50A1;  // 2020-05-01
    std::uint32_t crc = 0;
    std::uint32_t externalAttr = 0;
    std::string extra;    // central extra field
    std::string localExtra;                // local extra field
    std::optional<std::string> localName;  // local name, when it differs from the central one
    std::string comment;  // entry comment
    // Stored instead of the real values when set (0xFFFFFFFF for Zip64).
    std::optional<std::uint32_t> compressedSize32;
    std::optional<std::uint32_t> uncompressedSize32;
    std::optional<std::uint32_t> lfhOffset32;
    // Central header lengths stored instead of the real ones.
    std::optional<std::uint16_t> nameLenField;
    std::optional<std::uint16_t> extraLenField;
    std::optional<std::uint16_t> commentLenField;
};

struct ArchiveLayout {
    std::string prefix;             // bytes before the archive (a stub)
    bool offsetsCountPrefix = true; // false: positions as if the stub were absent
    std::string comment;            // archive comment
    std::optional<std::uint16_t> countField;  // the end record's entry count
    std::optional<std::uint16_t> commentLenField;
    bool zip64 = false;  // Zip64 end record + locator; the end record's fields all ones
    std::optional<std::uint64_t> zip64Count;  // the Zip64 record's count
    std::string trailing;  // bytes after the end record and its comment
};

class TestZipBuilder {
public:
    TestZipBuilder& add(TestEntry entry) {
        entries_.push_back(std::move(entry));
        return *this;
    }
    TestZipBuilder& add(const std::string& name, const std::string& data = "x") {
        TestEntry e;
        e.name = name;
        e.data = data;
        return add(std::move(e));
    }

    Bytes build(const ArchiveLayout& layout = {}) const {
        Bytes out;
        putBytes(out, layout.prefix);
        const std::uint64_t base = layout.offsetsCountPrefix ? 0 : layout.prefix.size();
        std::vector<std::uint64_t> offsets;
        for (const TestEntry& e : entries_) {
            offsets.push_back(out.size() - base);
            putLe(out, 0x04034B50, 4);
            putLe(out, 20, 2);
            putLe(out, e.flags, 2);
            putLe(out, e.method, 2);
            putLe(out, e.dosTime, 2);
            putLe(out, e.dosDate, 2);
            putLe(out, e.crc, 4);
            putLe(out, e.data.size(), 4);
            putLe(out, e.data.size(), 4);
            const std::string& localName = e.localName.value_or(e.name);
            putLe(out, localName.size(), 2);
            putLe(out, e.localExtra.size(), 2);
            putBytes(out, localName);
            putBytes(out, e.localExtra);
            putBytes(out, e.data);
        }
        const std::uint64_t cdStart = out.size() - base;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const TestEntry& e = entries_[i];
            putLe(out, 0x02014B50, 4);
            putLe(out, 20, 2);  // made by
            putLe(out, 20, 2);  // needed
            putLe(out, e.flags, 2);
            putLe(out, e.method, 2);
            putLe(out, e.dosTime, 2);
            putLe(out, e.dosDate, 2);
            putLe(out, e.crc, 4);
            putLe(out, e.compressedSize32.value_or(static_cast<std::uint32_t>(e.data.size())), 4);
            putLe(out, e.uncompressedSize32.value_or(static_cast<std::uint32_t>(e.data.size())), 4);
            putLe(out, e.nameLenField.value_or(static_cast<std::uint16_t>(e.name.size())), 2);
            putLe(out, e.extraLenField.value_or(static_cast<std::uint16_t>(e.extra.size())), 2);
            putLe(out, e.commentLenField.value_or(static_cast<std::uint16_t>(e.comment.size())), 2);
            putLe(out, 0, 2);  // disk
            putLe(out, 0, 2);  // internal attributes
            putLe(out, e.externalAttr, 4);
            putLe(out, e.lfhOffset32.value_or(static_cast<std::uint32_t>(offsets[i])), 4);
            putBytes(out, e.name);
            putBytes(out, e.extra);
            putBytes(out, e.comment);
        }
        const std::uint64_t cdSize = out.size() - base - cdStart;
        const std::uint64_t count = entries_.size();
        if (layout.zip64) {
            const std::uint64_t recordPos = out.size() - base;
            putLe(out, 0x06064B50, 4);
            putLe(out, 44, 8);
            putLe(out, 45, 2);
            putLe(out, 45, 2);
            putLe(out, 0, 4);
            putLe(out, 0, 4);
            putLe(out, layout.zip64Count.value_or(count), 8);
            putLe(out, layout.zip64Count.value_or(count), 8);
            putLe(out, cdSize, 8);
            putLe(out, cdStart, 8);
            putLe(out, 0x07064B50, 4);
            putLe(out, 0, 4);
            putLe(out, recordPos, 8);
            putLe(out, 1, 4);
        }
        putLe(out, 0x06054B50, 4);
        putLe(out, 0, 2);
        putLe(out, 0, 2);
        const std::uint16_t countField = layout.zip64 ? 0xFFFF : layout.countField.value_or(static_cast<std::uint16_t>(count));
        putLe(out, countField, 2);
        putLe(out, countField, 2);
        putLe(out, layout.zip64 ? 0xFFFFFFFFu : cdSize, 4);
        putLe(out, layout.zip64 ? 0xFFFFFFFFu : cdStart, 4);
        putLe(out, layout.commentLenField.value_or(static_cast<std::uint16_t>(layout.comment.size())), 2);
        putBytes(out, layout.comment);
        putBytes(out, layout.trailing);
        return out;
    }

private:
    std::vector<TestEntry> entries_;
};

}  // namespace od::test
