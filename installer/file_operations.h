// The installer's file work on wide-string Windows paths: path helpers, a
// logged file copy, folder copy, recursive folder deletion, deletion of a
// folder that holds no counted files, and the guarded deletion of the
// extraction folder. Copies and deletions show each item on the display.
#pragma once

#include <windows.h>

#include <string>

#include "installer/installer_environment.h"
#include "installer/installer_log.h"
#include "installer/progress_display.h"

namespace od::installer {

// The text with "\" appended when it is empty or does not end with one.
std::wstring AddTrailingBackslash(const std::wstring& text);
// The text after the last "\" (all of it when there is none).
std::wstring GetFileNamePart(const std::wstring& path);
// The path up to and including its last "\" (empty for a bare name).
std::wstring GetFolderPart(const std::wstring& path);

class FileOperations {
public:
    FileOperations(InstallerLog& log, ProgressDisplay& display, TempPathQuery tempPath = SystemTempPath);

    // Copies with overwrite and logs the copy and its outcome.
    void CopyFileLogged(const std::wstring& source, const std::wstring& target);

    // Copies the files of `source` into `target` (which the caller creates),
    // then each sub-folder into a sub-folder of the same name, created here.
    // Failures are ignored.
    void CopyFolder(const std::wstring& target, const std::wstring& source);

    // Deletes the folder's files and, with `recurse`, its sub-folders, then
    // the folder. Names starting with "." are left alone. A folder link or
    // junction is removed as a link; what it points to is never touched.
    // Returns 0 or the system error code of the first failing call.
    DWORD DeleteFolder(const std::wstring& folder, bool recurse);

    // Removes the folder (given with a trailing "\") when it holds no file
    // whose name is longer than four characters.
    void DeleteFolderIfEmpty(const std::wstring& folder);

    // Deletes the folder recursively only when it lies inside the temporary
    // path. Returns false, deleting nothing, when there is no temporary path
    // or the folder is not inside it.
    bool DeleteTempDirectory(const std::wstring& folder);

private:
    void ShowStep(const std::wstring& item);
    DWORD RemoveLink(const std::wstring& path, const WIN32_FIND_DATAW& entry);

    InstallerLog& log_;
    ProgressDisplay& display_;
    TempPathQuery tempPath_;
};

}  // namespace od::installer
