// The data sources over an entry's stored bytes.
#include "zip/data_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log_base.h"
#include "base/progress_monitor.h"
#include "codec/data_transform.h"
#include "text/data_buffer.h"
#include "zip/memory_data.h"

namespace {

std::uint32_t chunkOrDefault(std::uint32_t chunkSize) {
    return chunkSize == 0 ? MemoryDataSource::kDefaultChunk : chunkSize;
}

std::uint64_t clampedAdd(std::uint64_t position, std::int64_t delta, std::uint64_t limit) {
    if (delta < 0) {
        const std::uint64_t back = static_cast<std::uint64_t>(-(delta + 1)) + 1;
        return back >= position ? 0 : position - back;
    }
    const std::uint64_t forward = static_cast<std::uint64_t>(delta);
    return forward >= limit - std::min(position, limit) ? limit : position + forward;
}

// The first match of the little-endian value in bytes[from, length).
bool findInBlock(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t from, std::uint32_t value,
                 std::uint64_t& at) {
    if (length < 4) return false;
    for (std::uint64_t i = from; i + 4 <= length; ++i) {
        const std::uint32_t here = static_cast<std::uint32_t>(bytes[i]) |
                                   (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
                                   (static_cast<std::uint32_t>(bytes[i + 2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
        if (here == value) {
            at = i;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- DataSource

DataSource::~DataSource() = default;

void DataSource::resetSource() {}

bool DataSource::readSource(std::uint8_t*, std::uint32_t, std::uint32_t& count, bool& end, ProgressMonitor*,
                            LogBase&) {
    count = 0;
    end = true;
    return true;
}

bool DataSource::readSourceToBuffer(DataBuffer&, bool& end, std::uint32_t, ProgressMonitor*, LogBase&) {
    end = true;
    return true;
}

bool DataSource::endOfSource() { return true; }
bool DataSource::seekTo(std::uint64_t) { return false; }
bool DataSource::seekBy(std::int64_t) { return false; }
std::uint64_t DataSource::getPosition() { return 0; }
void DataSource::rewindSource() {}
bool DataSource::scanForSignature(std::uint32_t, LogBase&) { return false; }

bool DataSource::discardBytes(std::uint64_t count, ProgressMonitor* progress, LogBase& log) {
    std::vector<std::uint8_t> scratch(kDiscardChunk);
    while (count > 0) {
        std::uint32_t got = 0;
        bool end = false;
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kDiscardChunk));
        if (!readChunk(scratch.data(), want, got, end, progress, log)) return false;
        count -= got;
        if (end || got == 0) return true;
    }
    return true;
}

bool DataSource::readChunk(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                           ProgressMonitor* progress, LogBase& log) {
    count = 0;
    end = false;
    if (!readSource(buffer, maximum, count, end, progress, log)) return false;
    if (count == 0) return true;
    bytesRead_ += count;
    if (computeCrc_) crc_.moreData(buffer, count);
    if (transform_ && !transform_->decode(buffer, count)) {
        log.LogError("Data transform failed.");
        return false;
    }
    if (progress) {
        if (progressMode_) {
            progress->consumeProgress(count, log);
        }
        if (progress->abortCheck(log)) {
            log.LogError("Source read aborted by application callback.");
            return false;
        }
    }
    return true;
}

void DataSource::attachTransform(DataTransform* transform) {
    if (transform == transform_.get()) return;
    transform_.reset(transform);
}

DataTransform* DataSource::detachTransform() { return transform_.release(); }

void DataSource::setComputeCrc(bool on) {
    computeCrc_ = on;
    crc_.beginStream();
}

// ---------------------------------------------------------- MemDataObjSource

void MemDataObjSource::setRange(MemoryData* image, std::uint64_t start, std::uint64_t length) {
    image_ = image;
    start_ = start;
    length_ = length;
    current_ = start;
    remaining_ = length;
}

bool MemDataObjSource::take(std::uint8_t* dest, std::uint32_t want, std::uint32_t& count, LogBase& log) {
    count = 0;
    // Nothing at all lies at or past the image's end.
    if (!image_->copyOut(current_, dest, want, count, log) || (count == 0 && current_ >= image_->getSize())) {
        log.LogError("Failed to get bytes at current index.");
        log.LogDataInt64("curIndex", static_cast<std::int64_t>(current_));
        return false;
    }
    if (count == 0) {
        log.LogDataInt64("curIndex", static_cast<std::int64_t>(current_));
        log.LogError("Number of bytes received at current index was 0.");
        return false;
    }
    current_ += count;
    remaining_ -= count;
    return true;
}

bool MemDataObjSource::readSource(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                                  ProgressMonitor*, LogBase& log) {
    count = 0;
    if (remaining_ == 0) {
        end = true;
        return true;
    }
    if (!buffer || maximum == 0) {
        log.LogError("Internal error: No output buffer provided.");
        return false;
    }
    if (!image_) {
        log.LogError("Internal error: No memData.");
        return false;
    }
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(maximum, remaining_));
    if (!take(buffer, want, count, log)) return false;
    end = remaining_ == 0;
    return true;
}

bool MemDataObjSource::readSourceToBuffer(DataBuffer& out, bool& end, std::uint32_t chunkSize, ProgressMonitor*,
                                          LogBase& log) {
    if (remaining_ == 0) {
        end = true;
        return true;
    }
    if (!image_) {
        log.LogError("Internal error: No memData.");
        return false;
    }
    const std::uint32_t want =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkOrDefault(chunkSize), remaining_));
    std::uint8_t* space = out.appendSpace(want);
    if (!space) {
        log.LogMemoryFailure("readSourceToBuffer", want);
        return false;
    }
    std::uint32_t count = 0;
    const bool ok = take(space, want, count, log);
    out.commitAppend(count);
    if (!ok) return false;
    end = remaining_ == 0;
    return true;
}

bool MemDataObjSource::seekTo(std::uint64_t position) {
    const std::uint64_t offset = std::min(position, length_);
    // A decryptor's key stream and authentication code have taken every byte
    // read so far, in order: moving back would feed bytes to it twice,
    // moving ahead would skip some. Such a source stays where it is.
    if (transform() && start_ + offset != current_) return false;
    current_ = start_ + offset;
    remaining_ = length_ - offset;
    return true;
}

bool MemDataObjSource::seekBy(std::int64_t delta) { return seekTo(clampedAdd(current_ - start_, delta, length_)); }

void MemDataObjSource::rewindSource() { seekTo(0); }

bool MemDataObjSource::scanForSignature(std::uint32_t value, LogBase& log) {
    const std::uint64_t rangeEnd = start_ + length_;
    std::uint64_t position = current_;
    // Matches beyond the range belong to other entries.
    if (image_ && image_->findSignature(position, value, log) && position + 4 <= rangeEnd) {
        seekTo(position + 4 - start_);
        return true;
    }
    seekTo(length_);
    return false;
}

bool MemDataObjSource::discardBytes(std::uint64_t count, ProgressMonitor* progress, LogBase& log) {
    if (transform()) return DataSource::discardBytes(count, progress, log);  // read through the decryptor
    return seekBy(count > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(count));
}

// ---------------------------------------------------------- MemoryDataSource

MemoryDataSource::~MemoryDataSource() { resetSource(); }

void MemoryDataSource::setBlock(const std::uint8_t* block, std::uint64_t length) {
    resetSource();
    block_ = block;
    length_ = block ? length : 0;
}

void MemoryDataSource::takeBlock(std::uint8_t* block, std::uint64_t length) {
    setBlock(block, length);
    ownsBlock_ = block != nullptr;
}

void MemoryDataSource::resetSource() {
    if (ownsBlock_) delete[] block_;
    block_ = nullptr;
    ownsBlock_ = false;
    length_ = 0;
    position_ = 0;
}

bool MemoryDataSource::readSource(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                                  ProgressMonitor*, LogBase& log) {
    count = 0;
    if (position_ >= length_) {
        end = true;
        return true;
    }
    if (!buffer || maximum == 0) {
        log.LogError("Internal error: No output buffer provided.");
        return false;
    }
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(maximum, length_ - position_));
    std::memcpy(buffer, block_ + position_, count);
    position_ += count;
    end = position_ >= length_;
    return true;
}

bool MemoryDataSource::readSourceToBuffer(DataBuffer& out, bool& end, std::uint32_t chunkSize, ProgressMonitor*,
                                          LogBase& log) {
    if (position_ >= length_) {
        end = true;
        return true;
    }
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkOrDefault(chunkSize), length_ - position_));
    if (!out.append(block_ + position_, count)) {
        log.LogMemoryFailure("readSourceToBuffer", count);
        return false;
    }
    position_ += count;
    end = position_ >= length_;
    return true;
}

bool MemoryDataSource::seekTo(std::uint64_t position) {
    position_ = std::min(position, length_);
    return true;
}

bool MemoryDataSource::seekBy(std::int64_t delta) { return seekTo(clampedAdd(position_, delta, length_)); }

bool MemoryDataSource::scanForSignature(std::uint32_t value, LogBase&) {
    std::uint64_t at = 0;
    if (block_ && findInBlock(block_, length_, position_, value, at)) {
        position_ = at + 4;
        return true;
    }
    position_ = length_;
    return false;
}

bool MemoryDataSource::discardBytes(std::uint64_t count, ProgressMonitor*, LogBase&) {
    return seekBy(count > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(count));
}
