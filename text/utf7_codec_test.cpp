// UTF-7 (65000) both ways: the examples of RFC 2152, the optional direct
// characters, and the faults a reader meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/text_test_helpers.h"

namespace {

struct Utf7Case {
    const char* label;
    const char* utf7;
    const char* utf8;
    bool expectErrorFlag;
};

// Both ways: the UTF-8 text encodes to exactly these UTF-7 bytes.
const Utf7Case kBothWays[] = {
    {"RFC 2152: A, not identical to, Alpha, dot", "A+ImIDkQ.", "A\xE2\x89\xA2\xCE\x91.", false},
    {"RFC 2152: Hi Mom with a smiling face", "Hi Mom -+Jjo--!", "Hi Mom -\xE2\x98\xBA-!", false},
    {"RFC 2152: nihongo", "+ZeVnLIqe-", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", false},
    {"RFC 2152: Item 3 is one pound", "Item 3 is +AKM-1.", "Item 3 is \xC2\xA3" "1.", false},
    {"optional direct characters", "!\"#$%&*;<=>@[]^_`{|}", "!\"#$%&*;<=>@[]^_`{|}", false},
    {"direct characters and white space", "Az09'(),-./:? \t\r\n", "Az09'(),-./:? \t\r\n", false},
    {"backslash and tilde are not direct", "+AFwAfg-", "\\~", false},
    {"plus sign", "a+-b", "a+b", false},
    {"outside the BMP", "+2D3eAA-", "\xF0\x9F\x98\x80", false},
    {"control character", "+AAE-", "\x01", false},
};

// Read only.
const Utf7Case kDecodeOnly[] = {
    {"run closed by the end", "+AKM", "\xC2\xA3", false},
    {"run closed by a space, no dash", "+AKM 1", "\xC2\xA3 1", false},
    {"backslash read directly", "a\\b~", "a\\b~", false},
    {"plus before a non-base64 character", "+!", "\xEF\xBF\xBD!", true},
    {"plus at the end", "a+", "a\xEF\xBF\xBD", true},
    {"byte above 0x7F", "a\xC3\xA9", "a\xEF\xBF\xBD\xEF\xBF\xBD", true},
    {"six bits left over", "+A-", "\xEF\xBF\xBD", true},
    {"bits left over that are not zero", "+AGF-", "a\xEF\xBF\xBD", true},
    {"lone high surrogate", "+2D0-", "\xEF\xBF\xBD", true},
    {"lone low surrogate", "+3gA-", "\xEF\xBF\xBD", true},
    {"high surrogate before a letter", "+2D0AQQ-", "\xEF\xBF\xBD" "A", true},
};

TEST(Utf7, RoundTripsTheExamples) {
    for (const Utf7Case& c : kBothWays) {
        SCOPED_TRACE(c.label);
        od::test::expectConversion(65000, 65001, c.utf7, c.utf8, true, false);
        od::test::expectConversion(65001, 65000, c.utf8, c.utf7, true, false);
    }
}

TEST(Utf7, ReadsLooseAndBrokenText) {
    for (const Utf7Case& c : kDecodeOnly) {
        SCOPED_TRACE(c.label);
        od::test::expectConversion(65000, 65001, c.utf7, c.utf8, true, c.expectErrorFlag);
    }
}

TEST(Utf7, LongTextComesBack) {
    // Base64 runs of every length against the direct characters around them.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += std::string(std::size_t(i % 7), 'x');
        for (int k = 0; k < i % 5; ++k) text += "\xE2\x82\xAC";
        if (i % 3 == 0) text += "-";
        if (i % 11 == 0) text += "\xF0\x9F\x98\x80+";
    }
    EncodingConvert converter;
    LogNull log;
    DataBuffer utf7;
    DataBuffer back;
    ASSERT_TRUE(converter.convert(65001, 65000, text.data(), text.size(), utf7, log));
    ASSERT_TRUE(converter.convert(65000, 65001, utf7.data(), utf7.size(), back, log));
    EXPECT_FALSE(converter.errorFlag());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), back.size()), text);
}

}  // namespace
