// odzip extract: every entry of an archive written below a folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <system_error>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "entry_options.h"
#include "entry_runner.h"
#include "odzip.h"
#include "progress_bar.h"

namespace odzip {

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
        const std::vector<std::uint64_t> sizes = entrySizes(zip);
        bar = std::make_unique<ProgressBar>(std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0}),
                                            static_cast<int>(sizes.size()));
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
