// TarnwelHandle on POSIX: open, pread and fstat.
#include "base/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log_base.h"

bool TarnwelHandle::openForRead(const char* utf8Path, LogBase& log) {
    close();
    int fd;
    do {
        fd = ::open(utf8Path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        log.LogLastWindowsError();
        return false;
    }
    native_ = fd;
    position_ = 0;
    return true;
}

bool TarnwelHandle::isOpen() const { return native_ >= 0; }

void TarnwelHandle::close() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
    native_ = -1;
    position_ = 0;
}

bool TarnwelHandle::getSize(std::uint64_t& size, LogBase& log) {
    struct stat info;
    if (native_ < 0 || ::fstat(static_cast<int>(native_), &info) != 0) {
        if (native_ >= 0) log.LogLastWindowsError();
        size = 0;
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// The reads are positioned (pread), so seeking only notes the position.
bool TarnwelHandle::seek(std::uint64_t offset, LogBase&) {
    if (native_ < 0) return false;
    position_ = offset;
    return true;
}

bool TarnwelHandle::read(void* buffer, std::size_t count, std::size_t& got, LogBase& log) {
    got = 0;
    if (native_ < 0) return false;
    const std::uint64_t offset = position_;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < count) {
        const ssize_t n = ::pread(static_cast<int>(native_), out + got, count - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            log.LogLastWindowsError();
            return false;
        }
        if (n == 0) break;  // end of file
        got += static_cast<std::size_t>(n);
    }
    position_ = offset + got;
    return true;
}

void TarnwelHandle::attach(std::intptr_t native) {
    close();
    native_ = native;
}

bool TarnwelHandle::write(const void* data, std::size_t count, LogBase& log) {
    constexpr std::size_t kMaxPiece = 10000000;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const std::size_t piece = count < kMaxPiece ? count : kMaxPiece;
        const ssize_t n = native_ < 0 ? -1 : ::pwrite(static_cast<int>(native_), bytes, piece,
                                                       static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            LogContextExitor context(log, "WriteFileError");
            log.LogWindowsError(static_cast<std::uint32_t>(error));
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        position_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool TarnwelHandle::seekToEnd(LogBase& log) {
    std::uint64_t size = 0;
    if (!getSize(size, log)) return false;
    position_ = size;
    return true;
}

bool TarnwelHandle::setFileTime(std::int64_t unixSeconds) {
    if (native_ < 0) return false;
    timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    return ::futimens(static_cast<int>(native_), times) == 0;
}
