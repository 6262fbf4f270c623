// Path text rules: root prefixes, Windows character repairs, device names
// and the output path of an entry.
#include "extract/file_path.h"

#include <algorithm>
#include <array>

#include "base/log_base.h"

namespace od {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (asciiLower(text[i]) != prefix[i]) return false;
    }
    return true;
}

void eraseLeadingBackslashes(std::string& p) {
    const std::size_t n = p.find_first_not_of('\\');
    p.erase(0, n == std::string::npos ? p.size() : n);
}

// A name Windows takes for a device wherever it appears in a path: CON,
// PRN, AUX, NUL, COM1-9, LPT1-9 (also with the superscript digits ¹²³),
// CONIN$, CONOUT$ and CLOCK$, in any case, alone or before an extension,
// with or without spaces before the dot ("con", "LPT1.log", "nul .txt").
bool isDeviceName(std::string_view fileName) {
    std::string_view stem = fileName.substr(0, fileName.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 7> kFixed = {"con", "prn", "aux", "nul", "conin$", "conout$",
                                                               "clock$"};
    for (std::string_view device : kFixed) {
        if (stem.size() == device.size() && startsWithNoCase(stem, device)) return true;
    }
    if (stem.size() < 4 || !(startsWithNoCase(stem, "com") || startsWithNoCase(stem, "lpt"))) return false;
    const std::string_view digit = stem.substr(3);
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    // UTF-8 of U+00B9, U+00B2, U+00B3.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::size_t replaceAll(std::string& text, char from, char to) {
    std::size_t n = 0;
    for (char& c : text) {
        if (c == from) {
            c = to;
            ++n;
        }
    }
    return n;
}

// The colon rule. keepDriveColon: the first ':' stays when it lies at index
// 1..7 (a drive letter, also behind "\\?\"); otherwise every ':' goes.
void repairColons(std::string& path, bool keepDriveColon, LogBase* log) {
    const std::size_t first = path.find(':');
    if (first == std::string::npos) return;
    if (keepDriveColon && first == 0) return;
    const std::string before = log ? path : std::string();
    const bool keepFirst = keepDriveColon && first <= 7;
    for (std::size_t i = first; i < path.size(); ++i) {
        if (path[i] == ':' && !(keepFirst && i == first)) path[i] = '_';
    }
    if (log && before != path) {
        log->LogError("The : character is not allowed in Windows filenames.");
        log->LogDataStr("filename", before);
        log->LogDataStr("modifiedFilename", path);
    }
}

// The characters Windows cannot hold in a path, each kind with its line.
void repairForbidden(std::string& path, bool keepDriveColon, LogBase* log) {
    repairColons(path, keepDriveColon, log);

    struct Rule {
        char c;
        const char* message;
    };
    static constexpr std::array<Rule, 5> kRules = {{
        {'|', "The | character is not allowed in Windows filenames."},
        {'*', "The asterisk character is not allowed in Windows filenames."},
        {'<', "The open-angle-bracket character is not allowed in Windows filenames."},
        {'>', "The close-angle-bracket character is not allowed in Windows filenames."},
        {'"', "The double-quote character is not allowed in Windows filenames."},
    }};
    for (const Rule& rule : kRules) {
        if (replaceAll(path, rule.c, '_') > 0 && log) log->LogError(rule.message);
    }

    // '?' stays only as part of "\\?" (the extended-length prefix).
    bool questionFixed = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '?') continue;
        if (i >= 2 && path[i - 1] == '\\' && path[i - 2] == '\\') continue;
        path[i] = '_';
        questionFixed = true;
    }
    if (questionFixed && log) log->LogError("The ? character is not allowed in Windows filenames.");

    path.erase(std::remove_if(path.begin(), path.end(), [](char c) { return c == '\r' || c == '\n'; }),
               path.end());
    bool controlFixed = false;
    for (char& c : path) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '_';
            controlFixed = true;
        }
    }
    if (controlFixed && log) log->LogError("Control characters are not allowed in Windows filenames.");
}

// True when path holds a character that repairForbidden changes.
bool hasRepairableCharacter(const std::string& path) {
    return std::any_of(path.begin(), path.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '|' || c == '*' || c == '<' || c == '>' ||
               c == '"' || c == '?';
    });
}

void repairCharacters(std::string& path, bool keepDriveColon, bool deviceNames, LogBase* log) {
    // Most paths need no repair: one look at each character.
    if (hasRepairableCharacter(path)) repairForbidden(path, keepDriveColon, log);
    if (deviceNames) {
        const std::size_t slash = path.find_last_of("\\/");
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        if (isDeviceName(std::string_view(path).substr(nameStart))) path.insert(nameStart, 1, '_');
    }
}

// The segments of an entry's relative path as Windows would name them: with
// trailing dots and spaces dropped (Windows drops them from any name it is
// given), "." and empty segments left out, and a device name behind a '_'.
// The entry's part of the path never meets the system's full-path call,
// which would turn "COM1" into the device itself; this is what that call
// would otherwise have tidied.
std::string tidySegments(const std::string& relative) {
    std::string out;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('\\', start);
        if (end == std::string::npos) end = relative.size();
        std::string segment = relative.substr(start, end - start);
        start = end + 1;
        // A segment of dots and spaces only is left whole, for the parent
        // check of the caller to see.
        if (!isParentSegment(segment)) {
            while (!segment.empty() && (segment.back() == '.' || segment.back() == ' ')) segment.pop_back();
        }
        if (segment.empty()) continue;
        if (isDeviceName(segment)) segment.insert(0, 1, '_');
        if (!out.empty()) out.push_back('\\');
        out += segment;
    }
    return out;
}

}  // namespace

void toBackslashes(std::string& path) { replaceAll(path, '/', '\\'); }

void trimBlanks(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && isBlank(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
}

std::string stripRootPrefix(std::string_view path) {
    std::string p(path);
    toBackslashes(p);
    if (startsWith(p, "\\\\?\\UNC\\")) {
        p.erase(0, 8);
        p.insert(0, "\\\\");
    } else if (startsWith(p, "\\\\?\\") || startsWith(p, "\\\\.\\")) {
        p.erase(0, 4);
    }

    if (startsWith(p, "\\\\")) {
        // \\server\share\rest: everything up to the share's end goes.
        const std::size_t serverEnd = p.find('\\', 2);
        const std::size_t shareEnd = serverEnd == std::string::npos ? std::string::npos : p.find('\\', serverEnd + 1);
        if (shareEnd == std::string::npos) return std::string();
        p.erase(0, shareEnd + 1);
        eraseLeadingBackslashes(p);
    } else if (p.size() >= 2 && p[1] == ':' && (p.size() == 2 || p[2] == '\\')) {
        // Only "X:" and "X:\..." are taken for a drive; in "a:b.txt" the
        // colon is part of the name and is repaired later.
        p.erase(0, 2);
        eraseLeadingBackslashes(p);
    } else {
        eraseLeadingBackslashes(p);
    }
    return p;
}

std::string combinePath(std::string_view baseFolder, std::string_view name) {
    std::string result(baseFolder);
    trimBlanks(result);
    toBackslashes(result);
    if (result.empty()) {
        if (name == "." || name == "..") return std::string();
        std::string only(name);
        toBackslashes(only);
        return only;
    }
    if (name == ".") return result;
    if (result.back() != '\\') result.push_back('\\');
    result += stripRootPrefix(name);
    return result;
}

void cleanWindowsPath(std::string& path, bool deviceNames, LogBase* log) {
    repairCharacters(path, /*keepDriveColon=*/true, deviceNames, log);
}

bool isParentSegment(std::string_view segment) {
    if (segment.empty()) return false;
    std::size_t dots = 0;
    for (char c : segment) {
        if (c == '.') {
            ++dots;
        } else if (c != ' ') {
            return false;
        }
    }
    return dots >= 2;
}

bool buildOutputPath(std::string_view entryName, bool discardPaths, std::string_view baseFolder,
                     std::string& outPath, LogBase& log) {
    outPath.clear();
    std::string name(entryName);
    toBackslashes(name);
    // Line breaks go first: removed later they could join a name into "..".
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }),
               name.end());
    if (discardPaths) {
        const std::size_t slash = name.rfind('\\');
        if (slash != std::string::npos) name.erase(0, slash + 1);
    }

    std::string relative = stripRootPrefix(name);
    // Within the entry's own part of the path no colon is a drive letter;
    // kept, it would name an alternate data stream on Windows.
    repairCharacters(relative, /*keepDriveColon=*/false, /*deviceNames=*/false, nullptr);
    relative = tidySegments(relative);

    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('\\', start);
        if (end == std::string::npos) end = relative.size();
        if (isParentSegment(std::string_view(relative).substr(start, end - start))) {
            log.LogError("Refusing entry name that leaves the target folder.");
            log.LogDataStr("entryName", std::string(entryName));
            return false;
        }
        start = end + 1;
    }
    outPath = combinePath(baseFolder, relative.empty() ? std::string(".") : relative);
    return true;
}

}  // namespace od
