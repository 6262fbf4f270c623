#include "entry_runner.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "base/log_base.h"
#include "extract/file_path.h"
#include "progress_bar.h"

namespace odzip {
namespace {

struct EntryReport {
    bool ok = true;
    std::uint64_t size = 0;
    std::string name;  // failures only
    std::string log;   // failures, and every entry with --verbose-log
};

EntryReport runOne(TwZipEntry& entry, const EntryWork& work, bool verbose) {
    EntryReport report;
    report.size = entry.GetUncompressedSize();
    report.ok = work(entry);
    if (!report.ok) {
        TwString name;
        name.SetUtf8(true);
        entry.GetEntryFileName(name);
        report.name = name.GetStringUtf8();
    }
    if (!report.ok || verbose) report.log = entry.GetLastErrorText();
    return report;
}

void print(const char* command, const EntryReport& report, bool verbose, ProgressBar* bar) {
    if (!report.ok) {
        if (bar) std::fputc('\n', stderr);
        std::fprintf(stderr, "odzip %s: failed: %s\n", command, report.name.c_str());
        std::fputs(report.log.c_str(), stderr);
    } else if (verbose) {
        std::fputs(report.log.c_str(), stderr);
    }
}

int runInOrder(TwZip& zip, const EntryOptions& options, const char* command, ProgressBar* bar,
               const EntryWork& work) {
    int failures = 0;
    int index = 0;
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        ++index;
        if (bar) {
            bar->startEntry(index, entry->GetUncompressedSize());
            entry->SetEventCallbackObject(bar);
        }
        const EntryReport report = runOne(*entry, work, options.verboseLog);
        if (!report.ok) ++failures;
        print(command, report, options.verboseLog, bar);
        if (bar) bar->endEntry();
        entry.reset(entry->GetNextEntry());
    }
    return failures;
}

// The entries handed out to the workers in runs of neighbours, and their
// reports waiting to be printed in order. Neighbours usually share a folder:
// one worker then makes that folder's files while another works elsewhere,
// instead of both waiting on the same folder. A run ends after kRunEntries
// entries or kRunBytes of output, so large entries still spread.
class Dispatch {
public:
    static constexpr std::size_t kRunEntries = 32;
    static constexpr std::uint64_t kRunBytes = 1 << 20;

    explicit Dispatch(std::vector<std::uint64_t> sizes)
        : sizes_(std::move(sizes)), reports_(sizes_.size()), count_(static_cast<int>(sizes_.size())) {}

    int count() const { return count_; }
    // The next run [begin, end) nobody has taken; empty when all are taken.
    void take(int& begin, int& end) {
        std::lock_guard<std::mutex> lock(mutex_);
        begin = next_;
        std::uint64_t bytes = 0;
        while (next_ < count_ && static_cast<std::size_t>(next_ - begin) < kRunEntries) {
            const std::uint64_t size = sizes_[static_cast<std::size_t>(next_)];
            if (next_ != begin && (bytes > kRunBytes || size > kRunBytes - bytes)) break;
            bytes += std::min(size, kRunBytes + 1);
            ++next_;
        }
        end = next_;
    }

    // The reports of a run, from index begin on, handed over at once: the
    // printer wakes once a run, not once an entry.
    void finish(int begin, std::vector<EntryReport>& reports) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (std::size_t i = 0; i < reports.size(); ++i) {
                reports_[static_cast<std::size_t>(begin) + i] = std::move(reports[i]);
            }
        }
        reports.clear();
        ready_.notify_one();
    }
    EntryReport waitFor(int index) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto& slot = reports_[static_cast<std::size_t>(index)];
        ready_.wait(lock, [&] { return slot.has_value(); });
        EntryReport report = std::move(*slot);
        slot.reset();
        return report;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::uint64_t> sizes_;
    std::vector<std::optional<EntryReport>> reports_;
    int next_ = 0;
    int count_;
};

// Takes runs of entries until none are left and runs work on each, walking
// its own archive object forward to them. Every index taken gets a report,
// so the printer never waits for an entry nobody runs.
void workOn(TwZip& zip, Dispatch& dispatch, const EntryWork& work, bool verbose) {
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    int at = 0;
    int begin = 0;
    int end = 0;
    std::vector<EntryReport> reports;
    for (dispatch.take(begin, end); begin < end; dispatch.take(begin, end)) {
        for (int index = begin; index < end; ++index) {
            while (entry && at < index) {
                if (!entry->MoveToNextEntry()) entry.reset();
                ++at;
            }
            EntryReport report;
            if (entry) {
                report = runOne(*entry, work, verbose);
            } else {
                report.ok = false;
                report.name = std::to_string(index + 1);
                report.name.insert(report.name.begin(), '#');
                report.log = "The archive changed while it was read: the entry is missing.\n";
            }
            reports.push_back(std::move(report));
        }
        dispatch.finish(begin, reports);
    }
}

int runInParallel(TwZip& zip, const EntryOptions& options, const char* command, unsigned jobs, ProgressBar* bar,
                  const EntryWork& work) {
    Dispatch dispatch(entrySizes(zip));
    std::vector<std::thread> workers;
    // The first worker uses the archive object already open, so the work
    // goes on even if no other object opens.
    workers.emplace_back([&] { workOn(zip, dispatch, work, options.verboseLog); });
    for (unsigned i = 1; i < jobs; ++i) {
        workers.emplace_back([&] {
            TwZip own;
            if (openArchive(own, options, options.operands[0], false)) workOn(own, dispatch, work, options.verboseLog);
        });
    }

    int failures = 0;
    for (int index = 0; index < dispatch.count(); ++index) {
        const EntryReport report = dispatch.waitFor(index);
        if (bar) bar->startEntry(index + 1, report.size);
        if (!report.ok) ++failures;
        print(command, report, options.verboseLog, bar);
        if (bar) bar->endEntry();
    }
    for (std::thread& worker : workers) worker.join();
    return failures;
}

// The key a path is compared by: ASCII folded to lower case, every byte of
// a character outside ASCII one wildcard byte.
std::string comparisonKey(const std::string& path) {
    std::string key;
    key.reserve(path.size());
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            if ((u & 0xC0) != 0x80) key.push_back('\x7F');  // a lead byte stands for the whole character
        } else {
            key.push_back(static_cast<char>(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u));
        }
    }
    return key;
}

}  // namespace

std::vector<std::uint64_t> entrySizes(TwZip& zip) {
    std::vector<std::uint64_t> sizes;
    const std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    if (!entry) return sizes;
    do {
        sizes.push_back(entry->GetUncompressedSize());
    } while (entry->MoveToNextEntry());
    return sizes;
}

int runEntries(TwZip& zip, const EntryOptions& options, const char* command, unsigned jobs, ProgressBar* bar,
               const EntryWork& work) {
    if (jobs <= 1) return runInOrder(zip, options, command, bar, work);
    return runInParallel(zip, options, command, jobs, bar, work);
}

bool outputPathsIndependent(TwZip& zip) {
    std::vector<std::string> files;
    std::unordered_set<std::string> folders;
    TwString name;
    name.SetUtf8(true);
    LogNull quiet;
    const std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    for (bool more = entry != nullptr; more; more = entry->MoveToNextEntry()) {
        name.Clear();
        entry->GetEntryFileName(name);
        std::string path;
        // A refused name fails on its own without writing anything.
        if (!od::buildOutputPath(name.GetStringUtf8(), false, "", path, quiet)) continue;
        std::string key = comparisonKey(path);
        for (std::size_t slash = key.find('\\'); slash != std::string::npos; slash = key.find('\\', slash + 1)) {
            if (slash > 0) folders.insert(key.substr(0, slash));
        }
        if (entry->IsDirectory()) {
            while (!key.empty() && key.back() == '\\') key.pop_back();
            folders.insert(std::move(key));
        } else {
            files.push_back(std::move(key));
        }
    }
    std::sort(files.begin(), files.end());
    if (std::adjacent_find(files.begin(), files.end()) != files.end()) return false;
    return std::none_of(files.begin(), files.end(), [&](const std::string& f) { return folders.count(f) != 0; });
}

}  // namespace odzip
