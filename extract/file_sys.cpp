// The portable part of the file routines: the path preparation and failure
// lines of openFileWin32, ensureFile and the folder walk of ensureDir, over
// the platform primitives.
#include "extract/file_sys.h"

#include "base/log_base.h"
#include "base/system.h"
#include "extract/file_path.h"
#include "extract/file_sys_platform.h"

namespace od {
namespace {

bool existsOrCreate(const std::string& path, std::vector<std::string>* created, LogBase* log) {
    if (path.empty() || path == "." || pathExists(path)) return true;
    std::uint32_t error = 0;
    if (platform::makeDirectory(path, error)) {
        if (created) created->push_back(path);
        return true;
    }
    // Another extraction running at the same time may have made it since it
    // was found missing: then it is there as if it had been found, and not
    // ours.
    if (pathExists(path)) return true;
    if (log) {
        LogContextExitor context(log, "createDirWin32");
        log->LogWindowsError(error);
    }
    return false;
}

void logDirFailure(LogBase* log, const char* message, const std::string& path) {
    if (!log) return;
    log->LogError(message);
    log->LogDataStr("path", path);
}

// Index where the walk over the folders of path starts: behind "\\?\" or
// "\\.\", behind server and share of a UNC path, behind a drive letter, and
// behind any '\' that follows. npos when a UNC path has nothing behind its
// share.
std::size_t walkStart(const std::string& p) {
    std::size_t pos = 0;
    bool unc = false;
    if (p.compare(0, 4, "\\\\?\\") == 0 || p.compare(0, 4, "\\\\.\\") == 0) {
        pos = 4;
        if (p.compare(pos, 4, "UNC\\") == 0) {
            pos += 4;
            unc = true;
        }
    } else if (p.compare(0, 2, "\\\\") == 0) {
        pos = 2;
        unc = true;
    }
    if (unc) {
        const std::size_t serverEnd = p.find('\\', pos);
        if (serverEnd == std::string::npos) return std::string::npos;
        const std::size_t shareEnd = p.find('\\', serverEnd + 1);
        if (shareEnd == std::string::npos || shareEnd + 1 >= p.size()) return std::string::npos;
        pos = shareEnd + 1;
    } else if (p.size() >= pos + 2 && p[pos + 1] == ':') {
        pos += 2;
    }
    while (pos < p.size() && p[pos] == '\\') ++pos;
    return pos;
}

}  // namespace

std::unique_ptr<TarnwelHandle> openFileWin32(const std::string& path, const FileOpenMode& mode, int& fileOpenError,
                                             LogBase* log) {
    fileOpenError = kFileOpenOk;
    std::string p(path);
    toBackslashes(p);
    if (mode.clean) cleanWindowsPath(p, mode.write, log);
    if (p.empty()) {
        if (log) log->LogError("openFileWin32: file path is empty.");
        fileOpenError = kFileOpenOther;
        return nullptr;
    }
    std::uint32_t error = 0;
    std::string systemPath;
    std::unique_ptr<TarnwelHandle> file = platform::openFile(p, mode, error, fileOpenError, systemPath);
    if (!file && log) {
        log->LogError("Failed to open file (3)");
        log->LogDataStr("utf8Filename", p);
        log->LogDataStr("osErrorInfo", sys::errorMessage(error));
        log->LogDataStr("localWindowsFilePath", systemPath);
    }
    return file;
}

bool setFileAttributesUtf8(const std::string& path, std::uint32_t attributes) {
    std::string p(path);
    toBackslashes(p);
    cleanWindowsPath(p, true, nullptr);
    return setFileAttributesClean(p, attributes);
}

bool ensureFile(const char* filePath, std::string* folderPart, LogBase* log) {
    if (!filePath) {
        if (log) log->LogError("No filePath");
        return false;
    }
    std::string p(filePath);
    toBackslashes(p);
    trimBlanks(p);
    const std::size_t slash = p.rfind('\\');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = p.substr(0, slash);
    if (folderPart) *folderPart = folder;
    return ensureDir(folder, nullptr, log);
}

bool ensureDir(const std::string& dirPath, std::vector<std::string>* created, LogBase* log) {
    std::string p(dirPath);
    trimBlanks(p);
    toBackslashes(p);
    if (p.empty()) return true;
    if (existsOrCreate(p, created, log)) return true;

    const std::size_t start = walkStart(p);
    if (start == std::string::npos) return existsOrCreate(p, created, log);
    std::size_t slash = p.find('\\', start);
    if (slash == std::string::npos) {
        logDirFailure(log, "Cannot ensure directory existence (1)", p);
        return false;
    }
    for (; slash != std::string::npos; slash = p.find('\\', slash + 1)) {
        if (!existsOrCreate(p.substr(0, slash), created, log)) {
            logDirFailure(log, "Cannot ensure directory existence (2)", p);
            return false;
        }
    }
    if (!existsOrCreate(p, created, log)) {
        logDirFailure(log, "Cannot ensure directory existence (3)", p);
        return false;
    }
    return true;
}

}  // namespace od
