// ClsZipEntry's extraction operations: Extract, ExtractInto and Test, and
// inflateToBaseDir, the step they share.
#include <new>

#include "archive/cls_zip_entry.h"
#include "base/crit_sec.h"
#include "base/progress_monitor.h"
#include "codec/output.h"
#include "extract/entry_extract.h"
#include "zip/zip_entry_mapped.h"

bool ClsZipEntry::Extract(const XString& dir, ProgressEvent* events) {
    return extractCommon("Extract", false, dir, events);
}

bool ClsZipEntry::ExtractInto(const XString& dir, ProgressEvent* events) {
    return extractCommon("ExtractInto", true, dir, events);
}

bool ClsZipEntry::extractCommon(const char* method, bool discardPaths, const XString& dir, ProgressEvent* events) {
    CritSecExitor lock(this);
    ZipSystem* system = zipSystem_.get();
    if (!system) return false;
    std::uint64_t total = 0;
    {
        CritSecExitor systemLock(system);
        ZipEntryBase* entry = lookUpEntry();
        if (!entry) return false;
        total = entry->getUncompressedSize();
    }
    LogContextExitor context(this, method);
    ProgressMonitorPtr progress(events, heartbeatMs(), percentDoneScale(), static_cast<std::int64_t>(total));
    const bool ok = inflateToBaseDir(discardPaths, dir, progress.get(), log());
    logSuccessFailure(ok);
    return ok;
}

bool ClsZipEntry::inflateToBaseDir(bool discardPaths, const XString& dir, ProgressMonitor* progress, LogBase& log) {
    CritSecExitor lock(this);
    ZipSystem* system = zipSystem_.get();
    if (!system) return false;
    // The archive's lock stays held while the entry decodes: entry objects
    // of one archive share its file window.
    CritSecExitor systemLock(system);
    ZipEntryBase* entry = lookUpEntry();
    if (!entry || !system->getMappedZip(entry->mappedZipId())) return false;
    LogContextExitor context(log, "inflateToBaseDir");
    ZipEntryMapped* mapped = asMappedEntry(entry);
    if (!mapped) return false;
    int fileCount = 0;
    return od::inflateMappedEntry(*mapped, dir, discardPaths, false, nullptr, fileCount, progress, log, log.verbose());
}

bool ClsZipEntry::Test(ProgressEvent* events) {
    CritSecExitor lock(this);
    ZipSystem* system = zipSystem_.get();
    if (!system) return false;
    CritSecExitor systemLock(system);
    ZipEntryBase* entry = lookUpEntry();
    if (!entry) return false;
    LogContextExitor context(this, "Test");
    ProgressMonitorPtr progress(events, heartbeatMs(), percentDoneScale(),
                                static_cast<std::int64_t>(entry->getUncompressedSize()));
    bool ok = true;
    if (!entry->isDirectory()) {
        _twOutput discard;  // the base sink keeps nothing
        ZipEntryMapped* mapped = asMappedEntry(entry);
        ok = mapped && od::mappedInflateToOutput(*mapped, discard, progress.get(), log(), log().verbose());
    }
    logSuccessFailure(ok);
    return ok;
}
