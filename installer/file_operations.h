// The installer's file work on wide-string Windows paths: path helpers, a
// logged file copy, folder copy, recursive folder deletion, deletion of a
// folder that holds no counted files, and the guarded deletion and private
// creation of the extraction folder. Copies and deletions show each item on
// the display. Every system call gets the long form of its path, so trees
// deeper than MAX_PATH are copied and removed like any other.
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

// One or more names joined by "\" or "/": none empty, "." or "..", none
// holding a drive, stream or wildcard character (: * ? " < > |) or a
// control character, none ending with a dot or a space (the system would
// drop those). Such a path can only lead further down from where it starts.
bool IsPlainRelativePath(const std::wstring& path);

// True when `path` names something strictly inside `folder` once both are
// made full paths ("." and ".." steps resolved, "/" read as "\"); letter
// case does not count.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// Whether anything exists at the path.
bool PathExists(const std::wstring& path);
// Whether a folder exists at the path.
bool FolderExists(const std::wstring& path);

struct OpenItem;

class FileOperations {
public:
    FileOperations(InstallerLog& log, ProgressDisplay& display, TempPathQuery tempPath = SystemTempPath);

    // Copies with overwrite and logs the copy and its outcome. A read-only
    // target loses that attribute first. Returns 0 or the system error code.
    DWORD CopyFileLogged(const std::wstring& source, const std::wstring& target);

    // Copies the files of `source` into `target` (which the caller creates),
    // then each sub-folder into a sub-folder of the same name, created here.
    // Each file that cannot be copied is logged; returns how many.
    int CopyFolder(const std::wstring& target, const std::wstring& source);

    // Deletes the file unless it is already gone, clearing read-only first.
    // A failure is logged; returns 0 or the system error code.
    DWORD DeleteFileLogged(const std::wstring& path);

    // Creates the folder and every missing folder above it. Returns 0 or the
    // system error code.
    DWORD CreateFolderTree(const std::wstring& folder);

    // Deletes the folder's files and, with `recurse`, its sub-folders, then
    // the folder. The walk goes by handle: every name is opened inside the
    // folder already open, so no link or junction is ever followed, not
    // even one put in place during the walk; a link found is removed as a
    // link, where the system allows. Names starting with a dot go like any
    // other. Returns 0 or the system error code of the first failing call.
    DWORD DeleteFolder(const std::wstring& folder, bool recurse);

    // Removes the folder (given with a trailing "\") when it holds no file
    // whose name is longer than four characters.
    void DeleteFolderIfEmpty(const std::wstring& folder);

    // Deletes the folder recursively only when it lies inside the temporary
    // path. Returns false, deleting nothing, when there is no temporary path
    // or the folder is not inside it.
    bool DeleteTempDirectory(const std::wstring& folder);

    // Creates the folder afresh, readable and writable only by the user
    // running the installer, SYSTEM and the administrators (not inherited
    // from the temporary folder, where others may create things). Fails,
    // returning the system error code, when anything exists at that name.
    DWORD CreatePrivateFolder(const std::wstring& folder);

private:
    void ShowStep(const std::wstring& item);
    DWORD DeleteOpenFolder(OpenItem& folder, const std::wstring& shown, bool recurse);
    DWORD DeleteInFolder(OpenItem& folder, const std::wstring& name, const std::wstring& shown,
                         bool recurse, bool& keptFolder);

    InstallerLog& log_;
    ProgressDisplay& display_;
    TempPathQuery tempPath_;
};

}  // namespace od::installer
