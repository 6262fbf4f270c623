#include "installer/file_operations.h"

#include <sddl.h>

#include <vector>

#include "installer/folder_handles.h"
#include "installer/wide_string.h"

namespace od::installer {

std::wstring AddTrailingBackslash(const std::wstring& text) {
    if (text.empty() || text.back() != L'\\') return text + L"\\";
    return text;
}

std::wstring GetFileNamePart(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring GetFolderPart(const std::wstring& path) {
    return path.substr(0, path.size() - GetFileNamePart(path).size());
}

namespace {

bool IsDotName(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return std::wstring();
    full.resize(got);
    return full;
}

// Where the names below the root of a full path start: after "C:\" or
// after "\\server\share\".
std::size_t RootLength(const std::wstring& full) {
    if (full.size() >= 3 && full[1] == L':') return 3;
    if (full.rfind(L"\\\\", 0) == 0) {
        std::size_t at = full.find(L'\\', 2);
        if (at != std::wstring::npos) at = full.find(L'\\', at + 1);
        return at == std::wstring::npos ? full.size() : at + 1;
    }
    return 0;
}

// A read-only file is made writable before it is replaced or deleted.
void ClearReadOnly(const std::wstring& longPath) {
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attributes & FILE_ATTRIBUTE_READONLY)) {
        return;
    }
    const DWORD rest = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(longPath.c_str(), rest == 0 ? FILE_ATTRIBUTE_NORMAL : rest);
}

// Full access for SYSTEM, the administrators and the running user, on the
// folder and everything created in it; nothing inherited from above.
DWORD MakePrivateSecurity(PSECURITY_DESCRIPTOR& descriptor) {
    descriptor = nullptr;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    std::vector<BYTE> user(256);
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        user.resize(size);
        ok = GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
    }
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(token);
    if (!ok) return error;
    LPWSTR sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return GetLastError();
    const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return GetLastError();
    }
    return 0;
}

}  // namespace

bool IsPlainRelativePath(const std::wstring& path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring step = path.substr(start, end - start);
        if (step.empty() || step.back() == L'.' || step.back() == L' ') return false;  // ".", ".." included
        for (const wchar_t ch : step) {
            if (ch < 0x20 || std::wstring_view(L":*?\"<>|").find(ch) != std::wstring_view::npos) return false;
        }
        if (end == path.size()) return true;
        start = end + 1;
    }
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
    const std::wstring full = FullPath(path);
    std::wstring base = FullPath(folder);
    if (full.empty() || base.empty()) return false;
    base = AddTrailingBackslash(base);
    if (full.size() <= base.size()) return false;
    if (CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()), base.c_str(), static_cast<int>(base.size()),
                             TRUE) != CSTR_EQUAL) {
        return false;
    }
    return full.find_first_not_of(L'\\', base.size()) != std::wstring::npos;
}

bool PathExists(const std::wstring& path) {
    return GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileOperations::FileOperations(InstallerLog& log, ProgressDisplay& display, TempPathQuery tempPath)
    : log_(log), display_(display), tempPath_(std::move(tempPath)) {}

void FileOperations::ShowStep(const std::wstring& item) {
    display_.StepProgress();
    display_.SetStatusText(item);
}

DWORD FileOperations::CopyFileLogged(const std::wstring& source, const std::wstring& target) {
    log_.WriteLog(L"Copy file <<" + source + L">> to <<" + target + L">>");
    const std::wstring to = LongPath(target);
    ClearReadOnly(to);
    if (!CopyFileW(LongPath(source).c_str(), to.c_str(), FALSE)) {
        const DWORD code = GetLastError();
        log_.WriteLog(L"Not able to copy " + source + L" to " + target + L"! Error: " + Number(code) + L"\n");
        return code;
    }
    log_.WriteLog(L"...ok!");
    return 0;
}

int FileOperations::CopyFolder(const std::wstring& target, const std::wstring& source) {
    const std::wstring from = AddTrailingBackslash(source);
    const std::wstring to = AddTrailingBackslash(target);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((AddTrailingBackslash(LongPath(from)) + L"*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::wstring> folders;
    int failures = 0;
    do {
        if (IsFolder(entry)) {
            if (!IsDotName(entry.cFileName)) folders.emplace_back(entry.cFileName);
            continue;
        }
        const std::wstring file = to + entry.cFileName;
        ShowStep(file);
        const std::wstring longTarget = LongPath(file);
        ClearReadOnly(longTarget);
        if (!CopyFileW(LongPath(from + entry.cFileName).c_str(), longTarget.c_str(), FALSE)) {
            const DWORD code = GetLastError();
            log_.WriteLog(L"Not able to copy " + from + entry.cFileName + L" to " + file + L"! Error: " +
                          Number(code) + L"\n");
            ++failures;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // A package's folders may nest; each level of the target is created here
    // so that nothing below the first level is silently left out.
    for (const std::wstring& name : folders) {
        CreateDirectoryW(LongPath(to + name).c_str(), nullptr);
        failures += CopyFolder(to + name, from + name);
    }
    return failures;
}

DWORD FileOperations::DeleteFileLogged(const std::wstring& path) {
    const std::wstring target = LongPath(path);
    ClearReadOnly(target);
    if (DeleteFileW(target.c_str())) return 0;
    const DWORD code = GetLastError();
    if (IsNotFound(code)) return 0;
    log_.WriteLog(L"Not able to delete " + path + L"! Error: " + Number(code));
    return code;
}

DWORD FileOperations::CreateFolderTree(const std::wstring& folder) {
    std::wstring full = FullPath(folder);
    while (full.size() > RootLength(full) && full.back() == L'\\') full.pop_back();
    DWORD error = 0;
    for (std::size_t at = full.find(L'\\', RootLength(full));; at = full.find(L'\\', at + 1)) {
        const std::wstring level = at == std::wstring::npos ? full : full.substr(0, at);
        if (!CreateDirectoryW(LongPath(level).c_str(), nullptr)) {
            const DWORD code = GetLastError();
            if (code != ERROR_ALREADY_EXISTS) error = code;
        }
        if (at == std::wstring::npos) break;
    }
    if (FolderExists(folder)) return 0;
    return error != 0 ? error : static_cast<DWORD>(ERROR_PATH_NOT_FOUND);
}

DWORD FileOperations::DeleteFolder(const std::wstring& folder, bool recurse) {
    OpenRequest request;
    request.access = kFolderWalkAccess;
    OpenItem item;
    DWORD error = 0;
    if (!OpenPathNoFollow(folder, request, item, error)) return IsNotFound(error) ? 0 : error;
    if (item.IsLink()) {
        // The folder itself is a link: only the link goes.
        ShowStep(folder);
        return DeleteOpenItem(item, error) ? 0 : error;
    }
    if (!item.IsFolder()) return 0;  // nothing to search, as for a missing folder
    return DeleteOpenFolder(item, folder, recurse);
}

DWORD FileOperations::DeleteOpenFolder(OpenItem& folder, const std::wstring& shown, bool recurse) {
    std::vector<FolderEntry> entries;
    DWORD error = 0;
    if (!ListFolder(folder, entries, error)) return error;
    bool keptFolder = false;
    for (const FolderEntry& entry : entries) {
        // A folder given with a trailing backslash shows doubled separators.
        error = DeleteInFolder(folder, entry.name, shown + L"\\" + entry.name, recurse, keptFolder);
        if (error != 0) return error;
    }
    if (keptFolder) return 0;
    if ((folder.attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetOpenItemAttributes(folder, folder.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), error)) {
        return error;
    }
    ShowStep(shown);
    if (!DeleteOpenItem(folder, error)) return error;
    folder.handle.reset();
    return 0;
}

DWORD FileOperations::DeleteInFolder(OpenItem& folder, const std::wstring& name, const std::wstring& shown,
                                     bool recurse, bool& keptFolder) {
    OpenItem item;
    DWORD error = 0;
    // Gone meanwhile: nothing left to delete.
    if (!OpenInFolder(folder, name, OpenRequest(), item, error)) return IsNotFound(error) ? 0 : error;
    if (item.IsFolder() && !item.IsLink()) {
        if (!recurse) {
            keptFolder = true;
            return 0;
        }
        // Opened again to list it: whatever stands there now is checked anew.
        OpenRequest walk;
        walk.access = kFolderWalkAccess;
        item = OpenItem();
        if (!OpenInFolder(folder, name, walk, item, error)) return IsNotFound(error) ? 0 : error;
        if (!item.IsLink()) return DeleteOpenFolder(item, shown, true);
    }
    if (!item.IsLink() && (item.attributes & FILE_ATTRIBUTE_READONLY)) {
        // The attribute belongs to the file, not to this one of its names.
        if (item.links > 1) return ERROR_ACCESS_DENIED;
        if (!SetOpenItemAttributes(item, item.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), error)) {
            return error;
        }
    }
    ShowStep(shown);
    return DeleteOpenItem(item, error) ? 0 : error;
}

void FileOperations::DeleteFolderIfEmpty(const std::wstring& folder) {
    if (!PathExists(folder)) {
        log_.WriteLog(L"Directory: " + folder + L" does not exist, nothing to delete!");
        return;
    }
    int count = 0;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((AddTrailingBackslash(LongPath(folder)) + L"*.*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Names of four characters or fewer are not counted.
            if (!IsFolder(entry) && std::wstring(entry.cFileName).size() > 4) ++count;
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    log_.WriteLog(L"Number of files in directory: " + folder + L" - " + Number(count));
    if (count > 0) {
        log_.WriteLog(L"There are still " + Number(count) + L" files in directory: " + folder +
                      L", will not delete directory!");
        return;
    }
    log_.WriteLog(L"No files in directory: " + folder + L", delete it!");
    if (RemoveDirectoryW(LongPath(folder).c_str())) {
        log_.WriteLog(L"Directory deleted!");
    } else {
        const DWORD code = GetLastError();
        log_.WriteLog(L"Problems deleting directory, error: " + Number(code));
    }
}

bool FileOperations::DeleteTempDirectory(const std::wstring& folder) {
    log_.WriteLog(L"DeleteTempDirectory - enter");
    log_.WriteLog(L"Delete " + folder + L"...");
    const std::wstring tempPath = tempPath_();
    bool inside = false;
    if (tempPath.empty()) {
        // Without a temporary path the folder could be anywhere (a relative
        // path names a folder under the current directory): keep it.
        log_.WriteLog(L"No temporary path available, do not delete!");
    } else if (!IsInsideFolder(folder, tempPath)) {
        log_.WriteLog(L"Path is not in temp directory, do not delete!");
    } else {
        inside = true;
        const DWORD error = DeleteFolder(folder, true);
        if (error != 0) log_.WriteLog(L"Not able to delete all of " + folder + L"! Error: " + Number(error));
    }
    log_.WriteLog(L"DeleteTempDirectory - leave");
    return inside;
}

DWORD FileOperations::CreatePrivateFolder(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = MakePrivateSecurity(descriptor);
    if (error != 0) return error;
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const BOOL created = CreateDirectoryW(LongPath(folder).c_str(), &security);
    const DWORD code = created ? 0 : GetLastError();
    LocalFree(descriptor);
    return code;
}

}  // namespace od::installer
