// odzip test: every entry decoded and its CRC-32 checked; nothing written.
#include <cstdio>
#include <memory>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "entry_options.h"
#include "odzip.h"

namespace odzip {

int testCommand(const std::vector<std::string>& args) {
    EntryOptions options;
    if (const int status = parseEntryOptions("test", args, 1, options)) return status < 0 ? 0 : status;

    TwZip zip;
    if (!openArchive(zip, options, options.operands[0])) return 1;

    int failures = 0;
    TwString name;
    name.SetUtf8(true);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        if (!entry->Test()) {
            ++failures;
            name.Clear();
            entry->GetEntryFileName(name);
            std::fprintf(stderr, "odzip test: failed: %s\n", name.GetStringUtf8());
            std::fputs(entry->GetLastErrorText(), stderr);
        } else if (options.verboseLog) {
            std::fputs(entry->GetLastErrorText(), stderr);
        }
        entry.reset(entry->GetNextEntry());
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace odzip
