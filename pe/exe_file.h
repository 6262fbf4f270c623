// The platform side of reading an executable: the read-only mapping of a
// whole file, the path of the running program, and the conversion of a
// resource name to the process's ANSI code page. Win32 in exe_file_win32.cpp
// (CreateFileW, CreateFileMapping, MapViewOfFile), POSIX in exe_file_posix.cpp
// (open, mmap; the ANSI code page is UTF-8 there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class LogBase;

namespace od {

class ExeFileView {
public:
    ExeFileView() = default;
    ~ExeFileView();  // unmaps the view, closes the mapping and the file
    ExeFileView(const ExeFileView&) = delete;
    ExeFileView& operator=(const ExeFileView&) = delete;

    // Opens an existing file for reading (shared for reading and writing) and
    // maps all of it. Failures log their own lines: "Failed to open file (3)"
    // with "utf8Filename" and "osErrorInfo"; "Failed to create file mapping"
    // or "Failed to map view of file" with "filename". An unavailable file
    // size logs nothing.
    bool open(const std::string& pathUtf8, LogBase& log);

    const std::uint8_t* data() const { return view_; }
    std::uint32_t size() const { return size_; }

private:
    std::intptr_t file_ = -1;      // HANDLE or file descriptor
    void* mapping_ = nullptr;      // file-mapping HANDLE (Win32 only)
    std::uint8_t* view_ = nullptr;
    std::uint32_t size_ = 0;
};

// The running program's own file as UTF-8; empty when it cannot be found.
std::string ownExecutablePath();

// A resource name (UTF-16 units) in the process's ANSI code page, the whole
// name converted; characters the code page lacks become its default character.
std::string resourceNameToAnsi(std::u16string_view name);

}  // namespace od

namespace od::detail {

// Failure lines shared by both platforms' ExeFileView::open.
void logOpenFailure(LogBase& log, const std::string& pathUtf8, std::uint32_t osError);
void logMappingFailure(LogBase& log, const char* line, const std::string& pathUtf8);
// A file of 4 GiB or more cannot be described by the 32-bit size the reader keeps.
void logFileTooLarge(LogBase& log, const std::string& pathUtf8, std::uint64_t size);

}  // namespace od::detail
