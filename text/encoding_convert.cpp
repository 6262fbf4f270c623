// EncodingConvert: the order of steps of a conversion and their log lines.
// The per-character work is done by transcode.h in one pass per step.
#include "text/encoding_convert.h"

#include <cstring>

#include "base/log_base.h"
#include "text/charset.h"
#include "text/data_buffer.h"
#include "text/double_byte_codepage.h"
#include "text/iso2022_codec.h"
#include "text/single_byte_codepage.h"
#include "text/transcode.h"
#include "text/utf7_codec.h"

namespace {

using od::transcode::Flags;

// What the converter writes for undecodable input, as shown in its log.
constexpr std::int32_t kErrorActionReplace = 0;

// The pages a single pass of the engine reads and writes; UTF-7 and the
// ISO-2022 pages are stateful and have steps of their own.
enum class Form { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Table, DoubleByte, None };

struct Codec {
    Form form = Form::None;
    const od::codepage::SingleByteTable* table = nullptr;
    const od::codepage::DoubleByteTable* doubleByte = nullptr;
};

std::uint32_t canonical(std::uint32_t cp) { return cp == 65005 ? 12000 : cp == 65006 ? 12001 : cp; }

bool isUtf32(std::uint32_t cp) { return cp == 12000 || cp == 12001; }

bool isIso2022(std::uint32_t cp) { return (cp >= 50220 && cp <= 50222) || cp == 50225; }

// The double-byte page an ISO-2022 page is read and written through.
const od::codepage::DoubleByteTable* iso2022Base(std::uint32_t cp) {
    return od::codepage::findDoubleByteTable(cp == 50225 ? 949 : 932);
}

Codec codecFor(std::uint32_t cp) {
    switch (cp) {
        case 65001: return {Form::Utf8};
        case 1200: return {Form::Utf16LE};
        case 1201: return {Form::Utf16BE};
        case 12000: return {Form::Utf32LE};
        case 12001: return {Form::Utf32BE};
        default: break;
    }
    if (const auto* table = od::codepage::findSingleByteTable(cp)) return {Form::Table, table};
    if (const auto* table = od::codepage::findDoubleByteTable(cp)) return {Form::DoubleByte, nullptr, table};
    return {};
}

bool isPlain(std::uint32_t cp) { return codecFor(cp).form != Form::None; }

// Length of the byte-order mark that starts a text of this page, if any.
std::size_t bomLength(std::uint32_t cp, const std::uint8_t* p, std::size_t n) {
    if (cp == 65001 && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 3;
    if ((cp == 1200 || cp == 1201) && n >= 2 &&
        ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        return 2;
    }
    if (isUtf32(cp) && n >= 4 &&
        (std::memcmp(p, "\xFF\xFE\0\0", 4) == 0 || std::memcmp(p, "\0\0\xFE\xFF", 4) == 0)) {
        return 4;
    }
    return 0;
}

template <class F>
bool withDecoder(const Codec& c, F&& f) {
    using namespace od::transcode;
    switch (c.form) {
        case Form::Utf8: return f(Utf8Decoder{});
        case Form::Utf16LE: return f(Utf16Decoder<false>{});
        case Form::Utf16BE: return f(Utf16Decoder<true>{});
        case Form::Utf32LE: return f(Utf32Decoder<false>{});
        case Form::Utf32BE: return f(Utf32Decoder<true>{});
        case Form::Table: return f(SingleByteDecoder{c.table});
        case Form::DoubleByte: return f(DoubleByteDecoder{c.doubleByte});
        case Form::None: break;
    }
    return false;
}

template <class F>
bool withEncoder(const Codec& c, F&& f) {
    using namespace od::transcode;
    switch (c.form) {
        case Form::Utf8: return f(Utf8Encoder{});
        case Form::Utf16LE: return f(Utf16Encoder<false>{});
        case Form::Utf16BE: return f(Utf16Encoder<true>{});
        case Form::Utf32LE: return f(Utf32Encoder<false>{});
        case Form::Utf32BE: return f(Utf32Encoder<true>{});
        case Form::Table: return f(SingleByteEncoder{c.table});
        case Form::DoubleByte: return f(DoubleByteEncoder{c.doubleByte});
        case Form::None: break;
    }
    return false;
}

// One pass from a decoder into a plain page; false when the page is not
// built in or memory cannot be had.
template <class Decoder>
bool decodeInto(const Decoder& dec, const Codec& dst, const std::uint8_t* in, std::size_t n, DataBuffer& out,
                Flags& flags) {
    return withEncoder(dst, [&](const auto& enc) { return od::transcode::transcode(dec, enc, in, n, out, flags); });
}

// One pass from src to dst.
bool transcodeBetween(const Codec& src, const Codec& dst, const std::uint8_t* in, std::size_t n,
                      DataBuffer& out, Flags& flags) {
    return withDecoder(src, [&](const auto& dec) { return decodeInto(dec, dst, in, n, out, flags); });
}

// The ISO-2022 text of page cp straight into a plain page.
bool decodeIso2022(std::uint32_t cp, const Codec& dst, const std::uint8_t* in, std::size_t n, DataBuffer& out,
                   Flags& flags) {
    using namespace od::transcode;
    if (cp == 50225) return decodeInto(Iso2022KrDecoder(iso2022Base(cp)), dst, in, n, out, flags);
    return decodeInto(Iso2022JpDecoder(iso2022Base(cp)), dst, in, n, out, flags);
}

// UTF-16LE into UTF-7 or an ISO-2022 page.
bool encodeStateful(std::uint32_t cp, const std::uint8_t* in, std::size_t n, DataBuffer& out, Flags& flags) {
    using namespace od::transcode;
    const Utf16Decoder<false> utf16;
    if (cp == 65000) return transcode(utf16, Utf7Encoder{}, in, n, out, flags);
    if (cp == 50225) return transcode(utf16, Iso2022KrEncoder(iso2022Base(cp)), in, n, out, flags);
    return transcode(utf16, Iso2022JpEncoder(iso2022Base(cp), cp), in, n, out, flags);
}

}  // namespace

bool EncodingConvert::isSupported(std::uint32_t codePage) {
    const std::uint32_t cp = canonical(codePage);
    return isPlain(cp) || isIso2022(cp) || cp == 65000;
}

bool EncodingConvert::extendsAscii(std::uint32_t cp) {
    return cp == 65001 || (cp >= 1250 && cp <= 1258) || (cp >= 28591 && cp <= 28605);
}

bool EncodingConvert::convert(std::uint32_t fromCodePage, std::uint32_t toCodePage, const void* bytes,
                              std::size_t count, DataBuffer& out, LogBase& log) {
    LogContextExitor ctx(log, "EncConvert");
    if (log.verbose()) {
        log.LogDataLong("fromCodePage", std::int32_t(fromCodePage));
        log.LogDataLong("toCodePage", std::int32_t(toCodePage));
    }
    errorFlag_ = false;
    fromCodePage_ = fromCodePage;
    toCodePage_ = toCodePage;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    if (count == 0) return true;
    if (!in) return failed("No input bytes.", 0, out, log);

    // A PDF is binary whatever its "text" claims to be.
    if (count > 6 && std::memcmp(in, "%PDF-1", 6) == 0) return out.append(in, count);

    if (toCodePage == 0) toCodePage = fromCodePage;
    if (fromCodePage == 0) fromCodePage = toCodePage;
    fromCodePage_ = fromCodePage;
    toCodePage_ = toCodePage;
    const std::uint32_t from = canonical(fromCodePage);
    const std::uint32_t to = canonical(toCodePage);
    if (from == to) return out.append(in, count);

    // Below 100 lie the system's symbolic pages (OEM, MAC, thread ANSI...),
    // which mean nothing here; 37 is EBCDIC.
    if ((from < 100 && from != 37) || (to < 100 && to != 37)) {
        errorFlag_ = true;
        log.LogError("Invalid code page.");
        log.LogDataLong("codePage", std::int32_t(from < 100 && from != 37 ? from : to));
        return false;
    }
    return convertSteps(from, to, in, count, out, log);
}

bool EncodingConvert::convertFromCharset(const char* fromCharset, std::uint32_t toCodePage,
                                         const void* bytes, std::size_t count, DataBuffer& out,
                                         LogBase& log) {
    _twCharset charset;
    std::uint32_t from = 65001;
    if (charset.setCharsetByName(fromCharset)) {
        from = charset.getCodePage();
    } else {
        log.LogError("Unrecognized fromCharset");
        log.LogData("charsetName", fromCharset ? fromCharset : "");
    }
    return convert(from, toCodePage, bytes, count, out, log);
}

// Sources that must be decoded before the general step.
bool EncodingConvert::convertSteps(std::uint32_t from, std::uint32_t to, const std::uint8_t* in,
                                   std::size_t n, DataBuffer& out, LogBase& log) {
    if (from == 10004) {
        DataBuffer passed;
        if (!od::codepage::macArabicPass(in, n, passed)) return failed("convertToUnicodeHC failed.", 0, out, log);
        return encodeLast(from, to, passed.data(), passed.size(), out, log);
    }
    if (isIso2022(from)) {
        if (log.verbose()) log.LogInfo("Converting from iso-2022-*");
        // Each character is read through 932 or 949. A plain target takes
        // the result in the same pass; the others (UTF-7, ISO-2022, pages
        // not built in) are encoded from UTF-16.
        const Codec dst = codecFor(to);
        Flags flags;
        if (dst.form != Form::None) return settle(decodeIso2022(from, dst, in, n, out, flags), flags, n, log);
        DataBuffer utf16;
        if (!settle(decodeIso2022(from, codecFor(1200), in, n, utf16, flags), flags, n, log)) return false;
        return encodeLast(1200, to, utf16.data(), utf16.size(), out, log);
    }
    return encodeLast(from, to, in, n, out, log);
}

// Targets that are encoded after the general step.
bool EncodingConvert::encodeLast(std::uint32_t from, std::uint32_t to, const std::uint8_t* in,
                                 std::size_t n, DataBuffer& out, LogBase& log) {
    if (to == 65000 || isIso2022(to)) {
        // UTF-7 from UTF-16; ISO-2022 through 932 or 949, read from UTF-16.
        DataBuffer utf16;
        if (!generalStep(from, 1200, in, n, utf16, log)) return false;
        Flags flags;
        if (!settle(encodeStateful(to, utf16.data(), utf16.size(), out, flags), flags, utf16.size(), log)) {
            return failed("convertFromUnicode failed.", utf16.size(), out, log);
        }
        return true;
    }
    if (isUtf32(to)) {
        if (from == 65001) return generalStep(from, to, in, n, out, log);
        DataBuffer utf8;
        if (!generalStep(from, 65001, in, n, utf8, log)) return false;
        return generalStep(65001, to, utf8.data(), utf8.size(), out, log);
    }
    if (to == 1201) {
        const std::size_t before = out.size();
        const bool ok = generalStep(from, 1200, in, n, out, log);
        od::transcode::swapUtf16(out.data() + before, out.size() - before);
        return ok;
    }
    return generalStep(from, to, in, n, out, log);
}

// Every other pair: UTF-16/32 to and from UTF-8 directly, table pages to and
// from UTF-16, and the rest through UTF-16 (in one pass where both sides are
// built in).
bool EncodingConvert::generalStep(std::uint32_t from, std::uint32_t to, const std::uint8_t* in,
                                  std::size_t n, DataBuffer& out, LogBase& log) {
    LogContextExitor ctx(log, "convert_a");
    const bool verbose = log.verbose();
    const std::size_t bom = bomLength(from, in, n);
    in += bom;
    n -= bom;
    if (n == 0) return true;

    // UTF-32 counts as UTF-8 from here on (its decoder reads it directly,
    // without a UTF-8 copy); UTF-16BE and UTF-7 become UTF-16LE.
    DataBuffer utf16;
    std::uint32_t logical = from;
    if (isUtf32(from)) {
        if (verbose) log.LogInfo("converting from utf-32 to utf-8");
        logical = 65001;
    } else if (from == 1201) {
        if (!utf16.append(in, n)) return failed("convertToUnicodeHC failed.", 0, out, log);
        od::transcode::swapUtf16(utf16.data(), utf16.size());
    } else if (from == 65000) {
        Flags flags;
        if (!settle(od::transcode::transcode(od::transcode::Utf7Decoder{}, od::transcode::Utf16Encoder<false>{}, in,
                                             n, utf16, flags),
                    flags, n, log)) {
            return failed("convertToUnicodeHC failed.", 0, out, log);
        }
    }
    if (from == 1201 || from == 65000) {
        from = logical = 1200;
        in = utf16.data();
        n = utf16.size();
    }

    if (logical == to) return run(from, to, in, n, out, log);
    if (from == 20127 && extendsAscii(to)) return out.append(in, n);

    if (logical == 1200 && to == 65001) {
        if (verbose) log.LogInfo("converting from utf-16 to utf-8");
        return run(from, to, in, n, out, log);
    }
    if (logical == 65001 && (to == 1200 || isUtf32(to))) {
        if (verbose) log.LogInfo(to == 1200 ? "converting from utf-8 to utf-16" : "converting from utf-8 to utf-32");
        return run(from, to, in, n, out, log);
    }
    if (to == 1200) return toUtf16(from, in, n, out, log);
    if (logical == 1200) return fromUtf16(to, in, n, out, log);

    if (verbose) {
        log.LogInfo(logical == 65001 ? "Converting from utf-8 using utf-16 as a pivot table..."
                    : to == 65001    ? "Converting to utf-8 using utf-16 as a pivot table..."
                                     : "Converting by using utf-16 as a pivot table...");
    }
    if (isPlain(from) && isPlain(to)) return run(from, to, in, n, out, log);
    DataBuffer pivot;
    return toUtf16(from, in, n, pivot, log) && fromUtf16(to, pivot.data(), pivot.size(), out, log);
}

// A page to UTF-16LE through its table (convertToUnicodeHC); a page without
// one fails.
bool EncodingConvert::toUtf16(std::uint32_t from, const std::uint8_t* in, std::size_t n, DataBuffer& out,
                              LogBase& log) {
    if (isPlain(from)) return run(from, 1200, in, n, out, log);
    return failed("convertToUnicodeHC failed.", 0, out, log);
}

// UTF-16LE to a page through its table (convertFromUnicode).
bool EncodingConvert::fromUtf16(std::uint32_t to, const std::uint8_t* in, std::size_t n, DataBuffer& out,
                                LogBase& log) {
    if (isPlain(to)) return run(1200, to, in, n, out, log);
    return failed("convertFromUnicode failed.", n, out, log);
}

bool EncodingConvert::run(std::uint32_t from, std::uint32_t to, const std::uint8_t* in, std::size_t n,
                          DataBuffer& out, LogBase& log) {
    const Codec src = codecFor(from);
    Flags flags;
    const bool ok = settle(transcodeBetween(src, codecFor(to), in, n, out, flags), flags, n, log);
    if (ok && flags.badInput && src.form == Form::Utf8 && log.verbose()) {
        LogContextExitor ctx(log, "cv_utf8_to_utf16");
        log.LogError("Found invalid utf-8 when trying to convert to utf-16.");
        log.LogDataLong("m_errorAction", kErrorActionReplace);
    }
    return ok;
}

// The outcome of one pass: the error flag for lossy input or output, and a
// log line when the pass could not run (no memory).
bool EncodingConvert::settle(bool ran, const Flags& flags, std::size_t n, LogBase& log) {
    if (!ran) {
        errorFlag_ = true;
        log.LogError("Out of memory converting text.");
        log.LogDataInt64("numBytes", std::int64_t(n));
        return false;
    }
    if (flags.badInput || flags.unmappable) errorFlag_ = true;
    return true;
}

bool EncodingConvert::failed(const char* message, std::size_t utf16Bytes, const DataBuffer& out, LogBase& log) {
    errorFlag_ = true;
    log.LogError(message);
    log.LogDataInt64("szUtf16_inBytes", std::int64_t(utf16Bytes));
    log.LogDataInt64("szResult_inBytes", std::int64_t(out.size()));
    return false;
}
