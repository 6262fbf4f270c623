// odzip extract: every entry of an archive written below a folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "entry_options.h"
#include "entry_runner.h"
#include "odzip.h"
#include "progress_bar.h"

namespace odzip {
namespace {

std::uint64_t totalSize(TwZip& zip, int& entries) {
    std::uint64_t total = 0;
    entries = 0;
    const std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    for (bool more = entry != nullptr; more; more = entry->MoveToNextEntry()) {
        total += entry->GetUncompressedSize();
        ++entries;
    }
    return total;
}

}  // namespace

int extractCommand(const std::vector<std::string>& args) {
    EntryOptions options;
    if (const int status = parseEntryOptions("extract", args, 2, options)) return status < 0 ? 0 : status;
    const std::string& archive = options.operands[0];
    const std::string& dest = options.operands[1];

    TwZip zip;
    if (!openArchive(zip, options, archive)) return 1;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(dest), ec);
    if (ec) {
        std::fprintf(stderr, "odzip extract: cannot create '%s': %s\n", dest.c_str(), ec.message().c_str());
        return 1;
    }

    std::unique_ptr<ProgressBar> bar;
    if (isatty(fileno(stderr))) {
        int entries = 0;
        const std::uint64_t total = totalSize(zip, entries);
        bar = std::make_unique<ProgressBar>(total, entries);
    }

    // Entries that write the same path, or a file where another needs a
    // folder, are extracted in the archive's order, so the last one wins as
    // it always has.
    const unsigned jobs = jobCount(options) > 1 && outputPathsIndependent(zip) ? jobCount(options) : 1;
    const int failures = runEntries(zip, options, "extract", jobs, bar.get(),
                                    [&dest](TwZipEntry& entry) { return entry.Extract(dest.c_str()); });
    if (bar) bar->finish();
    return failures == 0 ? 0 : 1;
}

}  // namespace odzip
