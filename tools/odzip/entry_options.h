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
    unsigned jobs = 0;     // entries decoded at the same time; 0: one per core
    std::vector<std::string> operands;
};

// Parses [--password PW] [--oem-code-page N] [--verbose-log] [--exe] [-j N] and the
// operands. 0 when parsed, -1 after --help, else the exit status of a usage
// error (the message is printed, prefixed with "odzip COMMAND: ").
int parseEntryOptions(const char* command, const std::vector<std::string>& args, std::size_t operandCount,
                      EntryOptions& options);

// Opens the archive with the options applied; on failure prints the
// archive's last-error text when asked to.
bool openArchive(TwZip& zip, const EntryOptions& options, const std::string& path, bool reportFailure = true);

// The number of jobs asked for, or with none asked for the number of cores.
unsigned jobCount(const EntryOptions& options);

}  // namespace odzip
