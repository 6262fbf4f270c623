// _twCharset: charset names to code page numbers.
#include "text/charset.h"

#include <algorithm>

#include "base/system.h"
#include "text/ascii.h"

using od::codepage::CharsetName;

namespace {

// Byte order of a lower-case table name against a name of any case.
int compareToRow(const char* row, std::string_view name) {
    std::size_t i = 0;
    for (; row[i] && i < name.size(); ++i) {
        const auto a = static_cast<unsigned char>(row[i]);
        const auto b = static_cast<unsigned char>(od::ascii::toLower(name[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (row[i]) return 1;
    return i < name.size() ? -1 : 0;
}

}  // namespace

bool _twCharset::lookupName(std::string_view name, std::uint32_t& codePage) {
    const CharsetName* begin = od::codepage::kCharsetNames;
    const CharsetName* end = begin + od::codepage::kCharsetNameCount;
    const CharsetName* it = std::lower_bound(
        begin, end, name, [](const CharsetName& row, std::string_view key) { return compareToRow(row.name, key) < 0; });
    if (it == end || compareToRow(it->name, name) != 0) return false;
    codePage = it->codePage;
    return true;
}

const char* _twCharset::preferredName(std::uint32_t codePage) {
    const CharsetName* begin = od::codepage::kPreferredNames;
    const CharsetName* end = begin + od::codepage::kPreferredNameCount;
    const CharsetName* it = std::lower_bound(
        begin, end, codePage, [](const CharsetName& row, std::uint32_t key) { return row.codePage < key; });
    return it != end && it->codePage == codePage ? it->name : nullptr;
}

bool _twCharset::setCharsetByName(const char* name) {
    std::string_view rest = name && *name ? std::string_view(name) : std::string_view("ansi");
    static constexpr struct {
        std::string_view prefix;
        int bom;
    } kPrefixes[] = {{"no-bom-", kBomNone}, {"no-bom:", kBomNone}, {"bom-", kBomWrite}, {"bom:", kBomWrite}};
    bom_ = kBomUnspecified;
    for (const auto& p : kPrefixes) {
        if (od::ascii::startsWithIgnoreCase(rest, p.prefix)) {
            bom_ = p.bom;
            rest.remove_prefix(p.prefix.size());
            break;
        }
    }
    name_.assign(rest.data(), rest.size());
    codePage_ = 0;
    if (od::ascii::equalsIgnoreCase(rest, "default") || od::ascii::equalsIgnoreCase(rest, "x-user-defined")) {
        return true;
    }
    if (od::ascii::equalsIgnoreCase(rest, "ansi")) {
        codePage_ = od::sys::ansiCodePage();
        return true;
    }
    if (od::ascii::equalsIgnoreCase(rest, "oem")) {
        codePage_ = od::sys::oemCodePage();
        return true;
    }
    return lookupName(rest, codePage_);
}

void _twCharset::setByCodePage(std::uint32_t codePage) {
    codePage_ = codePage;
    const char* name = preferredName(codePage);
    name_.assign(name ? name : "");
}
