// MemoryData: the archive image, read-only random access to an archive's
// bytes at absolute 64-bit positions. Memory mode serves a block it usually
// owns; file mode keeps the file open and reads it on demand into one window.
#pragma once

#include <cstdint>

#include "base/file_handle.h"
#include "text/data_buffer.h"
#include "text/string_buffer.h"

class LogBase;

class MemoryData {
public:
    // Chunk size of the forward signature scan in file mode.
    static constexpr std::uint32_t kScanChunk = 20000;

    explicit MemoryData(std::uint32_t mappedZipId) : mappedZipId_(mappedZipId) {}
    virtual ~MemoryData();
    MemoryData(const MemoryData&) = delete;
    MemoryData& operator=(const MemoryData&) = delete;

    std::uint32_t mappedZipId() const { return mappedZipId_; }
    bool isFileMode() const { return fileMode_; }

    // Memory mode over length bytes of block. When owned the block must come
    // from new[] and is released with the image.
    void setData(std::uint8_t* block, std::uint32_t length, bool ownsBlock = true);
    // File mode: opens the file (UTF-8 path) for reading and keeps it open.
    bool setFromFile(const char* utf8Path, LogBase& log);
    // Releases the block or closes the file; the image is then empty.
    void release();

    std::uint64_t getSize() const { return fileMode_ ? fileSize_ : blockLength_; }

    // Exactly size bytes at offset, or null (logged). In file mode the bytes
    // live in the window and stay valid until the next read of this image.
    const std::uint8_t* getBytes(std::uint64_t offset, std::uint32_t size, LogBase& log);
    // Up to size bytes at offset; count is how many (0 with a null result).
    const std::uint8_t* getBytesUpTo(std::uint64_t offset, std::uint32_t size, std::uint32_t& count,
                                     LogBase& log);
    // Copies up to size bytes at offset into dest without touching the
    // window, which usually holds the central directory the next entry is
    // looked up in. In file mode, reads of kDataWindow / 2 bytes or more go
    // straight into dest; smaller ones (local headers, small entries) are
    // served from a second window of kDataWindow bytes, so that extracting
    // many small entries costs one system read per window, not several per
    // entry. count is the number copied (0 at or past the end); false
    // (logged) when the file cannot be read.
    static constexpr std::uint32_t kDataWindow = 64 * 1024;
    bool copyOut(std::uint64_t offset, void* dest, std::uint32_t size, std::uint32_t& count, LogBase& log);
    // Scans forward from position for the little-endian value; on a match
    // position is on it and the result points at its bytes, else null.
    const std::uint8_t* findSignature(std::uint64_t& position, std::uint32_t value, LogBase& log);

    // File mode: a read smaller than this fills the window with up to this
    // many bytes from its offset, and later reads inside the window are served
    // from it. 0 (the default) reads exactly what is asked. The archive object
    // turns it on so that walking a large central directory costs one system
    // read per window instead of several per entry.
    void setReadAhead(std::uint32_t bytes) { readAhead_ = bytes; }

    // Sum of the sizes asked for through getBytes and getBytesUpTo, and the
    // number of file reads made; for the tests that check what an open reads.
    std::uint64_t bytesRequested() const { return bytesRequested_; }
    std::uint64_t fileReads() const { return fileReads_; }
    const StringBuffer& filePath() const { return filePath_; }

private:
    const std::uint8_t* windowHit(std::uint64_t offset, std::uint32_t size) const;
    // Reads up to size bytes at offset into the window; count = bytes read.
    const std::uint8_t* fillWindow(std::uint64_t offset, std::uint32_t size, std::uint32_t& count,
                                   LogBase& log);
    const std::uint8_t* fileBytes(std::uint64_t offset, std::uint32_t size, LogBase& log);
    const std::uint8_t* memoryBytes(std::uint64_t offset, std::uint32_t size, LogBase& log) const;

    std::uint32_t mappedZipId_;
    bool fileMode_ = false;
    bool ownsBlock_ = true;
    std::uint8_t* block_ = nullptr;
    std::uint32_t blockLength_ = 0;

    // Reads size bytes at offset into dest through the file handle.
    bool readFile(std::uint64_t offset, void* dest, std::uint32_t size, std::size_t& got, LogBase& log);

    std::uint64_t dataWindowOffset_ = 0;
    DataBuffer dataWindow_;  // bytes of the last small copyOut read
    bool dataWindowValid_ = false;

    std::uint64_t windowOffset_ = 0;
    DataBuffer window_;  // the window's bytes; its size is the window length
    bool windowValid_ = false;
    StringBuffer filePath_;
    TarnwelHandle file_;
    std::uint64_t fileSize_ = 0;
    std::uint32_t readAhead_ = 0;

    std::uint64_t bytesRequested_ = 0;
    std::uint64_t fileReads_ = 0;
};
