#include "installer/file_operations.h"

#include <shlwapi.h>

#include <vector>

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

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring WithoutTrailingBackslashes(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// True when `folder` names a folder strictly inside `parent`: it starts with
// the parent's text and what follows is a relative path with at least one
// name and no "." or ".." step that could lead back out.
bool IsInsideFolder(const std::wstring& folder, const std::wstring& parent) {
    if (folder.size() <= parent.size() || folder.compare(0, parent.size(), parent) != 0) return false;
    std::wstring rest = folder.substr(parent.size());
    if (parent.back() != L'\\' && parent.back() != L'/') {
        if (rest[0] != L'\\' && rest[0] != L'/') return false;
        rest.erase(0, 1);
    }
    bool named = false;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = rest.size();
        const std::wstring step = rest.substr(start, end - start);
        if (step == L"." || step == L"..") return false;
        named = named || !step.empty();
        start = end + 1;
    }
    return named;
}

}  // namespace

FileOperations::FileOperations(InstallerLog& log, ProgressDisplay& display, TempPathQuery tempPath)
    : log_(log), display_(display), tempPath_(std::move(tempPath)) {}

void FileOperations::ShowStep(const std::wstring& item) {
    display_.StepProgress();
    display_.SetStatusText(item);
}

void FileOperations::CopyFileLogged(const std::wstring& source, const std::wstring& target) {
    log_.WriteLog(L"Copy file <<" + source + L">> to <<" + target + L">>");
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        const DWORD code = GetLastError();
        log_.WriteLog(L"Not able to copy " + source + L" to " + target + L"! Error: " + Number(code) + L"\n");
        return;
    }
    log_.WriteLog(L"...ok!");
}

void FileOperations::CopyFolder(const std::wstring& target, const std::wstring& source) {
    const std::wstring from = AddTrailingBackslash(source);
    const std::wstring to = AddTrailingBackslash(target);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((from + L"*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> folders;
    do {
        if (IsFolder(entry)) {
            if (!IsDotName(entry.cFileName)) folders.emplace_back(entry.cFileName);
            continue;
        }
        ShowStep(to + entry.cFileName);
        CopyFileW((from + entry.cFileName).c_str(), (to + entry.cFileName).c_str(), FALSE);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // A package's folders may nest; each level of the target is created here
    // so that nothing below the first level is silently left out.
    for (const std::wstring& name : folders) {
        CreateDirectoryW((to + name).c_str(), nullptr);
        CopyFolder(to + name, from + name);
    }
}

DWORD FileOperations::RemoveLink(const std::wstring& path, const WIN32_FIND_DATAW& entry) {
    ShowStep(path);
    const BOOL removed = IsFolder(entry) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    return removed ? 0 : GetLastError();
}

DWORD FileOperations::DeleteFolder(const std::wstring& folder, bool recurse) {
    // A folder that is itself a link: remove the link, never what it shows.
    const std::wstring bare = WithoutTrailingBackslashes(folder);
    WIN32_FIND_DATAW self{};
    self.dwFileAttributes = GetFileAttributesW(bare.c_str());
    if (IsLink(self.dwFileAttributes)) return RemoveLink(bare, self);

    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    bool keptFolder = false;
    DWORD result = 0;
    do {
        if (entry.cFileName[0] == L'.') continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        if (IsLink(entry.dwFileAttributes)) {
            result = RemoveLink(path, entry);
        } else if (IsFolder(entry)) {
            if (recurse) {
                result = DeleteFolder(path, true);
            } else {
                keptFolder = true;
            }
        } else if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
            result = GetLastError();
        } else {
            ShowStep(path);
            if (!DeleteFileW(path.c_str())) result = GetLastError();
        }
        if (result != 0) {
            FindClose(find);
            return result;
        }
    } while (FindNextFileW(find, &entry));
    const DWORD endCode = GetLastError();
    FindClose(find);
    if (endCode != ERROR_NO_MORE_FILES) return endCode;
    if (keptFolder) return 0;

    if (!SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL)) return GetLastError();
    ShowStep(folder);
    if (!RemoveDirectoryW(folder.c_str())) return GetLastError();
    return 0;
}

void FileOperations::DeleteFolderIfEmpty(const std::wstring& folder) {
    if (!PathFileExistsW(folder.c_str())) {
        log_.WriteLog(L"Directory: " + folder + L" does not exist, nothing to delete!");
        return;
    }
    int count = 0;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"*.*").c_str(), &entry);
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
    if (RemoveDirectoryW(folder.c_str())) {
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
        DeleteFolder(folder, true);
    }
    log_.WriteLog(L"DeleteTempDirectory - leave");
    return inside;
}

}  // namespace od::installer
