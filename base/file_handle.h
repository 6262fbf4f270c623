// TarnwelHandle: an open file of the component. The archive image keeps one
// open for as long as it reads an archive from disk; extraction writes its
// output files through one (opened by openFileWin32, file_sys.h).
// Win32 (file_handle_win32.cpp) opens through the extended-length form of
// the full path; POSIX (file_handle_posix.cpp) uses open and pread.
#pragma once

#include <cstddef>
#include <cstdint>

class LogBase;

class TarnwelHandle {
public:
    TarnwelHandle() = default;
    ~TarnwelHandle() { close(); }
    TarnwelHandle(const TarnwelHandle&) = delete;
    TarnwelHandle& operator=(const TarnwelHandle&) = delete;

    // Opens an existing file (UTF-8 path) for reading; others may still read
    // and write it. A failure logs the system error code and text.
    bool openForRead(const char* utf8Path, LogBase& log);
    bool isOpen() const;
    void close();

    // The file's size now; false (logged) when it cannot be had.
    bool getSize(std::uint64_t& size, LogBase& log);

    // Moves the position the next read starts at. False, with the system
    // error logged, when the system refuses.
    bool seek(std::uint64_t offset, LogBase& log);
    std::uint64_t position() const { return position_; }

    // Reads up to count bytes at the position and advances it; got is the
    // number read (fewer only at the end of the file). False, with the
    // system error logged, when the read fails; the position is then unknown
    // and the next read must seek first.
    bool read(void* buffer, std::size_t count, std::size_t& got, LogBase& log);

    // Takes over a handle the file routines opened; a handle held before is
    // closed. The position starts at 0.
    void attach(std::intptr_t native);

    // Writes count bytes at the position and advances it, in pieces of at
    // most 10,000,000 bytes. A failed or short write logs the context
    // "WriteFileError" with the system error.
    bool write(const void* data, std::size_t count, LogBase& log);
    // Moves the position to the end of the file.
    bool seekToEnd(LogBase& log);
    // Sets creation (where the system keeps one), last-access and last-write
    // time, given as seconds since 1970 (UTC).
    bool setFileTime(std::int64_t unixSeconds);

private:
    // The platform's handle: a Win32 HANDLE or a POSIX descriptor; -1
    // (INVALID_HANDLE_VALUE on Win32) when closed.
    std::intptr_t native_ = -1;
    std::uint64_t position_ = 0;
};
