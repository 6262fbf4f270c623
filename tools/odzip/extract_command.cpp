// odzip extract: every entry of an archive written below a folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "base/progress_event.h"
#include "entry_options.h"
#include "odzip.h"

namespace odzip {
namespace {

// A one-line bar on standard error over the bytes of the whole archive; the
// entry being decoded reports its own percentage.
class ProgressBar : public TwProgressCallback {
public:
    ProgressBar(std::uint64_t totalBytes, int entries) : total_(totalBytes ? totalBytes : 1), entries_(entries) {}

    void startEntry(int index, std::uint64_t size) {
        index_ = index;
        entrySize_ = size;
        draw(0);
    }
    void endEntry() {
        done_ += entrySize_;
        entrySize_ = 0;
    }
    void finish() {
        draw(0);
        std::fputc('\n', stderr);
    }
    void PercentDone(int pct, bool& abort) override {
        abort = false;
        draw(pct);
    }

private:
    void draw(int entryPercent) {
        const std::uint64_t bytes = done_ + entrySize_ * static_cast<std::uint64_t>(entryPercent) / 100;
        const int percent = static_cast<int>(bytes * 100 / total_);
        if (percent == shown_ && index_ == shownIndex_) return;
        shown_ = percent;
        shownIndex_ = index_;
        constexpr int kWidth = 40;
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < percent * kWidth / 100 ? '#' : ' ';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%  %d/%d", bar, percent, index_, entries_);
        std::fflush(stderr);
    }

    std::uint64_t total_;
    int entries_;
    std::uint64_t done_ = 0;
    std::uint64_t entrySize_ = 0;
    int index_ = 0;
    int shown_ = -1;
    int shownIndex_ = -1;
};

std::uint64_t totalSize(TwZip& zip, int& entries) {
    std::uint64_t total = 0;
    entries = 0;
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        total += entry->GetUncompressedSize();
        ++entries;
        entry.reset(entry->GetNextEntry());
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

    int failures = 0;
    int index = 0;
    TwString name;
    name.SetUtf8(true);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        ++index;
        if (bar) {
            bar->startEntry(index, entry->GetUncompressedSize());
            entry->SetEventCallbackObject(bar.get());
        }
        if (!entry->Extract(dest.c_str())) {
            ++failures;
            name.Clear();
            entry->GetEntryFileName(name);
            if (bar) std::fputc('\n', stderr);
            std::fprintf(stderr, "odzip extract: failed: %s\n", name.GetStringUtf8());
            std::fputs(entry->GetLastErrorText(), stderr);
        } else if (options.verboseLog) {
            std::fputs(entry->GetLastErrorText(), stderr);
        }
        if (bar) bar->endEntry();
        entry.reset(entry->GetNextEntry());
    }
    if (bar) bar->finish();
    return failures == 0 ? 0 : 1;
}

}  // namespace odzip
