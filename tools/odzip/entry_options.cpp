// Option parsing and archive opening shared by extract and test, and the
// code page option of every command.
#include "entry_options.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "archive/tw_zip.h"
#include "odzip.h"
#include "text/encoding_convert.h"

namespace odzip {

bool parseCodePage(const std::string& text, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 0 || n > 65535) return false;
    if (!EncodingConvert::isSupported(static_cast<std::uint32_t>(n))) return false;
    value = static_cast<int>(n);
    return true;
}

int parseEntryOptions(const char* command, const std::vector<std::string>& args, std::size_t operandCount,
                      EntryOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            printUsage(stdout);
            return -1;
        } else if (a == "--password") {
            if (!hasValue) {
                std::fprintf(stderr, "odzip %s: --password needs a value\n", command);
                return 2;
            }
            options.hasPassword = true;
            options.password = args[++i];
        } else if (a == "--oem-code-page") {
            if (!hasValue || !parseCodePage(args[i + 1], options.codePage)) {
                std::fprintf(stderr, "odzip %s: --oem-code-page needs a supported code page number\n", command);
                return 2;
            }
            options.hasCodePage = true;
            ++i;
        } else if (a == "--exe") {
            options.fromExe = true;
        } else if (a == "--verbose-log") {
            options.verboseLog = true;
        } else if (a == "-j" || a == "--jobs") {
            char* end = nullptr;
            const long n = hasValue ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
            if (!hasValue || args[i + 1].empty() || *end != '\0' || n < 1 || n > 256) {
                std::fprintf(stderr, "odzip %s: %s needs a number of jobs from 1 to 256\n", command, a.c_str());
                return 2;
            }
            options.jobs = static_cast<unsigned>(n);
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "odzip %s: unknown option '%s'\n", command, a.c_str());
            return 2;
        } else {
            options.operands.push_back(a);
        }
    }
    if (options.operands.size() != operandCount) {
        std::fprintf(stderr, "odzip %s: expected %zu operand%s (see odzip --help)\n", command, operandCount,
                     operandCount == 1 ? "" : "s");
        return 2;
    }
    return 0;
}

bool openArchive(TwZip& zip, const EntryOptions& options, const std::string& path, bool reportFailure) {
    zip.SetUtf8(true);
    if (options.verboseLog) zip.SetVerboseLogging(true);
    applyNameCodePage(zip, options.hasCodePage, options.codePage, options.fromExe);
    if (options.hasPassword) zip.SetPassword(options.password.c_str());
    if (openArchiveSource(zip, path, options.fromExe)) return true;
    if (reportFailure) std::fputs(zip.GetLastErrorText(), stderr);
    return false;
}

unsigned jobCount(const EntryOptions& options) {
    if (options.jobs != 0) return options.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

}  // namespace odzip
