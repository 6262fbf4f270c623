// od::inflateMappedEntry: one archive entry written below a target folder --
// output path, folders, the output file, the decode, time and attributes.
#include <string>

#include "extract/entry_extract.h"

#include "base/log_base.h"
#include "base/progress_monitor.h"
#include "base/system.h"
#include "extract/file_path.h"
#include "extract/file_sys.h"
#include "extract/output_file.h"
#include "text/xstring.h"
#include "zip/dos_time.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

// A failed folder is logged once per folder when the caller keeps a set.
void logFailedDir(const std::string& folder, std::set<std::string>* failedDirs, LogBase& log) {
    std::string key = folder;
    while (!key.empty() && key.back() == '\\') key.pop_back();
    if (failedDirs) {
        if (!failedDirs->insert(key).second) return;
    }
    log.LogDataStr("UnzipFailedDir", failedDirs ? key : folder);
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The normal variant shares reading and writing; the hidden one shares
// nothing. Each first removes a file in the way and then creates the file
// new, so a link left at the path is removed, never written through.
bool createOutputFile(OutputFile& file, const std::string& path, bool hidden, int& fileOpenError, LogBase& log) {
    od::deleteFileRetry(path, nullptr);
    od::FileOpenMode mode;
    mode.write = true;
    mode.createNew = true;
    mode.hidden = hidden;
    mode.exclusive = hidden;
    return file.create(path, mode, fileOpenError, &log);
}

bool extractDirectoryEntry(const ZipEntryInfo& entry, const std::string& path, bool discardPaths,
                           std::set<std::string>* failedDirs, LogBase& log) {
    if (discardPaths) return true;
    bool result = true;
    if (!od::ensureDir(path, nullptr, &log)) {
        result = false;
        logFailedDir(path, failedDirs, log);
    }
    const std::unique_ptr<TarnwelHandle> dir = od::openDirectoryForTimes(path);
    if (!dir) return result;
    dir->setFileTime(od::dosDateTimeToUnixSeconds(entry.lastModDate, entry.lastModTime));
    return result;
}

}  // namespace

bool od::inflateMappedEntry(ZipEntryMapped& mapped, const XString& baseFolder, bool discardPaths, bool clearReadOnly,
                            std::set<std::string>* failedDirs, int& fileCount, ProgressMonitor* progress, LogBase& log,
                            bool verbose) {
    LogContextExitor context(log, "inflateMappedEntry");
    if (!mapped.ensureCentralLoaded(log)) return false;
    const ZipEntryInfo* entry = mapped.info();

    StringBuffer name;
    mapped.getFileName(name);
    std::string path;
    if (!od::buildOutputPath(name.view(), discardPaths, baseFolder.getUtf8(), path, log)) return false;
    if (mapped.isDirectory()) return extractDirectoryEntry(*entry, path, discardPaths, failedDirs, log);

    if (!discardPaths) {
        std::string folder;
        if (!od::ensureFile(path.c_str(), &folder, &log)) {
            logFailedDir(folder, failedDirs, log);
            return false;
        }
    }

    const std::uint32_t attributes = entry->externalAttr & 0xFF;
    OutputFile file;
    int fileOpenError = od::kFileOpenOk;
    bool created = (attributes & od::kAttrHidden) && createOutputFile(file, path, true, fileOpenError, log);
    if (!created) created = createOutputFile(file, path, false, fileOpenError, log);
    if (!created) {
        if (entry->uncompressedSize64 == 0) {
            log.LogInfo("Ignoring error because file size is zero.");
            return true;
        }
        if (endsWith(path, "Thumbs.db")) return true;
        ZipSystem* system = mapped.owner();
        if (fileOpenError == od::kFileOpenAccess && system && system->ignoreAccessDenied()) return true;
        log.LogDataStr("UnzipFailedFilename", path);
        if (progress) progress->consumeProgress(static_cast<std::int64_t>(entry->uncompressedSize64), log);
        return false;
    }

    // Runs for empty entries too: the CRC-32 check then catches an entry
    // that claims content but stores none.
    bool decoded;
    {
        LogContextExitor step(log, "inflateToOutput2");
        decoded = od::mappedInflateToOutput(mapped, file, progress, log, verbose);
    }
    if (!decoded) {
        file.closeFile();
        od::deleteFileRetry(path, &log);
        log.LogError("Unzip failed");
        log.LogDataStr("path", path);
        return false;
    }

    ++fileCount;
    file.setFileTime(od::dosDateTimeToUnixSeconds(entry->lastModDate, entry->lastModTime), log);
    file.closeFile();

    if (attributes == od::kAttrArchive) return true;
    const std::uint32_t apply = clearReadOnly ? (attributes & ~od::kAttrReadOnly) : attributes;
    if (!od::setFileAttributesClean(path, apply)) {
        const std::uint32_t error = od::sys::lastErrorCode();
        log.LogError("Failed to set file attributes");
        log.LogError(("SetFileAttributes: " + od::sys::errorMessage(error)).c_str());
        log.LogDataStr("filename", path);
        return false;
    }
    return true;
}
