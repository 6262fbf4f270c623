// The overlap check of the entries' data ranges.
#include "zip/entry_overlap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/log_base.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace od {
namespace {

struct Span {
    std::uint64_t start;
    std::uint64_t end;        // one past the last byte
    ZipEntryMapped* entry;    // null for the central directory
};

}  // namespace

void checkEntryOverlaps(ZipSystem& zip, LogBase& log) {
    if (zip.overlapsChecked()) return;
    zip.setOverlapsChecked();

    std::vector<Span> spans;
    const std::uint32_t count = zip.entryCount();
    spans.reserve(count + 1);
    LogNull quiet;  // entries that cannot be read fail on their own when decoded
    for (std::uint32_t i = 0; i < count; ++i) {
        ZipEntryMapped* entry = asMappedEntry(zip.getEntryAt(i));
        if (!entry || !entry->ensureLocalLoaded(quiet)) continue;
        const ZipEntryInfo& info = *entry->info();
        if (info.compressedSize64 == 0) continue;
        const std::uint64_t end = info.compressedSize64 > UINT64_MAX - info.fileDataPos
                                      ? UINT64_MAX
                                      : info.fileDataPos + info.compressedSize64;
        spans.push_back({info.lfhOffset, end, entry});
    }
    if (zip.centralDirEnd() > zip.centralDirStart()) {
        spans.push_back({zip.centralDirStart(), zip.centralDirEnd(), nullptr});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    // One sweep in start order: a span that starts before the furthest end
    // seen so far overlaps the span that reaches there, and so on.
    std::uint32_t marked = 0;
    auto mark = [&marked](ZipEntryMapped* entry) {
        if (!entry || entry->dataOverlaps()) return;
        entry->setDataOverlaps();
        ++marked;
    };
    const Span* furthest = nullptr;
    for (const Span& span : spans) {
        if (furthest && span.start < furthest->end) {
            mark(span.entry);
            mark(furthest->entry);
        }
        if (!furthest || span.end > furthest->end) furthest = &span;
    }
    if (marked != 0) {
        log.LogInfo("Entries whose data overlaps another entry's are refused.");
        log.LogDataUint32("overlappingEntries", marked);
    }
}

}  // namespace od
