// Path text rules of the file routines and of extraction: separators,
// blanks, the root prefix of an entry name, the characters and device names
// Windows cannot hold, and the composition of an entry's output path under a
// target folder. Pure string work, the same on every platform, so that an
// archive extracts to the same relative names everywhere.
#pragma once

#include <string>
#include <string_view>

class LogBase;

namespace od {

// '/' to '\' in place.
void toBackslashes(std::string& path);
// Drops leading and trailing spaces, tabs, CRs and LFs.
void trimBlanks(std::string& text);

// Drops what makes a name absolute: "\\?\UNC\" and "\\" with server and
// share, "\\?\" and "\\.\", a drive ("X:" alone or before '\'), leading '\'. The
// result uses '\' as separator.
std::string stripRootPrefix(std::string_view path);

// The base folder (trimmed, '\' separators) joined with a relative name.
std::string combinePath(std::string_view baseFolder, std::string_view name);

// Repairs the characters Windows cannot hold in a path: ':' (except the one
// of a drive letter near the start), | * < > " and '?' (except in "\\?")
// and the other control characters become '_', CR and LF go. With
// deviceNames, a file name that Windows takes for a device ("con", "con.txt",
// "LPT1.log", "CONIN$") gets a '_' in front. The log, when given, receives
// one line per kind of repair.
void cleanWindowsPath(std::string& path, bool deviceNames, LogBase* log);

// True when a segment would address the parent folder: "..", and names made
// only of dots and spaces with at least two dots (Windows trims trailing dots
// and spaces, so ".. " and "..." resolve like "..").
bool isParentSegment(std::string_view segment);

// The output path of an entry: its name (UTF-8, '/' separators) made
// relative, repaired like cleanWindowsPath with every ':' replaced, each
// segment without trailing dots and spaces and with the device-name rule
// ("." and empty segments dropped), and joined to the base folder; with
// discardPaths only the name's last segment is kept. A name that would leave
// the base folder (a ".." segment) is refused: false, with "Refusing entry
// name that leaves the target folder." and the name logged. Separators in
// the result are '\'.
bool buildOutputPath(std::string_view entryName, bool discardPaths, std::string_view baseFolder,
                     std::string& outPath, LogBase& log);

}  // namespace od
