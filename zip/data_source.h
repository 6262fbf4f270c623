// DataSource: a sequential byte source over an entry's stored data, with a
// count of the bytes delivered, an optional CRC-32 of them, an attached
// transform (a decryptor) applied in place, and progress. Two kinds read
// from memory: MemDataObjSource over a range of the archive image and
// MemoryDataSource over a block.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/data_transform.h"
#include "codec/zip_crc.h"

class DataBuffer;
class LogBase;
class MemoryData;
class ProgressMonitor;

class DataSource {
public:
    enum Kind : std::uint32_t {
        kNone = 0,
        kMemoryBlock = 1,  // MemoryDataSource
        kImageRange = 3,   // MemDataObjSource
    };

    // Chunks of discardBytes when the source cannot seek.
    static constexpr std::uint32_t kDiscardChunk = 20000;

    DataSource() = default;
    virtual ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    virtual void resetSource();
    // Up to maximum bytes into buffer; count 0 with end set at the end.
    virtual bool readSource(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                            ProgressMonitor* progress, LogBase& log);
    // Appends up to chunkSize bytes (0: 1024) to out.
    virtual bool readSourceToBuffer(DataBuffer& out, bool& end, std::uint32_t chunkSize, ProgressMonitor* progress,
                                    LogBase& log);
    virtual bool endOfSource();
    virtual bool seekTo(std::uint64_t position);
    virtual bool seekBy(std::int64_t delta);
    virtual std::uint64_t getPosition();
    virtual void rewindSource();
    // Moves just behind the next occurrence of the little-endian value;
    // not found: to the end, false.
    virtual bool scanForSignature(std::uint32_t value, LogBase& log);
    virtual bool discardBytes(std::uint64_t count, ProgressMonitor* progress, LogBase& log);

    // The read decoders call: readSource, then the byte count, the CRC-32
    // (of the bytes as read), the transform and the progress report. An
    // abort through the monitor logs "Source read aborted by application
    // callback." and fails.
    bool readChunk(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                   ProgressMonitor* progress, LogBase& log);

    // Takes ownership; a previous, different transform is released.
    void attachTransform(DataTransform* transform);
    // Hands the transform back to the caller without releasing it.
    DataTransform* detachTransform();
    DataTransform* transform() const { return transform_.get(); }

    void setComputeCrc(bool on);
    std::uint32_t crc32() const { return crc_.endStream(); }
    std::uint64_t bytesRead() const { return bytesRead_; }
    std::uint32_t sourceKind() const { return kind_; }
    // Progress mode: the monitor is told every byte read; otherwise it only
    // gets the chance to abort.
    void setProgressMode(bool on) { progressMode_ = on; }
    bool progressMode() const { return progressMode_; }

protected:
    explicit DataSource(std::uint32_t kind) : kind_(kind) {}

private:
    ZipCRC crc_;
    bool computeCrc_ = false;
    std::unique_ptr<DataTransform> transform_;
    std::uint64_t bytesRead_ = 0;
    std::uint32_t kind_ = kNone;
    bool progressMode_ = false;
};

// A range of the archive image. The image is not owned and must outlive the
// source. With a transform attached it only moves forward by reading: its
// seeks fail, and discarded bytes are read through the transform.
class MemDataObjSource : public DataSource {
public:
    MemDataObjSource() : DataSource(kImageRange) {}

    void setRange(MemoryData* image, std::uint64_t start, std::uint64_t length);

    bool readSource(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                    ProgressMonitor* progress, LogBase& log) override;
    bool readSourceToBuffer(DataBuffer& out, bool& end, std::uint32_t chunkSize, ProgressMonitor* progress,
                            LogBase& log) override;
    bool endOfSource() override { return remaining_ == 0; }
    std::uint64_t remaining() const { return remaining_; }
    bool seekTo(std::uint64_t position) override;
    bool seekBy(std::int64_t delta) override;
    std::uint64_t getPosition() override { return current_ - start_; }
    void rewindSource() override;
    bool scanForSignature(std::uint32_t value, LogBase& log) override;
    bool discardBytes(std::uint64_t count, ProgressMonitor* progress, LogBase& log) override;

private:
    // Copies up to want bytes (want > 0) from the current position into dest
    // and moves past them; a read failure or no bytes at all is logged.
    bool take(std::uint8_t* dest, std::uint32_t want, std::uint32_t& count, LogBase& log);

    MemoryData* image_ = nullptr;
    std::uint64_t start_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t remaining_ = 0;
    std::uint64_t current_ = 0;  // absolute position in the image
};

// A block of memory, owned or not.
class MemoryDataSource : public DataSource {
public:
    static constexpr std::uint32_t kDefaultChunk = 1024;

    MemoryDataSource() : DataSource(kMemoryBlock) {}
    ~MemoryDataSource() override;

    // Binds to a block the source does not own; position 0.
    void setBlock(const std::uint8_t* block, std::uint64_t length);
    // Binds to a block from new[] that the source releases.
    void takeBlock(std::uint8_t* block, std::uint64_t length);

    void resetSource() override;
    bool readSource(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count, bool& end,
                    ProgressMonitor* progress, LogBase& log) override;
    bool readSourceToBuffer(DataBuffer& out, bool& end, std::uint32_t chunkSize, ProgressMonitor* progress,
                            LogBase& log) override;
    bool endOfSource() override { return position_ >= length_; }
    bool seekTo(std::uint64_t position) override;
    bool seekBy(std::int64_t delta) override;
    std::uint64_t getPosition() override { return position_; }
    void rewindSource() override { position_ = 0; }
    bool scanForSignature(std::uint32_t value, LogBase& log) override;
    bool discardBytes(std::uint64_t count, ProgressMonitor* progress, LogBase& log) override;

private:
    const std::uint8_t* block_ = nullptr;
    bool ownsBlock_ = false;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
};
