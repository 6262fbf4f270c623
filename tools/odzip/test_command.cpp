// odzip test: every entry decoded and its CRC-32 checked; nothing written.
#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "entry_options.h"
#include "entry_runner.h"
#include "odzip.h"

namespace odzip {

int testCommand(const std::vector<std::string>& args) {
    EntryOptions options;
    if (const int status = parseEntryOptions("test", args, 1, options)) return status < 0 ? 0 : status;

    TwZip zip;
    if (!openArchive(zip, options, options.operands[0])) return 1;
    const int failures =
        runEntries(zip, options, "test", jobCount(options), nullptr, [](TwZipEntry& entry) { return entry.Test(); });
    return failures == 0 ? 0 : 1;
}

}  // namespace odzip
