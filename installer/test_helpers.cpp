#include "installer/test_helpers.h"

#include <sddl.h>
#include <winioctl.h>

#include <atomic>
#include <cstring>

#include "installer/wide_string.h"

namespace od::installer::test {

namespace {

std::wstring UniqueName(const std::wstring& tag) {
    static std::atomic<unsigned> counter{0};
    return L"odinst-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++);
}

}  // namespace

ScratchFolder::ScratchFolder(const std::wstring& tag) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + UniqueName(tag) + L"\\";
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

bool RemoveTree(const std::wstring& folder) {
    std::wstring base = folder;
    while (!base.empty() && base.back() == L'\\') base.pop_back();
    const DWORD attributes = GetFileAttributesW(base.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveFolderLink(base);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = base + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveFolderLink(path);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!DeleteFileW(path.c_str())) RemoveFolderLink(path);  // a dangling link, under Wine
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    SetFileAttributesW(base.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryW(base.c_str()) != 0;
}

bool MakeFolders(const std::wstring& folder) {
    for (std::size_t pos = folder.find(L'\\', 3); pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1)) {
        CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteFile(const std::wstring& path, const std::string& bytes) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string ReadFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

void Snapshot(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            out[path] = "<link>";
        } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[path] = "<folder>";
            Snapshot(folder, path + L"\\", out);
        } else {
            out[path] = ReadFile(folder + path);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

}  // namespace

std::map<std::wstring, std::string> TreeSnapshot(const std::wstring& folder) {
    std::map<std::wstring, std::string> out;
    Snapshot(folder.back() == L'\\' ? folder : folder + L"\\", L"", out);
    return out;
}


namespace {

bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A mount-point reparse buffer: substitute name "\??\target", print name
// "target", each terminated.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (handle != INVALID_HANDLE_VALUE) {
        const std::wstring substitute = L"\\??\\" + target;
        const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
        const WORD printBytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
        std::vector<BYTE> buffer(8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        const WORD dataLength = static_cast<WORD>(buffer.size() - 8);
        const WORD offsets[4] = {0, substituteBytes, static_cast<WORD>(substituteBytes + 2), printBytes};
        std::memcpy(buffer.data(), &tag, 4);
        std::memcpy(buffer.data() + 4, &dataLength, 2);
        std::memcpy(buffer.data() + 8, offsets, sizeof offsets);
        std::memcpy(buffer.data() + 16, substitute.data(), substituteBytes);
        std::memcpy(buffer.data() + 16 + substituteBytes + 2, target.data(), printBytes);
        DWORD returned = 0;
        made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                               nullptr, 0, &returned, nullptr) != 0;
        CloseHandle(handle);
    }
    if (!made || !IsReparsePoint(link)) {
        RemoveDirectoryW(link.c_str());
        return false;
    }
    return true;
}

// Wine exports the conversion of its paths to host paths, and starts host
// programs given by their host path. Runs `program` with the host paths of
// `paths` as arguments; false when not under Wine or the program failed.
bool RunHostCommand(const char* program, const std::vector<std::wstring>& paths) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!toUnix) return false;
    // The host paths are UTF-8; the command line goes over as wide text.
    std::wstring command = FromUtf8(program);
    for (const std::wstring& path : paths) {
        char* unixPath = toUnix(path.c_str());
        if (!unixPath) return false;
        command += L" \"" + FromUtf8(unixPath) + L"\"";
        HeapFree(GetProcessHeap(), 0, unixPath);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

// A host program may be gone before Wine sees what it did to a folder.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 100 && !condition(); ++i) Sleep(20);
    return condition();
}

// Under Wine: a host symbolic link, which Wine reports as a reparse point
// when it leads to a folder.
bool MakeHostSymlink(const std::wstring& link, const std::wstring& target) {
    // "ln" would put the link inside a folder already there.
    if (Exists(link)) return false;
    return RunHostCommand("/bin/ln -s", {target, link}) && Eventually([&] {
               return IsReparsePoint(link) || GetFileAttributesW(target.c_str()) == GetFileAttributesW(link.c_str());
           });
}

}  // namespace

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    return MakeJunction(link, target) || MakeHostSymlink(link, target);
}

std::wstring AccessList(const std::wstring& path) {
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<BYTE> descriptor(needed);
    if (needed == 0 || !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) {
        return std::wstring();
    }
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return std::wstring();
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}

bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged) && IsReparsePoint(link)) return true;
    DeleteFileW(link.c_str());
    return MakeHostSymlink(link, target);
}

bool RemoveFolderLink(const std::wstring& link) {
    // Under Wine the host removes its own links (Wine's file functions act
    // on a host link's target); "rm" without options never touches a real
    // folder.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    const bool realFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                            !IsReparsePoint(link);
    // A dangling link reads as nothing at all; "rm -f" removes it quietly.
    if (!realFolder && RunHostCommand("/bin/rm -f", {link}) && Eventually([&] { return !Exists(link); })) {
        return true;
    }
    return attributes == INVALID_FILE_ATTRIBUTES || RemoveDirectoryW(link.c_str()) || DeleteFileW(link.c_str());
}

TestRegistryKey::TestRegistryKey(const std::wstring& tag, bool create)
    : subKey_(L"Software\\OdInstallerTests\\" + UniqueName(tag)) {
    if (!create) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
}

TestRegistryKey::~TestRegistryKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, subKey_.c_str());
}

void TestRegistryKey::SetString(const std::wstring& name, const std::wstring& value, DWORD type) {
    SetRaw(name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void TestRegistryKey::SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

bool RecordingLog::Has(const std::wstring& line) const {
    for (const std::wstring& l : lines) {
        if (l == line) return true;
    }
    return false;
}

void RecordingDisplay::SetHeadingText(const std::wstring& text) { headings.push_back(text); }
void RecordingDisplay::SetStatusText(const std::wstring& text) { statuses.push_back(text); }
void RecordingDisplay::SetProgressRange(std::int32_t count) { ranges.push_back(count); }
void RecordingDisplay::SetProgressStep() { ++stepSettings; }

TestEnvironment::TestEnvironment(std::wstring commandLine, std::vector<RegistryLocation> records,
                                 std::wstring applicationName)
    : environment{std::move(commandLine), std::move(applicationName), log, console, std::move(records)} {}

}  // namespace od::installer::test
