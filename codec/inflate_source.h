// inflateFromSource and inflateSource: drive an InflateState from a
// sequential byte source, chunk by chunk, into an output sink.
//
// A source is any type with
//   bool readChunk(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count,
//                  bool& endOfSource, ProgressMonitor* progress, LogBase& log);
//   bool seekBy(std::int64_t delta);
// which is what the entry data sources offer; tests use small stand-ins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "base/log_base.h"
#include "base/progress_monitor.h"
#include "codec/inflate_state.h"
#include "codec/output.h"

namespace od::inflate {

inline constexpr std::uint32_t kDefaultChunkSize = 32768;
inline constexpr std::uint32_t kMinChunkSize = 256;
inline constexpr std::uint32_t kMaxChunkSize = 262144;

// The input buffer: the chunk size asked for, else half, else a quarter.
inline std::unique_ptr<std::uint8_t[]> allocateChunk(std::uint32_t& size) {
    for (int attempt = 0; attempt < 3; ++attempt, size /= 2) {
        std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
        if (buffer) return buffer;
    }
    return nullptr;
}

// An abort asked for through the progress monitor ends the decoding early,
// as a success with what was decoded so far.
inline bool aborted(_twIoParams& io, LogBase& log) {
    return io.progressMonitor != nullptr && io.progressMonitor->abortCheck(log);
}

}  // namespace od::inflate

// Reads chunks until the stream ends, the source ends, a step fails or the
// progress monitor asks to abort. A
// stream that ends early (no final block) still succeeds with what was
// decoded. When the stream ends inside a chunk, the source is moved back to
// just behind the stream; a source that cannot move back (one that deciphers
// as it reads) keeps its place, the bytes after the stream already read.
template <class Source>
bool inflateSource(InflateState& state, Source& source, std::uint32_t chunkSize, _twOutput& out,
                   _twIoParams& io, LogBase& log) {
    LogContextExitor context(log, "inflateSource");
    if (chunkSize == 0) chunkSize = od::inflate::kDefaultChunkSize;
    chunkSize = std::clamp(chunkSize, od::inflate::kMinChunkSize, od::inflate::kMaxChunkSize);
    const std::unique_ptr<std::uint8_t[]> buffer = od::inflate::allocateChunk(chunkSize);
    if (!buffer) return false;

    for (;;) {
        std::uint32_t count = 0;
        bool endOfSource = false;
        if (!source.readChunk(buffer.get(), chunkSize, count, endOfSource, io.progressMonitor, log)) {
            log.LogError("Data source read failed.");
            return false;
        }
        if (count == 0) return true;
        if (od::inflate::aborted(io, log)) return true;
        std::size_t unconsumed = 0;
        if (!state.inflateChunk(buffer.get(), count, &unconsumed, out, io, log)) {
            log.LogError("inflateBlock failed.");
            return false;
        }
        if (state.isDone()) {
            if (unconsumed > 0) source.seekBy(-static_cast<std::int64_t>(unconsumed));
            return true;
        }
        if (od::inflate::aborted(io, log) || endOfSource) return true;
    }
}

// Decodes a raw DEFLATE (or, with deflate64, Deflate64) stream, or with
// zlibFormat a zlib-wrapped one whose Adler-32 is then checked.
template <class Source>
bool inflateFromSource(bool zlibFormat, Source& source, _twOutput& out, bool deflate64,
                       _twIoParams& io, LogBase& log) {
    LogContextExitor context(log, "inflateFromSource");
    std::unique_ptr<InflateState> state(new (std::nothrow) InflateState(deflate64, zlibFormat));
    if (!state) {
        log.LogMemoryFailure("InflateState", sizeof(InflateState));
        return false;
    }
    if (zlibFormat) out.setComputeAdler32(true);
    if (!inflateSource(*state, source, od::inflate::kDefaultChunkSize, out, io, log)) {
        log.LogError("Inflate from source failed.");
        return false;
    }
    if (zlibFormat && out.adler32() != state->trailerAdler32()) {
        log.LogError("Computed and received Adler checksums do NOT match.");
        return false;
    }
    return true;
}
