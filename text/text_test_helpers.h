// Helpers of the text tests: a log that records every call as one line, hex
// spelling of byte strings, and the check of one conversion.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log_base.h"
#include "text/data_buffer.h"
#include "text/encoding_convert.h"

// Records "{Name" for enter, "}" for leave, "E:text" errors, "I:text" infos
// and "tag=value", so tests can see which contexts a conversion opened and
// what it reported.
class RecordingLog : public LogBase {
public:
    explicit RecordingLog(bool verboseLog = false) { setVerbose(verboseLog); }

    bool LogError(const char* text) override { return record(std::string("E:") + text); }
    bool LogInfo(const char* text) override { return record(std::string("I:") + text); }
    bool EnterContext(const char* name, bool) override { return record(std::string("{") + name); }
    bool LeaveContext() override { return record("}"); }
    bool LogData(const char* tag, const char* value) override {
        return record(std::string(tag) + "=" + (value ? value : "(NULL)"));
    }

    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::string joined() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;

private:
    bool record(std::string line) {
        if (isSuppressed()) return true;
        lines.push_back(std::move(line));
        return true;
    }
};

namespace od::test {

// "61 C3 A9" -> bytes; spaces are ignored.
inline std::string fromHex(const char* hex) {
    std::string out;
    int high = -1;
    for (const char* p = hex; *p; ++p) {
        const char c = *p;
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string toHex(const void* data, std::size_t n) {
    std::string out;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        out += buf;
    }
    return out;
}

inline std::string toHex(const std::string& s) { return toHex(s.data(), s.size()); }
inline std::string toHex(const DataBuffer& b) { return toHex(b.data(), b.size()); }

// One conversion of a table of cases: its result, output and error flag.
inline void expectConversion(std::uint32_t from, std::uint32_t to, const std::string& input,
                             const std::string& expected, bool expectOk, bool expectErrorFlag) {
    EncodingConvert converter;
    DataBuffer out;
    LogNull log;
    EXPECT_EQ(converter.convert(from, to, input.data(), input.size(), out, log), expectOk);
    EXPECT_EQ(toHex(out), toHex(expected));
    EXPECT_EQ(converter.errorFlag(), expectErrorFlag);
}

// A row of such a table, input and output in hex.
struct ConvertCase {
    const char* label;
    std::uint32_t from;
    std::uint32_t to;
    const char* inputHex;
    const char* expectedHex;
    bool expectOk;
    bool expectErrorFlag;
};

inline void expectConversions(const ConvertCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const ConvertCase& c = cases[i];
        SCOPED_TRACE(c.label);
        expectConversion(c.from, c.to, fromHex(c.inputHex), fromHex(c.expectedHex), c.expectOk, c.expectErrorFlag);
    }
}

}  // namespace od::test
