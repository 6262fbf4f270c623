// POSIX counterparts of the file routines. Paths keep the Windows rules of
// the portable layer ('\' and '/' both separators, the same repairs) and
// meet the system with '/' separators. Attributes map to permission bits:
// read-only is "no write permission"; hidden has no counterpart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/log_base.h"
#include "base/system.h"
#include "extract/file_path.h"
#include "extract/file_sys.h"
#include "extract/file_sys_platform.h"

namespace od {
namespace {

constexpr mode_t kAllWrite = S_IWUSR | S_IWGRP | S_IWOTH;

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

std::unique_ptr<TarnwelHandle> adopt(int fd, bool toEnd) {
    auto handle = std::make_unique<TarnwelHandle>();
    handle->attach(fd);
    LogNull quiet;
    if (toEnd) handle->seekToEnd(quiet);
    return handle;
}

timespec toTimespec(std::int64_t unixSeconds) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(unixSeconds);
    return t;
}

}  // namespace

std::string buildLongPath(const std::string& path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(buildLongPath(path).c_str(), &info) == 0;
}

bool platform::makeDirectory(const std::string& path, std::uint32_t& error) {
    if (::mkdir(buildLongPath(path).c_str(), 0777) == 0) return true;
    error = sys::lastErrorCode();
    return false;
}

std::unique_ptr<TarnwelHandle> platform::openFile(const std::string& path, const FileOpenMode& mode,
                                                  std::uint32_t& error, int& errorClass, std::string& systemPath) {
    int flags = O_RDONLY;
    if (mode.read && mode.write) {
        flags = O_RDWR | O_CREAT;
    } else if (mode.write) {
        // O_EXCL also refuses a symbolic link at the path, dangling or not.
        flags = O_WRONLY | O_CREAT | (mode.createNew ? O_EXCL : O_TRUNC);
    }
    systemPath = buildLongPath(path);
    int fd = openRetryingEintr(systemPath, flags);
    int code = fd < 0 ? errno : 0;
    // A new file is never helped by making what is in the way writable, and
    // what is in the way may be a link to a file that is not ours.
    if (fd < 0 && mode.write && !mode.createNew && isReadOnlyFile(systemPath) && clearReadOnly(systemPath)) {
        fd = openRetryingEintr(systemPath, flags);
        code = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        error = static_cast<std::uint32_t>(code);
        errorClass = openErrorClass(code);
        return nullptr;
    }
    return adopt(fd, mode.append);
}

std::unique_ptr<TarnwelHandle> openDirectoryForTimes(const std::string& path) {
    const int fd = openRetryingEintr(buildLongPath(path), O_RDONLY | O_DIRECTORY);
    return fd < 0 ? nullptr : adopt(fd, false);
}

bool setFileTimeByPath(const std::string& path, std::int64_t unixSeconds) {
    const timespec times[2] = {toTimespec(unixSeconds), toTimespec(unixSeconds)};
    return ::utimensat(AT_FDCWD, buildLongPath(path).c_str(), times, 0) == 0;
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
