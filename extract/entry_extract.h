// Extraction of one archive entry: written as a file or folder below a
// target folder (entry_extract.cpp), or decoded by its compression method
// into an output sink with its CRC-32 checked (entry_decode.cpp).
#pragma once

#include <set>
#include <string>

class LogBase;
class ProgressMonitor;
class XString;
class ZipEntryMapped;
class _twOutput;

namespace od {

// Writes the entry below baseFolder (only its file name when discardPaths is
// set): folders, the output file, the decoded data, time and attributes. A
// folder that cannot be made is logged once per folder when failedDirs is
// given; fileCount counts the files written.
bool inflateMappedEntry(ZipEntryMapped& entry, const XString& baseFolder, bool discardPaths, bool clearReadOnly,
                        std::set<std::string>* failedDirs, int& fileCount, ProgressMonitor* progress, LogBase& log,
                        bool verbose);

// Decodes the entry's data into out; false (logged) when the data cannot be
// read, deciphered or decoded, or its CRC-32 differs from the entry's.
bool mappedInflateToOutput(ZipEntryMapped& entry, _twOutput& out, ProgressMonitor* progress, LogBase& log,
                           bool verbose);

}  // namespace od
