// odzip list: the entries of an archive, one per line.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "odzip.h"

namespace odzip {
namespace {

struct ListOptions {
    bool longFormat = false;
    bool verboseLog = false;
    bool fromExe = false;  // the archive is the package an installer carries
    bool hasCodePage = false;
    int codePage = 0;
    std::string archive;
};

// 0 when parsed; otherwise the exit status to return.
int parseOptions(const std::vector<std::string>& args, ListOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            printUsage(stdout);
            return -1;
        } else if (a == "--long") {
            options.longFormat = true;
        } else if (a == "--exe") {
            options.fromExe = true;
        } else if (a == "--verbose-log") {
            options.verboseLog = true;
        } else if (a == "--oem-code-page") {
            if (i + 1 >= args.size() || !parseCodePage(args[i + 1], options.codePage)) {
                std::fputs("odzip list: --oem-code-page needs a supported code page number\n", stderr);
                return 2;
            }
            options.hasCodePage = true;
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "odzip list: unknown option '%s'\n", a.c_str());
            return 2;
        } else if (options.archive.empty()) {
            options.archive = a;
        } else {
            std::fputs("odzip list: only one archive can be listed\n", stderr);
            return 2;
        }
    }
    if (options.archive.empty()) {
        std::fputs("odzip list: no archive given (see odzip --help)\n", stderr);
        return 2;
    }
    return 0;
}

void printEntry(TwZipEntry& entry, TwString& name, bool longFormat) {
    name.Clear();
    entry.GetEntryFileName(name);
    std::fputs(name.GetStringUtf8(), stdout);
    if (longFormat) {
        std::printf("\t%" PRIu64 "\t%" PRIu64 "\t%d\t%08" PRIX32 "\t%s", entry.GetUncompressedSize(),
                    entry.GetCompressedSize(), entry.GetCompressionMethod(), entry.GetCrc32(),
                    entry.GetEncrypted() ? "encrypted" : "-");
    }
    std::fputc('\n', stdout);
}

}  // namespace

int listCommand(const std::vector<std::string>& args) {
    ListOptions options;
    if (const int status = parseOptions(args, options)) return status < 0 ? 0 : status;

    TwZip zip;
    zip.SetUtf8(true);
    if (options.verboseLog) zip.SetVerboseLogging(true);
    applyNameCodePage(zip, options.hasCodePage, options.codePage, options.fromExe);
    const bool opened = openArchiveSource(zip, options.archive, options.fromExe);
    if (!opened || options.verboseLog) std::fputs(zip.GetLastErrorText(), stderr);
    if (!opened) return 1;

    TwString name;
    name.SetUtf8(true);
    const std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    if (entry) {
        do {
            printEntry(*entry, name, options.longFormat);
        } while (entry->MoveToNextEntry());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace odzip
