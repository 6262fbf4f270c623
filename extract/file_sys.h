// The component's file routines: folders, file creation, deletion and
// attributes over UTF-8 paths that may use '/' or '\' as separator. Win32
// (file_sys_win32.cpp) reaches every file function through the
// extended-length form of the full path and retries the transient failures;
// POSIX (file_sys_posix.cpp) keeps the same path rules and maps attributes
// to permission bits. The portable walk of ensureDir is in file_sys.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_handle.h"

class LogBase;

namespace od {

// Why an open failed (fileOpenError).
enum FileOpenError : int {
    kFileOpenOk = 0,
    kFileOpenAccess = 1,        // access denied, sharing or lock violation
    kFileOpenPathNotFound = 2,  // a folder of the path is missing
    kFileOpenOther = 3,
};

// File attributes in Windows numbering.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;

// The folders of a file path exist (creating them); folderPart, when given,
// receives the folder text that was ensured.
bool ensureFile(const char* filePath, std::string* folderPart, LogBase* log);

// The folder exists (creating it and its parents). created, when given,
// receives each folder this call created.
bool ensureDir(const std::string& dirPath, std::vector<std::string>* created, LogBase* log);

// How openFileWin32 opens: read, write or both; exclusive = no sharing;
// hidden = create with the hidden attribute; append = start at the end;
// clean = repair the path first (cleanWindowsPath, device names when
// writing); createNew = with write only, the file must not exist yet, so
// nothing already at the path (a link included) is ever opened.
struct FileOpenMode {
    bool read = false;
    bool write = false;
    bool exclusive = false;
    bool hidden = false;
    bool append = false;
    bool clean = false;
    bool createNew = false;
};

// Opens or creates a file: read only opens an existing file, write only
// creates (or truncates) it, read and write opens or creates it. A
// read-only file in the way has its bit cleared and the open is tried once
// more. On failure returns null with fileOpenError set.
std::unique_ptr<TarnwelHandle> openFileWin32(const std::string& path, const FileOpenMode& mode, int& fileOpenError,
                                             LogBase* log);

// Opens an existing folder so that its times can be set (no log); null on
// failure.
std::unique_ptr<TarnwelHandle> openDirectoryForTimes(const std::string& path);

// Sets creation (where the system keeps one), access and write time of a
// file or folder, as seconds since 1970 (UTC).
bool setFileTimeByPath(const std::string& path, std::int64_t unixSeconds);

// The path as the system's file functions get it: on Win32 the
// extended-length form of the full path (UTF-8 here; converted at the call),
// on POSIX the path with '/' separators.
std::string buildLongPath(const std::string& path);

// Deletes a file; a read-only file has its bit cleared and the delete is
// tried again. Logs "failedToDeleteFilepath" on failure when a log is given.
bool deleteFileRetry(const std::string& path, LogBase* log);

// Attributes by path (Windows numbering). The setter repairs the path with
// cleanWindowsPath first; setFileAttributesClean takes a repaired path.
bool setFileAttributesUtf8(const std::string& path, std::uint32_t attributes);
bool setFileAttributesClean(const std::string& cleanPath, std::uint32_t attributes);
bool getFileAttributesUtf8(const std::string& path, std::uint32_t& attributes, std::uint32_t& systemError,
                           LogBase* log);

// Any file-system object at the path.
bool pathExists(const std::string& path);

}  // namespace od
