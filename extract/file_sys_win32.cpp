// Win32 file routines. Text is UTF-8 up to the call and UTF-16 at it; every
// file function sees the extended-length form of the full path, so paths
// beyond MAX_PATH work. GetLastError is read right after the call that set
// it.
#include <windows.h>

#include <algorithm>

#include "base/log_base.h"
#include "base/win32_path.h"
#include "extract/file_path.h"
#include "extract/file_sys.h"
#include "extract/file_sys_platform.h"

namespace od {
namespace {

constexpr int kSharingRetries = 3;
constexpr DWORD kSharingRetryMs = 50;
// DeleteFileW takes paths up to MAX_PATH as they are.
constexpr std::size_t kPlainPathLimit = 261;

// The system path of a non-empty path; the empty path stays empty.
std::wstring systemPathW(const std::string& utf8) { return utf8.empty() ? std::wstring() : longPathW(utf8); }

std::unique_ptr<TarnwelHandle> adopt(HANDLE h, bool toEnd) {
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    auto handle = std::make_unique<TarnwelHandle>();
    handle->attach(reinterpret_cast<std::intptr_t>(h));
    LogNull quiet;
    if (toEnd) handle->seekToEnd(quiet);
    return handle;
}

// CreateFileW, retried while another process holds the file without
// sharing. error receives the final GetLastError.
HANDLE openWithRetry(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                     DWORD& error) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    for (int retry = 0; h == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION && retry < kSharingRetries;
         ++retry) {
        Sleep(kSharingRetryMs);
        h = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }
    return h;
}

bool isReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool clearReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

int openErrorClass(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_FILE_EXISTS:  // a file in the way that could not be removed
            return kFileOpenAccess;
        case ERROR_PATH_NOT_FOUND:
            return kFileOpenPathNotFound;
        default:
            return kFileOpenOther;
    }
}

}  // namespace

std::string buildLongPath(const std::string& path) { return narrowToUtf8(longPathW(path)); }

bool pathExists(const std::string& path) {
    return GetFileAttributesW(systemPathW(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool platform::makeDirectory(const std::string& path, std::uint32_t& error) {
    if (CreateDirectoryW(systemPathW(path).c_str(), nullptr)) return true;
    error = GetLastError();
    return false;
}

std::unique_ptr<TarnwelHandle> platform::openFile(const std::string& path, const FileOpenMode& mode,
                                                  std::uint32_t& error, int& errorClass, std::string& systemPath) {
    DWORD access = 0;
    if (mode.read) access |= GENERIC_READ;
    if (mode.write) access |= GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if (mode.read && mode.write) {
        disposition = OPEN_ALWAYS;
    } else if (mode.write) {
        disposition = mode.createNew ? CREATE_NEW : CREATE_ALWAYS;
    }
    const DWORD share = mode.exclusive ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE);
    const DWORD flags = mode.hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;

    const std::wstring longPath = longPathW(path);
    DWORD code = 0;
    HANDLE h = openWithRetry(longPath, access, share, disposition, flags, code);
    // A new file is never helped by making what is in the way writable, and
    // what is in the way may be a link to a file that is not ours.
    if (h == INVALID_HANDLE_VALUE && !(mode.write && mode.createNew) && isReadOnly(longPath) &&
        clearReadOnly(longPath)) {
        h = openWithRetry(longPath, access, share, disposition, flags, code);
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = code;
        errorClass = openErrorClass(code);
        systemPath = narrowToUtf8(longPath);
        return nullptr;
    }
    return adopt(h, mode.append);
}

std::unique_ptr<TarnwelHandle> openDirectoryForTimes(const std::string& path) {
    DWORD error = 0;
    return adopt(openWithRetry(systemPathW(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, error),
                 false);
}

bool setFileTimeByPath(const std::string& path, std::int64_t unixSeconds) {
    DWORD error = 0;
    HANDLE h = openWithRetry(systemPathW(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, error);
    const std::unique_ptr<TarnwelHandle> handle = adopt(h, false);
    return handle && handle->setFileTime(unixSeconds);
}

bool deleteFileRetry(const std::string& path, LogBase* log) {
    std::string p(path);
    toBackslashes(p);
    const std::wstring plain = widenUtf8(p);
    const std::wstring target = plain.size() < kPlainPathLimit ? plain : longPathW(p);
    bool ok = DeleteFileW(target.c_str()) != 0;
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED && isReadOnly(target) && clearReadOnly(target)) {
        ok = DeleteFileW(target.c_str()) != 0;
    }
    if (!ok && log) log->LogDataStr("failedToDeleteFilepath", p);
    return ok;
}

bool setFileAttributesClean(const std::string& cleanPath, std::uint32_t attributes) {
    return SetFileAttributesW(systemPathW(cleanPath).c_str(), attributes) != 0;
}

bool getFileAttributesUtf8(const std::string& path, std::uint32_t& attributes, std::uint32_t& systemError,
                           LogBase* log) {
    attributes = 0;
    systemError = 0;
    if (path.empty() && log) log->LogError("GetAttributes: filename is empty");
    const DWORD a = GetFileAttributesW(systemPathW(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        systemError = GetLastError();
        return false;
    }
    attributes = a;
    return true;
}

}  // namespace od
