// Win32 file view: CreateFileW, CreateFileMapping, MapViewOfFile.
#include "pe/exe_file.h"

#include <windows.h>

#include <vector>

#include "base/log_base.h"

namespace od {
namespace {

std::wstring widen(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    const int units = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0) return {};
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
    return out;
}

std::string narrow(const wchar_t* text, std::size_t units, UINT codePage) {
    if (units == 0) return {};
    const int bytes = WideCharToMultiByte(codePage, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, text, static_cast<int>(units), out.data(), bytes, nullptr, nullptr);
    return out;
}

// The extended-length form of the full path, so long paths open too.
std::wstring longPath(const std::wstring& path) {
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length + 1);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return path;
    const std::wstring result(full.data(), length);
    if (result.rfind(L"\\\\?\\", 0) == 0 || result.rfind(L"\\\\.\\", 0) == 0) return result;
    if (result.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC" + result.substr(1);
    return L"\\\\?\\" + result;
}

}  // namespace

ExeFileView::~ExeFileView() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(static_cast<HANDLE>(mapping_));
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
}

bool ExeFileView::open(const std::string& pathUtf8, LogBase& log) {
    const HANDLE file = CreateFileW(longPath(widen(pathUtf8, CP_UTF8)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        detail::logOpenFailure(log, pathUtf8, GetLastError());
        return false;
    }
    file_ = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file, &fileSize)) return false;
    if (static_cast<std::uint64_t>(fileSize.QuadPart) >= 0xFFFFFFFFu) {
        detail::logFileTooLarge(log, pathUtf8, static_cast<std::uint64_t>(fileSize.QuadPart));
        return false;
    }
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        detail::logMappingFailure(log, "Failed to create file mapping", pathUtf8);
        return false;
    }
    mapping_ = mapping;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        detail::logMappingFailure(log, "Failed to map view of file", pathUtf8);
        return false;
    }
    view_ = static_cast<std::uint8_t*>(view);
    size_ = static_cast<std::uint32_t>(fileSize.QuadPart);
    return true;
}

std::string ownExecutablePath() {
    // A path longer than the buffer comes back cut off with the full buffer
    // used; grow and ask again.
    std::vector<wchar_t> wide(1024);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) break;
        if (length < wide.size()) return narrow(wide.data(), length, CP_UTF8);
        if (wide.size() >= 32768) break;
        wide.resize(wide.size() * 2);
    }
    std::vector<char> ansi(1024);
    const DWORD length = GetModuleFileNameA(nullptr, ansi.data(), static_cast<DWORD>(ansi.size()));
    if (length == 0 || length >= ansi.size()) return {};
    const std::wstring converted = widen(std::string(ansi.data(), length), CP_ACP);
    return narrow(converted.data(), converted.size(), CP_UTF8);
}

std::string resourceNameToAnsi(std::u16string_view name) {
    return narrow(reinterpret_cast<const wchar_t*>(name.data()), name.size(), CP_ACP);
}

}  // namespace od
