// POSIX counterparts of the file routines. Paths keep the Windows rules of
// the portable layer ('\' and '/' both separators, the same repairs) and
// meet the system with '/' separators. Attributes map to permission bits:
// read-only is "no write permission"; hidden has no counterpart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/log_base.h"
#include "extract/file_path.h"
#include "extract/file_sys.h"
#include "text/system.h"

namespace od {
namespace {

constexpr mode_t kAllWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::size_t kMaxWritePiece = 10000000;

int openRetryingEintr(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isReadOnlyFile(const std::string& systemPath) {
    struct stat info;
    return ::stat(systemPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

bool clearReadOnly(const std::string& systemPath) {
    struct stat info;
    if (::stat(systemPath.c_str(), &info) != 0) return false;
    return ::chmod(systemPath.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

int openErrorClass(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case ETXTBSY:
        case EBUSY:
            return kFileOpenAccess;
        case ENOENT:
        case ENOTDIR:
            return kFileOpenPathNotFound;
        default:
            return kFileOpenOther;
    }
}

timespec toTimespec(std::int64_t unixSeconds) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(unixSeconds);
    return t;
}

}  // namespace

NativeFile invalidNativeFile() { return -1; }

std::string buildLongPath(const std::string& path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(buildLongPath(path).c_str(), &info) == 0;
}

bool createDirectoryOnly(const std::string& path, LogBase* log) {
    if (::mkdir(buildLongPath(path).c_str(), 0777) == 0) return true;
    const std::uint32_t error = sys::lastErrorCode();
    if (log) {
        LogContextExitor context(log, "createDirWin32");
        log->LogWindowsError(error);
    }
    return false;
}

NativeFile openFileWin32(const std::string& path, const FileOpenMode& mode, int& fileOpenError, LogBase* log) {
    fileOpenError = kFileOpenOk;
    std::string p(path);
    toBackslashes(p);
    if (mode.clean) cleanWindowsPath(p, mode.write, log);
    if (p.empty()) {
        if (log) log->LogError("openFileWin32: file path is empty.");
        fileOpenError = kFileOpenOther;
        return -1;
    }
    int flags = O_RDONLY;
    if (mode.read && mode.write) {
        flags = O_RDWR | O_CREAT;
    } else if (mode.write) {
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    const std::string systemPath = buildLongPath(p);
    int fd = openRetryingEintr(systemPath, flags);
    int error = fd < 0 ? errno : 0;
    if (fd < 0 && mode.write && isReadOnlyFile(systemPath) && clearReadOnly(systemPath)) {
        fd = openRetryingEintr(systemPath, flags);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        fileOpenError = openErrorClass(error);
        if (log) {
            log->LogError("Failed to open file (3)");
            log->LogDataStr("utf8Filename", p);
            log->LogDataStr("osErrorInfo", sys::errorMessage(static_cast<std::uint32_t>(error)));
            log->LogDataStr("localWindowsFilePath", systemPath);
        }
        return -1;
    }
    if (mode.append) ::lseek(fd, 0, SEEK_END);
    return fd;
}

NativeFile openDirectoryForTimes(const std::string& path) {
    return openRetryingEintr(buildLongPath(path), O_RDONLY | O_DIRECTORY);
}

bool writeNativeFile(NativeFile file, const void* data, std::size_t count, LogBase& log) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const std::size_t piece = std::min(count, kMaxWritePiece);
        const ssize_t n = ::write(static_cast<int>(file), bytes, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::uint32_t error = n < 0 ? sys::lastErrorCode() : static_cast<std::uint32_t>(ENOSPC);
            LogContextExitor context(log, "WriteFileError");
            log.LogWindowsError(error);
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool setNativeFileTime(NativeFile file, std::int64_t unixSeconds) {
    const timespec times[2] = {toTimespec(unixSeconds), toTimespec(unixSeconds)};
    return ::futimens(static_cast<int>(file), times) == 0;
}

bool setFileTimeByPath(const std::string& path, std::int64_t unixSeconds) {
    const timespec times[2] = {toTimespec(unixSeconds), toTimespec(unixSeconds)};
    return ::utimensat(AT_FDCWD, buildLongPath(path).c_str(), times, 0) == 0;
}

bool seekNativeFile(NativeFile file, std::uint64_t position, bool fromEnd) {
    return ::lseek(static_cast<int>(file), fromEnd ? 0 : static_cast<off_t>(position), fromEnd ? SEEK_END : SEEK_SET) >=
           0;
}

bool nativeFilePosition(NativeFile file, std::uint64_t& position) {
    const off_t at = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
    position = at < 0 ? 0 : static_cast<std::uint64_t>(at);
    return at >= 0;
}

void closeNativeFile(NativeFile file) {
    if (file >= 0) ::close(static_cast<int>(file));
}

bool deleteFileRetry(const std::string& path, LogBase* log) {
    // Unlinking does not depend on the file's own permission bits, so the
    // read-only retry of Windows has nothing to do here.
    if (::unlink(buildLongPath(path).c_str()) == 0) return true;
    if (log) log->LogDataStr("failedToDeleteFilepath", path);
    return false;
}

bool setFileAttributesClean(const std::string& cleanPath, std::uint32_t attributes) {
    const std::string systemPath = buildLongPath(cleanPath);
    struct stat info;
    if (::stat(systemPath.c_str(), &info) != 0) return false;
    mode_t mode = info.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
        mode &= ~kAllWrite;
    } else {
        mode |= S_IWUSR;
    }
    return mode == (info.st_mode & 07777) || ::chmod(systemPath.c_str(), mode) == 0;
}

bool setFileAttributesUtf8(const std::string& path, std::uint32_t attributes) {
    std::string p(path);
    toBackslashes(p);
    cleanWindowsPath(p, true, nullptr);
    return setFileAttributesClean(p, attributes);
}

bool getFileAttributesUtf8(const std::string& path, std::uint32_t& attributes, std::uint32_t& systemError,
                           LogBase* log) {
    attributes = 0;
    systemError = 0;
    if (path.empty()) {
        if (log) log->LogError("GetAttributes: filename is empty");
        systemError = ENOENT;
        return false;
    }
    struct stat info;
    if (::lstat(buildLongPath(path).c_str(), &info) != 0) {
        systemError = sys::lastErrorCode();
        return false;
    }
    if (S_ISDIR(info.st_mode)) attributes |= kAttrDirectory;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    if (attributes == 0) attributes = kAttrNormal;
    return true;
}

}  // namespace od
