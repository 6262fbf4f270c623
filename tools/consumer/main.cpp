// Lists an archive and extracts it below a folder through the installed
// component's public objects; prints one line per entry and exits 0 only
// when every entry was extracted.
#include <cstdio>
#include <memory>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: odzip_consumer ARCHIVE FOLDER\n");
        return 2;
    }
    TwZip zip;
    zip.SetUtf8(true);
    if (!zip.OpenZip(argv[1])) {
        std::fprintf(stderr, "%s\n", zip.GetLastErrorText());
        return 1;
    }
    int failed = 0;
    TwString name;
    name.SetUtf8(true);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    for (; entry; entry.reset(entry->GetNextEntry())) {
        name.Clear();
        entry->GetEntryFileName(name);
        const bool ok = entry->Extract(argv[2]);
        std::printf("%s %s\n", ok ? "ok" : "FAILED", name.GetStringUtf8());
        if (!ok) ++failed;
    }
    std::printf("%d entries, %d failed\n", zip.GetEntryCount(), failed);
    return failed == 0 ? 0 : 1;
}
