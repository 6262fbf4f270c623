// Options shared by the commands that decode entries (extract, test).
#pragma once

#include <string>
#include <vector>

class TwZip;

namespace odzip {

struct EntryOptions {
    bool hasPassword = false;
    std::string password;
    bool hasCodePage = false;
    int codePage = 0;
    bool verboseLog = false;
    bool fromExe = false;  // the archive is the package an installer carries
    std::vector<std::string> operands;
};

// Parses [--password PW] [--oem-code-page N] [--verbose-log] [--exe] and the
// operands. 0 when parsed, -1 after --help, else the exit status of a usage
// error (the message is printed, prefixed with "odzip COMMAND: ").
int parseEntryOptions(const char* command, const std::vector<std::string>& args, std::size_t operandCount,
                      EntryOptions& options);

// Opens the archive with the options applied; on failure prints the
// archive's last-error text.
bool openArchive(TwZip& zip, const EntryOptions& options, const std::string& path);

}  // namespace odzip
