// _twOutput: the base of the component's output sinks. Producers (the stored
// copy, the decoders) call writeBytes; a sink supplies the raw write and the
// positioning operations. The base keeps the byte count, the write-error flag
// and the optional Adler-32 of everything written.
#pragma once

#include <cstddef>
#include <cstdint>

class LogBase;
class ProgressMonitor;

// What travels with every read and write of one operation.
struct _twIoParams {
    ProgressMonitor* progressMonitor = nullptr;  // absent on the installer's road
};

class _twOutput {
public:
    _twOutput() = default;
    _twOutput(const _twOutput&) = delete;
    _twOutput& operator=(const _twOutput&) = delete;

    // The sink write: Adler-32 when switched on, the raw write, the byte
    // count, then progress (with reportBytes the count advances the monitor,
    // else it is only asked whether to abort). A failed raw write logs
    // "Failed to write bytes.", an abort "Output aborted by application
    // callback."; both set the write-error flag. Writing nothing succeeds.
    bool writeBytes(const void* data, std::size_t count, _twIoParams& io, LogBase& log);

    // The sink's own operations; the base versions do nothing and succeed.
    virtual bool writeRaw(const void* data, std::size_t count, _twIoParams& io, LogBase& log);
    virtual bool seekToEnd(LogBase& log);
    virtual bool seekTo(std::uint64_t position, LogBase& log);
    virtual std::uint64_t currentPosition();
    virtual bool startOver(LogBase& log);
    virtual ~_twOutput();

    // Adler-32 over the bytes written from now on (zlib-wrapped streams).
    void setComputeAdler32(bool on);
    std::uint32_t adler32() const { return adler32_; }

    // Whether progress advances with every byte written.
    void setReportBytes(bool on) { reportBytes_ = on; }
    bool reportBytes() const { return reportBytes_; }

    bool writeFailed() const { return writeError_; }
    std::uint64_t bytesWritten() const { return bytesWritten_; }

private:
    bool writeError_ = false;
    bool computeAdler32_ = false;
    bool reportBytes_ = false;
    std::uint32_t adler32_ = 1;
    std::uint64_t bytesWritten_ = 0;
};
