// TarnwelHandle on Win32: CreateFileW on the extended-length form of the
// full path, SetFilePointerEx only when the position changes, ReadFile.
#include "base/file_handle.h"

#include <windows.h>

#include <string>

#include "base/log_base.h"
#include "base/win32_path.h"

namespace {

HANDLE asHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

bool TarnwelHandle::openForRead(const char* utf8Path, LogBase& log) {
    close();
    const std::string path = utf8Path ? utf8Path : "";
    if (path.empty()) {
        log.LogError("File path is empty.");
        return false;
    }
    HANDLE h = CreateFileW(od::longPathW(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        log.LogWindowsError(GetLastError());
        return false;
    }
    native_ = reinterpret_cast<std::intptr_t>(h);
    position_ = 0;
    return true;
}

bool TarnwelHandle::isOpen() const { return asHandle(native_) != INVALID_HANDLE_VALUE; }

void TarnwelHandle::close() {
    if (isOpen()) CloseHandle(asHandle(native_));
    native_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    position_ = 0;
}

bool TarnwelHandle::getSize(std::uint64_t& size, LogBase& log) {
    size = 0;
    LARGE_INTEGER value;
    if (!isOpen()) return false;
    if (!GetFileSizeEx(asHandle(native_), &value)) {
        log.LogWindowsError(GetLastError());
        return false;
    }
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

constexpr std::uint64_t kPositionUnknown = ~std::uint64_t{0};

bool TarnwelHandle::seek(std::uint64_t offset, LogBase& log) {
    if (!isOpen()) return false;
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(asHandle(native_), target, nullptr, FILE_BEGIN)) {
        log.LogWindowsError(GetLastError());
        position_ = kPositionUnknown;
        return false;
    }
    position_ = offset;
    return true;
}

bool TarnwelHandle::read(void* buffer, std::size_t count, std::size_t& got, LogBase& log) {
    got = 0;
    if (!isOpen()) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < count) {
        const std::size_t left = count - got;
        const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!ReadFile(asHandle(native_), out + got, want, &n, nullptr)) {
            log.LogWindowsError(GetLastError());
            position_ = kPositionUnknown;
            return false;
        }
        position_ += n;
        if (n == 0) break;  // end of file
        got += n;
    }
    return true;
}

void TarnwelHandle::attach(std::intptr_t native) {
    close();
    native_ = native;
}

bool TarnwelHandle::write(const void* data, std::size_t count, LogBase& log) {
    constexpr DWORD kMaxPiece = 10000000;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const DWORD piece = count < kMaxPiece ? static_cast<DWORD>(count) : kMaxPiece;
        DWORD written = 0;
        const BOOL ok = isOpen() && WriteFile(asHandle(native_), bytes, piece, &written, nullptr);
        if (!ok || written != piece) {
            const DWORD error = ok ? static_cast<DWORD>(ERROR_DISK_FULL) : GetLastError();
            LogContextExitor context(log, "WriteFileError");
            log.LogWindowsError(error);
            position_ = kPositionUnknown;
            return false;
        }
        bytes += piece;
        count -= piece;
        position_ += piece;
    }
    return true;
}

bool TarnwelHandle::seekToEnd(LogBase& log) {
    if (!isOpen()) return false;
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(asHandle(native_), zero, &at, FILE_END)) {
        log.LogWindowsError(GetLastError());
        position_ = kPositionUnknown;
        return false;
    }
    position_ = static_cast<std::uint64_t>(at.QuadPart);
    return true;
}

bool TarnwelHandle::setFileTime(std::int64_t unixSeconds) {
    if (!isOpen()) return false;
    const std::uint64_t ticks = static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return SetFileTime(asHandle(native_), &ft, &ft, &ft) != 0;
}
