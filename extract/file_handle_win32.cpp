// TarnwelHandle on Win32: CreateFileW on the extended-length form of the
// full path, SetFilePointerEx only when the position changes, ReadFile.
#include "extract/file_handle.h"

#include <windows.h>

#include <string>

#include "archive/log_base.h"

namespace {

HANDLE asHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

std::wstring widen(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// "\\?\" + full path, "\\?\UNC\server\share..." for UNC paths; paths that
// already carry a "\\?\" or "\\.\" prefix are used as they are.
std::wstring extendedLengthPath(const std::wstring& path) {
    std::wstring full = path;
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need != 0) {
        std::wstring buffer(need, L'\0');
        const DWORD n = GetFullPathNameW(path.c_str(), need, buffer.data(), nullptr);
        if (n != 0 && n < need) full.assign(buffer.data(), n);
    }
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC" + full.substr(1);
    return L"\\\\?\\" + full;
}

}  // namespace

bool TarnwelHandle::openForRead(const char* utf8Path, LogBase& log) {
    close();
    const std::wstring path = widen(utf8Path ? utf8Path : "");
    if (path.empty()) {
        log.LogError("File path is empty.");
        return false;
    }
    HANDLE h = CreateFileW(extendedLengthPath(path).c_str(), GENERIC_READ,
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
