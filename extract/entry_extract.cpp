// od::inflateMappedEntry: one archive entry written below a target folder --
// output path, folders, the output file, the decode, time and attributes.
#include <algorithm>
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
// nothing. Each creates the file new; when something is in the way it is
// removed and the file created new again, so a link left at the path is
// removed, never written through.
od::FileOpenMode newFileMode(bool hidden) {
    od::FileOpenMode mode;
    mode.write = true;
    mode.createNew = true;
    mode.hidden = hidden;
    mode.exclusive = hidden;
    return mode;
}

bool createOutputFile(OutputFile& file, const std::string& path, bool hidden, int& fileOpenError, LogBase& log) {
    const od::FileOpenMode mode = newFileMode(hidden);
    if (file.create(path, mode, fileOpenError, nullptr)) return true;
    od::deleteFileRetry(path, nullptr);
    return file.create(path, mode, fileOpenError, &log);
}

// The longest part of a path in UTF-16 units, which is what file systems
// limit (255 on NTFS; 255 bytes on most others, which this also catches for
// ASCII names).
std::size_t longestNamePart(const std::string& path) {
    std::size_t longest = 0;
    std::size_t units = 0;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/') {
            units = 0;
            continue;
        }
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;  // a 4-byte sequence is a surrogate pair
        longest = std::max(longest, units);
    }
    return longest;
}

constexpr std::size_t kMaxNamePart = 255;

bool isFolder(const std::string& path) {
    std::uint32_t attributes = 0;
    std::uint32_t error = 0;
    return od::getFileAttributesUtf8(path, attributes, error, nullptr) && (attributes & od::kAttrDirectory) != 0;
}

// What stands in the way when the output file cannot be created, in words,
// beside the system's own text.
void explainCreateFailure(const std::string& path, bool folderInTheWay, LogBase& log) {
    if (folderInTheWay) {
        log.LogError("A folder already exists where the file goes.");
        return;
    }
    const std::size_t longest = longestNamePart(path);
    if (longest > kMaxNamePart) {
        log.LogError("The file name is too long for the file system.");
        log.LogDataInt64("longestNamePart", static_cast<std::int64_t>(longest));
    }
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
    const EntryRecordPin pin(mapped);
    if (!mapped.ensureCentralLoaded(log)) return false;
    const ZipEntryInfo* entry = mapped.info();

    StringBuffer name;
    mapped.getFileName(name);
    // The base folder becomes a full path here, before the entry's name is
    // joined to it: the system's full-path call must never see the entry's
    // part, which it would turn into a device ("COM1" into "\\.\COM1").
    std::string base = baseFolder.getUtf8();
    od::trimBlanks(base);
    if (!base.empty()) base = od::buildLongPath(base);
    std::string path;
    if (!od::buildOutputPath(name.view(), discardPaths, base, path, log)) return false;
    if (mapped.isDirectory()) return extractDirectoryEntry(*entry, path, discardPaths, failedDirs, log);

    const std::uint32_t attributes = entry->externalAttr & 0xFF;
    const bool hidden = (attributes & od::kAttrHidden) != 0;
    OutputFile file;
    int fileOpenError = od::kFileOpenOk;
    // Most files go into a folder that an earlier entry made: the file is
    // tried first, quietly and without touching anything in the way, and
    // the folders are seen to only when that fails.
    bool created = !discardPaths && file.create(path, newFileMode(hidden), fileOpenError, nullptr);
    if (!created && !discardPaths) {
        std::string folder;
        if (!od::ensureFile(path.c_str(), &folder, &log)) {
            logFailedDir(folder, failedDirs, log);
            return false;
        }
    }
    if (!created && hidden) created = createOutputFile(file, path, true, fileOpenError, log);
    if (!created) created = createOutputFile(file, path, false, fileOpenError, log);
    if (!created) {
        if (entry->uncompressedSize64 == 0) {
            log.LogInfo("Ignoring error because file size is zero.");
            return true;
        }
        if (endsWith(path, "Thumbs.db")) return true;
        // A folder in the way is no lock that goes away: Windows reports it
        // as access denied, but skipping it would report the entry written.
        const bool folderInTheWay = isFolder(path);
        ZipSystem* system = mapped.owner();
        if (!folderInTheWay && fileOpenError == od::kFileOpenAccess && system && system->ignoreAccessDenied()) {
            return true;
        }
        explainCreateFailure(path, folderInTheWay, log);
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
