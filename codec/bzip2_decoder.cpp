// The bzip2 decoder: libbzip2's decompression interface fed from a 20,000
// byte input buffer into a 20,000 byte output buffer.
#include "codec/bzip2_decoder.h"

#include <bzlib.h>

#include <memory>
#include <new>

#include "base/log_base.h"
#include "codec/heap_alloc.h"
#include "codec/stream_input.h"

namespace {

// The library's tables (some 3.6 MB for 900 kB blocks) come from the
// decoders' block allocator, like the other decoders' models.
void* allocate(void*, int items, int size) {
    return od::codec::allocateBlock(static_cast<std::size_t>(items) * static_cast<std::size_t>(size));
}
void release(void*, void* block) { od::codec::freeBlock(block); }

// Ends the library's stream however decoding ends.
struct Bzip2Stream {
    bz_stream stream{};
    bool open = false;
    ~Bzip2Stream() {
        if (open) BZ2_bzDecompressEnd(&stream);
    }
};

}  // namespace

bool TarnwelBzip2::decompress(ByteSource& source, _twOutput& out, _twIoParams& io, LogBase& log) {
    StreamInput input(source);
    if (!input.allocate(kBufferSize, log)) return false;
    std::unique_ptr<char[]> output(new (std::nothrow) char[kBufferSize]);
    if (!output) {
        log.LogMemoryFailure("bzip2 output buffer", kBufferSize);
        return false;
    }
    if (!input.refill(io, log)) return false;
    if (input.ended()) return true;

    Bzip2Stream bz;
    bz.stream.bzalloc = allocate;
    bz.stream.bzfree = release;
    const int init = BZ2_bzDecompressInit(&bz.stream, 0, 0);
    if (init != BZ_OK) {
        log.LogDataLong("BzipErrorCode", init);
        log.LogError("Failed to initialize Bzip2 decompression");
        return false;
    }
    bz.open = true;
    for (;;) {
        if (input.available() == 0 && !input.ended() && !input.refill(io, log)) return false;
        // libbzip2 does not write through next_in.
        bz.stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.next));
        bz.stream.avail_in = static_cast<unsigned>(input.available());
        bz.stream.next_out = output.get();
        bz.stream.avail_out = kBufferSize;
        const int result = BZ2_bzDecompress(&bz.stream);
        input.next = input.end - bz.stream.avail_in;
        const unsigned produced = kBufferSize - bz.stream.avail_out;
        if (result != BZ_OK && result != BZ_STREAM_END) {
            log.LogDataLong("BzipErrorCode", result);
            log.LogError("Failed to Bzip2 decompress data");
            return false;
        }
        if (produced > 0 && !od::codec::writeDecoded(out, reinterpret_cast<const std::uint8_t*>(output.get()),
                                                     produced, io, log,
                                                     "Failed to send Bzip2 decompressed bytes to output")) {
            return false;
        }
        if (result == BZ_STREAM_END) return true;
        if (produced == 0 && input.available() == 0 && input.ended()) {
            log.LogError("Bzip2 data ended before the end of its stream.");
            log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(bz.stream.total_out_lo32) |
                                                 (static_cast<std::int64_t>(bz.stream.total_out_hi32) << 32));
            return false;
        }
    }
}
