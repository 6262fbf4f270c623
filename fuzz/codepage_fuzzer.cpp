// Code page conversion of arbitrary bytes. The first two bytes pick the
// source and target pages (built-in ones, pages that are not built in, and
// symbolic ones), the rest is the text. Checks that every built-in pair
// succeeds and that text which decodes cleanly survives a trip through
// UTF-16; runs the same bytes through StringBuffer and XString.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/log_base.h"
#include "text/data_buffer.h"
#include "text/encoding_convert.h"
#include "text/string_buffer.h"
#include "text/xstring.h"

namespace {

const std::uint32_t kPages[] = {65001, 1200,  1201,  12000, 12001, 65005, 65006, 20127, 437,   850,   1250,
                                1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  28591, 28592, 28595,
                                28596, 28598, 28601, 28605, 0,     1,     37,    932,   949,   50220, 50221,
                                50222, 50225, 65000, 10004, 936,   38598};

// Pages in which a text has one spelling, so its bytes come back unchanged
// from UTF-16. In the others a character may have several codes (932's
// duplicates, Mac Arabic's copies of ASCII, the escapes of ISO-2022 and the
// runs of UTF-7).
bool hasOneSpelling(std::uint32_t cp) {
    switch (cp) {
        case 932: case 10004: case 50220: case 50221: case 50222: case 50225: case 65000: return false;
        default: return true;
    }
}

bool startsWithBom(std::uint32_t cp, const std::uint8_t* p, std::size_t n) {
    const auto starts = [&](const char* mark, std::size_t len) { return n >= len && std::memcmp(p, mark, len) == 0; };
    switch (cp) {
        case 65001: return starts("\xEF\xBB\xBF", 3);
        case 1200: case 1201: return starts("\xFE\xFF", 2) || starts("\xFF\xFE", 2);
        case 12000: case 12001: case 65005: case 65006:
            return starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4);
        default: return false;
    }
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t pageCount = sizeof kPages / sizeof kPages[0];
    const std::uint32_t from = kPages[data[0] % pageCount];
    const std::uint32_t to = kPages[data[1] % pageCount];
    const std::uint8_t* text = data + 2;
    const std::size_t n = size - 2;

    LogNull log;
    EncodingConvert converter;
    DataBuffer out;
    const bool ok = converter.convert(from, to, text, n, out, log);
    if (EncodingConvert::isSupported(from) && EncodingConvert::isSupported(to)) check(ok);

    // Text that decodes cleanly is written back without loss and reads the
    // same again (50220 writes half-width katakana full-width, and bytes
    // written back that begin like a PDF are passed through unread, so only
    // the first holds there); where a text has one spelling its bytes come
    // back unchanged. A leading byte-order mark (either order, in UTF-16) is
    // dropped on the way, so such text is left out.
    if (EncodingConvert::isSupported(from) && from != 1200 && !startsWithBom(from, text, n)) {
        DataBuffer utf16;
        DataBuffer back;
        DataBuffer again;
        if (converter.convert(from, 1200, text, n, utf16, log) && !converter.errorFlag() &&
            !startsWithBom(1200, utf16.data(), utf16.size())) {
            check(converter.convert(1200, from, utf16.data(), utf16.size(), back, log));
            check(!converter.errorFlag());
            if (hasOneSpelling(from)) check(back.equals(text, n));
            const bool pdf = back.size() > 6 && std::memcmp(back.data(), "%PDF-1", 6) == 0;
            if (from != 50220 && !pdf) {
                check(converter.convert(from, 1200, back.data(), back.size(), again, log));
                check(again == utf16);
            }
        }
    }

    StringBuffer sb(text, n);
    sb.convert(from, to, log);
    sb.applyNameFilter();

    XString x;
    x.setFromUtf8(text, n);
    x.getUtf16();
    x.getAnsi();
    x.appendAnsi(text, n);
    x.getUtf8();
    return 0;
}
