// MemoryData: memory mode, file mode with its window, signature scan.
#include "zip/memory_data.h"

#include <algorithm>
#include <cstring>

#include "base/log_base.h"
#include "zip/byte_cursor.h"

MemoryData::~MemoryData() { release(); }

void MemoryData::release() {
    if (block_ && ownsBlock_) delete[] block_;
    block_ = nullptr;
    blockLength_ = 0;
    file_.close();
    fileSize_ = 0;
    window_.release();
    windowValid_ = false;
    dataWindow_.release();
    dataWindowValid_ = false;
    fileMode_ = false;
}

void MemoryData::setData(std::uint8_t* block, std::uint32_t length, bool ownsBlock) {
    release();
    block_ = block;
    blockLength_ = block ? length : 0;
    ownsBlock_ = ownsBlock;
}

bool MemoryData::setFromFile(const char* utf8Path, LogBase& log) {
    release();
    filePath_.assign(utf8Path ? utf8Path : "");
    if (!file_.openForRead(filePath_.data(), log) || !file_.getSize(fileSize_, log)) {
        file_.close();
        log.LogError("Failed to set MemoryData from file.");
        log.LogData("filePath", filePath_.data());
        return false;
    }
    fileMode_ = true;
    return true;
}

const std::uint8_t* MemoryData::getBytes(std::uint64_t offset, std::uint32_t size, LogBase& log) {
    bytesRequested_ += size;
    return fileMode_ ? fileBytes(offset, size, log) : memoryBytes(offset, size, log);
}

const std::uint8_t* MemoryData::memoryBytes(std::uint64_t offset, std::uint32_t size, LogBase& log) const {
    if (offset >= blockLength_) {
        log.LogError("Address is beyond data length");
        log.LogDataInt64("addr64", static_cast<std::int64_t>(offset));
        log.LogDataInt64("dataLen", blockLength_);
        return nullptr;
    }
    if (size > blockLength_ - offset) {
        log.LogError("Not enough bytes remaining to fulfill memory-data request.");
        return nullptr;
    }
    return block_ + offset;
}

const std::uint8_t* MemoryData::windowHit(std::uint64_t offset, std::uint32_t size) const {
    if (!windowValid_ || offset < windowOffset_) return nullptr;
    const std::uint64_t into = offset - windowOffset_;
    if (into > window_.size() || size > window_.size() - into) return nullptr;
    return window_.data() + into;
}

const std::uint8_t* MemoryData::fileBytes(std::uint64_t offset, std::uint32_t size, LogBase& log) {
    if (const std::uint8_t* hit = windowHit(offset, size)) return hit;
    // A position at or past the end fails the way a memory image does, and a
    // request that runs past the end is refused before anything is allocated
    // for it (a size field of a broken archive can ask for gigabytes).
    if (offset >= fileSize_) {
        log.LogError("Address is beyond data length");
        log.LogDataInt64("addr64", static_cast<std::int64_t>(offset));
        log.LogDataInt64("dataLen", static_cast<std::int64_t>(fileSize_));
        return nullptr;
    }
    if (size > fileSize_ - offset) {
        log.LogError("File access error: did not read full requested amount of data.");
        log.LogDataInt64("addr64", static_cast<std::int64_t>(offset));
        log.LogDataInt64("numBytes", size);
        return nullptr;
    }
    std::uint32_t count = 0;
    const std::uint8_t* bytes = fillWindow(offset, size, count, log);
    if (!bytes) return nullptr;
    if (count < size) {
        // The file shrank since it was opened.
        log.LogError("File access error: did not read full requested amount of data.");
        log.LogDataInt64("addr64", static_cast<std::int64_t>(offset));
        log.LogDataInt64("numBytes", size);
        return nullptr;
    }
    return bytes;
}

const std::uint8_t* MemoryData::fillWindow(std::uint64_t offset, std::uint32_t size, std::uint32_t& count,
                                           LogBase& log) {
    count = 0;
    if (!file_.isOpen()) {
        log.LogError("File handle is already closed.");
        return nullptr;
    }
    const std::uint64_t left = offset < fileSize_ ? fileSize_ - offset : 0;
    std::uint64_t want = size;
    if (want < readAhead_) want = readAhead_;
    want = std::min<std::uint64_t>(want, left);

    windowValid_ = false;
    window_.clear();
    std::uint8_t* space = want ? window_.appendSpace(static_cast<std::size_t>(want)) : window_.appendSpace(1);
    if (!space) {
        log.LogMemoryFailure("fileWindow", want);
        return nullptr;
    }
    if (file_.position() != offset && !file_.seek(offset, log)) {
        log.LogError("Failed to set file pointer.");
        return nullptr;
    }
    std::size_t got = 0;
    ++fileReads_;
    if (!file_.read(space, static_cast<std::size_t>(want), got, log)) {
        log.LogError("Failed to read file bytes to buffer.");
        return nullptr;
    }
    window_.commitAppend(got);
    windowOffset_ = offset;
    windowValid_ = true;
    count = static_cast<std::uint32_t>(std::min<std::size_t>(got, size));
    return window_.data();
}

const std::uint8_t* MemoryData::getBytesUpTo(std::uint64_t offset, std::uint32_t size, std::uint32_t& count,
                                             LogBase& log) {
    bytesRequested_ += size;
    count = 0;
    if (!fileMode_) {
        if (offset >= blockLength_) return nullptr;
        count = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockLength_ - offset, size));
        return block_ + offset;
    }
    if (const std::uint8_t* hit = windowHit(offset, size)) {
        count = size;
        return hit;
    }
    if (offset >= fileSize_) return nullptr;
    const std::uint8_t* bytes = fillWindow(offset, size, count, log);
    return count ? bytes : nullptr;
}

const std::uint8_t* MemoryData::findSignature(std::uint64_t& position, std::uint32_t value, LogBase& log) {
    if (!fileMode_) {
        if (blockLength_ < 4) return nullptr;
        for (; position + 4 <= blockLength_; ++position) {
            if (od::loadLe32(block_ + position) == value) return block_ + position;
        }
        return nullptr;
    }
    // Chunks overlap by three bytes, so a value that straddles two chunks is
    // still seen whole in the second.
    for (;;) {
        std::uint32_t count = 0;
        const std::uint8_t* chunk = getBytesUpTo(position, kScanChunk, count, log);
        if (!chunk || count < 4) return nullptr;
        for (std::uint32_t i = 0; i + 4 <= count; ++i) {
            if (od::loadLe32(chunk + i) == value) {
                position += i;
                return chunk + i;
            }
        }
        position += count - 3;
    }
}

bool MemoryData::readFile(std::uint64_t offset, void* dest, std::uint32_t size, std::size_t& got, LogBase& log) {
    got = 0;
    if (!file_.isOpen()) {
        log.LogError("File handle is already closed.");
        return false;
    }
    if (file_.position() != offset && !file_.seek(offset, log)) {
        log.LogError("Failed to set file pointer.");
        return false;
    }
    ++fileReads_;
    if (!file_.read(dest, size, got, log)) {
        log.LogError("Failed to read file bytes to buffer.");
        return false;
    }
    return true;
}

bool MemoryData::copyOut(std::uint64_t offset, void* dest, std::uint32_t size, std::uint32_t& count, LogBase& log) {
    bytesRequested_ += size;
    count = 0;
    if (!fileMode_) {
        if (offset >= blockLength_) return true;
        count = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockLength_ - offset, size));
        std::memcpy(dest, block_ + offset, count);
        return true;
    }
    if (const std::uint8_t* hit = windowHit(offset, size)) {
        std::memcpy(dest, hit, size);
        count = size;
        return true;
    }
    if (offset >= fileSize_) return true;
    const std::uint32_t available = static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize_ - offset, size));
    if (dataWindowValid_ && offset >= dataWindowOffset_ &&
        offset - dataWindowOffset_ + available <= dataWindow_.size()) {
        std::memcpy(dest, dataWindow_.data() + (offset - dataWindowOffset_), available);
        count = available;
        return true;
    }
    std::size_t got = 0;
    if (size >= kDataWindow / 2) {
        if (!readFile(offset, dest, size, got, log)) return false;
        count = static_cast<std::uint32_t>(got);
        return true;
    }
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize_ - offset, kDataWindow));
    dataWindowValid_ = false;
    dataWindow_.clear();
    std::uint8_t* space = dataWindow_.appendSpace(want);
    if (!space) {
        log.LogMemoryFailure("dataWindow", want);
        return false;
    }
    if (!readFile(offset, space, want, got, log)) return false;
    dataWindow_.commitAppend(got);
    dataWindowOffset_ = offset;
    dataWindowValid_ = true;
    count = static_cast<std::uint32_t>(std::min<std::size_t>(got, size));
    std::memcpy(dest, space, count);
    return true;
}
