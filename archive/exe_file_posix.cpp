// POSIX file view: open and mmap. The ANSI code page is UTF-8 here.
#include "archive/exe_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "archive/log_base.h"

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
    std::string out;
    out.reserve(name.size());
    auto put = [&out](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const std::uint32_t unit = name[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            put(0x10000 + ((unit - 0xD800) << 10) + (name[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            put(0xFFFD);  // a lone surrogate has no UTF-8 form
        } else {
            put(unit);
        }
    }
    return out;
}

}  // namespace od
