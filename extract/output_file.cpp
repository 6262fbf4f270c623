// The file and buffer output sinks.
#include "extract/output_file.h"

#include "base/log_base.h"
#include "text/data_buffer.h"

OutputFile::~OutputFile() { closeFile(); }

bool OutputFile::create(const std::string& path, const od::FileOpenMode& mode, int& fileOpenError, LogBase* log) {
    CritSecExitor lock(lock_);
    closeFile();
    path_ = path;
    mode_ = mode;
    mode_.write = true;
    written_ = 0;
    file_ = od::openFileWin32(path, mode_, fileOpenError, log);
    return isOpen();
}

bool OutputFile::writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase& log) {
    CritSecExitor lock(lock_);
    if (!isOpen()) return false;
    if (!file_->write(data, count, log)) return false;
    written_ += count;
    return true;
}

bool OutputFile::seekToEnd(LogBase& log) {
    CritSecExitor lock(lock_);
    return isOpen() && file_->seekToEnd(log);
}

bool OutputFile::seekTo(std::uint64_t position, LogBase& log) {
    CritSecExitor lock(lock_);
    return isOpen() && file_->seek(position, log);
}

std::uint64_t OutputFile::currentPosition() {
    CritSecExitor lock(lock_);
    return isOpen() ? file_->position() : 0;
}

bool OutputFile::startOver(LogBase& log) {
    CritSecExitor lock(lock_);
    if (written_ == 0) return true;
    closeFile();
    od::deleteFileRetry(path_, &log);
    int fileOpenError = 0;
    const std::string path = path_;
    return create(path, mode_, fileOpenError, &log);
}

bool OutputFile::setFileTime(std::int64_t unixSeconds, LogBase& log) {
    CritSecExitor lock(lock_);
    if (isOpen()) return file_->setFileTime(unixSeconds);
    if (path_.empty()) {
        log.LogError("Cannot set file time because output file path is empty. (1a)");
        return false;
    }
    return od::setFileTimeByPath(path_, unixSeconds);
}

void OutputFile::closeFile() {
    CritSecExitor lock(lock_);
    file_.reset();
}

bool OutputDataBuffer::writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase& log) {
    if (target_.append(data, count)) return true;
    log.LogMemoryFailure("OutputDataBuffer", count);
    return false;
}

bool OutputDataBuffer::startOver(LogBase&) {
    target_.clear();
    return true;
}
