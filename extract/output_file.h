// OutputFile: the output sink that writes an entry to a file on disk, and
// OutputDataBuffer, the sink that appends to a caller's buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/crit_sec.h"
#include "codec/output.h"
#include "extract/file_sys.h"

class DataBuffer;

class OutputFile : public _twOutput {
public:
    OutputFile() = default;
    ~OutputFile() override;

    // Creates (or replaces) the file through openFileWin32 with write access.
    // fileOpenError receives the error class on failure.
    bool create(const std::string& path, const od::FileOpenMode& mode, int& fileOpenError, LogBase* log);

    bool writeRaw(const void* data, std::size_t count, _twIoParams& io, LogBase& log) override;
    bool seekToEnd(LogBase& log) override;
    bool seekTo(std::uint64_t position, LogBase& log) override;
    std::uint64_t currentPosition() override;
    // A file with bytes in it is closed, deleted and created again.
    bool startOver(LogBase& log) override;

    // Creation, access and write time, through the open handle or else by
    // path.
    bool setFileTime(std::int64_t unixSeconds, LogBase& log);
    void closeFile();
    bool isOpen() const { return file_ && file_->isOpen(); }
    const std::string& path() const { return path_; }

private:
    TarnwelCritSec lock_;
    std::unique_ptr<TarnwelHandle> file_;
    od::FileOpenMode mode_;
    std::string path_;
    std::uint64_t written_ = 0;
};

class OutputDataBuffer : public _twOutput {
public:
    // The buffer is the caller's and must outlive the sink.
    explicit OutputDataBuffer(DataBuffer& target) : target_(target) {}

    bool writeRaw(const void* data, std::size_t count, _twIoParams& io, LogBase& log) override;
    bool startOver(LogBase& log) override;

private:
    DataBuffer& target_;
};
