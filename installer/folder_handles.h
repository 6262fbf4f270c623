// Files and folders reached through an open folder handle. Each name is
// opened inside the folder the handle holds, never through a path that
// could be re-resolved; a link or junction in its place is opened as itself;
// and what got opened is checked to be that very name in that very folder.
// So a link put in place at any moment is never followed -- also where the
// system follows one although asked not to (Wine opens the target of a host
// symbolic link), which the check catches.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace od::installer {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// The path as the system's file functions take it beyond MAX_PATH: "\\?\"
// and the full path, the form the archive component writes through.
std::wstring LongPath(const std::wstring& path);

// An open file, folder or link with what the handle says about it: its
// attributes, its number of names, and its path from the volume's root.
struct OpenItem {
    UniqueHandle handle;
    std::wstring path;
    DWORD attributes = 0;
    DWORD links = 0;  // names the file has (hard links)

    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// The error an open reports when what it reached is not the name it was
// given in the folder it was given (a link was followed).
inline constexpr DWORD kErrorNotTheNamedItem = ERROR_CANT_RESOLVE_FILENAME;

// How an item is opened: NT access, sharing, disposition (FILE_OPEN,
// FILE_CREATE) and options (FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE).
struct OpenRequest {
    ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    ULONG disposition = FILE_OPEN;
    ULONG options = 0;
};

// Access that lets a folder be listed, walked into and removed.
inline constexpr ACCESS_MASK kFolderWalkAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// Opens `name` (a single name) inside the open folder `folder`. False, with
// `error` (a system error code), when it cannot be opened or is not that
// name in that folder (kErrorNotTheNamedItem).
bool OpenInFolder(const OpenItem& folder, const std::wstring& name, const OpenRequest& request, OpenItem& item,
                  DWORD& error);

// Opens the last name of `path` as OpenInFolder does, inside its folder
// (which is opened as usual: links on the way there are followed).
bool OpenPathNoFollow(const std::wstring& path, const OpenRequest& request, OpenItem& item, DWORD& error);

struct FolderEntry {
    std::wstring name;
    DWORD attributes;
};

// The entries of an open folder, "." and ".." left out.
bool ListFolder(const OpenItem& folder, std::vector<FolderEntry>& entries, DWORD& error);

// Marks the open item for deletion; it goes when its handle is closed.
bool DeleteOpenItem(OpenItem& item, DWORD& error);
// Replaces the item's attributes (FILE_ATTRIBUTE_NORMAL for none).
bool SetOpenItemAttributes(OpenItem& item, DWORD attributes, DWORD& error);

// True for "file or folder not there" codes.
bool IsNotFound(DWORD error);

}  // namespace od::installer
