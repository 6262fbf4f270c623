// _twCharset: a code page chosen by charset name ("utf-8", "windows-1252",
// "ibm437"...), with the name it was set from and a byte-order-mark wish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/string_buffer.h"

class _twCharset {
public:
    enum BomPreference : int { kBomUnspecified = 0, kBomWrite = 1, kBomNone = 2 };

    // An empty or null name means "ansi". A prefix "bom-"/"bom:" asks for a
    // byte-order mark and "no-bom-"/"no-bom:" for none; the rest is the
    // name. "default" and "x-user-defined" give code page 0, "ansi" and "oem"
    // the process pages; other names come from the table. An unknown name
    // gives code page 0 and false. Names are compared without regard to case.
    bool setCharsetByName(const char* name);
    void setByCodePage(std::uint32_t codePage);

    std::uint32_t getCodePage() const { return codePage_; }
    const StringBuffer& getName() const { return name_; }
    int getBomPreference() const { return bom_; }

    // The table behind setCharsetByName: the code page of a charset name.
    static bool lookupName(std::string_view name, std::uint32_t& codePage);
    // The preferred name of a code page (the first one the table lists for
    // it), or null.
    static const char* preferredName(std::uint32_t codePage);

private:
    std::uint32_t codePage_ = 0;
    StringBuffer name_;
    int bom_ = kBomUnspecified;
};

namespace od::codepage {

struct CharsetName {
    const char* name;  // lower case
    std::uint32_t codePage;
};

// All known names, sorted by name (byte order), and the preferred name of
// each code page in the order of the code pages.
extern const CharsetName kCharsetNames[];
extern const std::size_t kCharsetNameCount;
extern const CharsetName kPreferredNames[];
extern const std::size_t kPreferredNameCount;

}  // namespace od::codepage
