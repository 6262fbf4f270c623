// EncodingConvert: converts text between code pages (Windows numbering).
//
// Built in: UTF-8 (65001), UTF-7 (65000), UTF-16LE/BE (1200/1201),
// UTF-32LE/BE (12000/12001, also as 65005/65006), US-ASCII (20127), EBCDIC
// 37, 437, 850, 1250-1258, Mac Arabic (10004), ISO 8859 (28591-28605, and
// 38598 as 28598), the double-byte pages 932 and 949, ISO-2022-JP
// (50220-50222, through 932) and ISO-2022-KR (50225, through 949). A
// conversion involving any other page fails and writes nothing.
//
// Bad input never fails a conversion: undecodable bytes become U+FFFD and
// characters the target cannot hold become '?'; both set errorFlag().
#pragma once

#include <cstddef>
#include <cstdint>

class DataBuffer;
class LogBase;

namespace od::transcode {
struct Flags;
}

class EncodingConvert {
public:
    // Converts count bytes and appends the result to out. False when a step
    // cannot convert (an unsupported code page, no memory); what was produced
    // before stays in out. Code page 0 on one side means the other side's.
    bool convert(std::uint32_t fromCodePage, std::uint32_t toCodePage, const void* bytes,
                 std::size_t count, DataBuffer& out, LogBase& log);

    // The same with the source named by a charset ("iso-8859-1", "utf-16",
    // "ansi", ...); an unknown name is read as UTF-8.
    bool convertFromCharset(const char* fromCharset, std::uint32_t toCodePage, const void* bytes,
                            std::size_t count, DataBuffer& out, LogBase& log);

    // The pages of the last conversion (a 0 replaced by the other side's).
    std::uint32_t fromCodePage() const { return fromCodePage_; }
    std::uint32_t toCodePage() const { return toCodePage_; }
    // Set when the last conversion could not convert all of its input exactly.
    bool errorFlag() const { return errorFlag_; }

    // Whether conversions from and to this page are built in.
    static bool isSupported(std::uint32_t codePage);
    // Whether every US-ASCII text is the same bytes in this page (UTF-8,
    // 1250-1258, ISO 8859), so ASCII input needs no conversion to it.
    static bool extendsAscii(std::uint32_t codePage);

private:
    bool convertSteps(std::uint32_t from, std::uint32_t to, const std::uint8_t* in, std::size_t n,
                      DataBuffer& out, LogBase& log);
    bool encodeLast(std::uint32_t from, std::uint32_t to, const std::uint8_t* in, std::size_t n,
                    DataBuffer& out, LogBase& log);
    bool generalStep(std::uint32_t from, std::uint32_t to, const std::uint8_t* in, std::size_t n,
                     DataBuffer& out, LogBase& log);
    bool toUtf16(std::uint32_t from, const std::uint8_t* in, std::size_t n, DataBuffer& out, LogBase& log);
    bool fromUtf16(std::uint32_t to, const std::uint8_t* in, std::size_t n, DataBuffer& out, LogBase& log);
    // One pass between two built-in pages; only fails without memory.
    bool run(std::uint32_t from, std::uint32_t to, const std::uint8_t* in, std::size_t n,
             DataBuffer& out, LogBase& log);
    bool settle(bool ran, const od::transcode::Flags& flags, std::size_t n, LogBase& log);
    bool failed(const char* message, std::size_t utf16Bytes, const DataBuffer& out, LogBase& log);

    std::uint32_t fromCodePage_ = 0;
    std::uint32_t toCodePage_ = 0;
    bool errorFlag_ = false;
};
