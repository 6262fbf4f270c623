#include "installer/folder_handles.h"

#include <winternl.h>

#include "base/win32_path.h"
#include "installer/wide_string.h"

namespace od::installer {
namespace {

constexpr auto kFileNameInformation = static_cast<FILE_INFORMATION_CLASS>(9);
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005);

// The item's path from the root of its volume ("\\Users\\...") as the file
// system keeps it for the open handle: for an item opened inside an open
// folder, the folder's path and the name. Where the system has followed a
// link it is the target's path. (GetFinalPathNameByHandle would do as well
// on Windows, but Wine cannot give it for paths beyond MAX_PATH.)
std::wstring PathOnVolume(HANDLE handle) {
    std::vector<ULONG> buffer(512);  // FILE_NAME_INFORMATION: length in bytes, then the text
    for (;;) {
        IO_STATUS_BLOCK io{};
        const ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG));
        const NTSTATUS status = NtQueryInformationFile(handle, &io, buffer.data(), bytes, kFileNameInformation);
        const ULONG length = buffer[0];
        if (status >= 0 && length <= bytes - sizeof(ULONG)) {
            return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + 1), length / sizeof(wchar_t));
        }
        if (status != kStatusBufferOverflow || length <= bytes - sizeof(ULONG) || length > 0x10000) {
            SetLastError(status >= 0 ? ERROR_INVALID_DATA : RtlNtStatusToDosError(status));
            return std::wstring();
        }
        buffer.resize(length / sizeof(ULONG) + 2);
    }
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool IsSingleName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/") == std::wstring::npos &&
           name.size() < 0x7FFF;
}

// Fills in what the handle says about the item; false when it cannot say.
bool Describe(OpenItem& item, DWORD& error) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(item.handle.get(), &info)) {
        error = GetLastError();
        return false;
    }
    item.attributes = info.dwFileAttributes;
    item.links = info.nNumberOfLinks;
    item.path = PathOnVolume(item.handle.get());
    if (item.path.empty()) {
        error = GetLastError();
        return false;
    }
    return true;
}

}  // namespace

std::wstring LongPath(const std::wstring& path) { return longPathW(ToUtf8(path)); }

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool OpenInFolder(const OpenItem& folder, const std::wstring& name, const OpenRequest& request, OpenItem& item,
                  DWORD& error) {
    item = OpenItem();
    if (!IsSingleName(name)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder.handle.get(), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        NtCreateFile(&handle, request.access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                     request.share, request.disposition,
                     request.options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        error = RtlNtStatusToDosError(status);
        return false;
    }
    item.handle = UniqueHandle(handle);
    if (!Describe(item, error)) return false;
    const std::wstring expected = folder.path + (folder.path.back() != L'\\' ? L"\\" : L"") + name;
    if (!SameText(item.path, expected)) {
        item = OpenItem();
        error = kErrorNotTheNamedItem;
        return false;
    }
    return true;
}

bool OpenPathNoFollow(const std::wstring& path, const OpenRequest& request, OpenItem& item, DWORD& error) {
    std::wstring bare = path;
    while (bare.size() > 1 && (bare.back() == L'\\' || bare.back() == L'/')) bare.pop_back();
    const std::size_t slash = bare.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    OpenItem folder;
    folder.handle = UniqueHandle(CreateFileW(LongPath(bare.substr(0, slash + 1)).c_str(),
                                             FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.handle) {
        error = GetLastError();
        return false;
    }
    if (!Describe(folder, error)) return false;
    return OpenInFolder(folder, bare.substr(slash + 1), request, item, error);
}

bool ListFolder(const OpenItem& folder, std::vector<FolderEntry>& entries, DWORD& error) {
    entries.clear();
    // 8-byte units keep the records (which hold 64-bit fields) aligned.
    std::vector<ULONGLONG> buffer(8 * 1024);
    FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder.handle.get(), query, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)))) {
            error = GetLastError();
            if (error != ERROR_NO_MORE_FILES) return false;
            error = 0;
            return true;
        }
        query = FileIdBothDirectoryInfo;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") entries.push_back({name, record->FileAttributes});
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
        }
    }
}

bool DeleteOpenItem(OpenItem& item, DWORD& error) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(item.handle.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        return true;
    }
    error = GetLastError();
    return false;
}

bool SetOpenItemAttributes(OpenItem& item, DWORD attributes, DWORD& error) {
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (SetFileInformationByHandle(item.handle.get(), FileBasicInfo, &basic, sizeof basic)) {
        item.attributes = basic.FileAttributes;
        return true;
    }
    error = GetLastError();
    return false;
}

}  // namespace od::installer
