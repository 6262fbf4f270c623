// POSIX file view: open and mmap. The ANSI code page is UTF-8 here.
#include "pe/exe_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/log_base.h"
#include "base/system.h"
#include "text/data_buffer.h"
#include "text/encoding_convert.h"

namespace od {

ExeFileView::~ExeFileView() {
    if (view_) munmap(view_, size_);
    if (file_ >= 0) close(static_cast<int>(file_));
}

bool ExeFileView::open(const std::string& pathUtf8, LogBase& log) {
    const int fd = ::open(pathUtf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        detail::logOpenFailure(log, pathUtf8, static_cast<std::uint32_t>(errno));
        return false;
    }
    file_ = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize >= 0xFFFFFFFFu) {
        detail::logFileTooLarge(log, pathUtf8, fileSize);
        return false;
    }
    // Windows refuses to map an empty file at the mapping step; say the same here.
    if (fileSize == 0) {
        detail::logMappingFailure(log, "Failed to create file mapping", pathUtf8);
        return false;
    }
    void* view = mmap(nullptr, static_cast<std::size_t>(fileSize), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        detail::logMappingFailure(log, "Failed to map view of file", pathUtf8);
        return false;
    }
    view_ = static_cast<std::uint8_t*>(view);
    size_ = static_cast<std::uint32_t>(fileSize);
    return true;
}

std::string ownExecutablePath() {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        if (buffer.size() >= 65536) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string resourceNameToAnsi(std::u16string_view name) {
    std::vector<std::uint8_t> utf16le;
    utf16le.reserve(2 * name.size());
    for (const char16_t unit : name) {
        utf16le.push_back(static_cast<std::uint8_t>(unit));
        utf16le.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    DataBuffer out;
    LogNull log;
    EncodingConvert converter;
    if (!converter.convert(1200, od::sys::ansiCodePage(), utf16le.data(), utf16le.size(), out, log) || out.isEmpty())
        return {};
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

}  // namespace od
