// The PPMd decoder: the parameter word, one model allocated for the entry,
// then symbols decoded into a 64 KiB buffer that is written to the sink
// whenever it fills.
#include "codec/ppmd_decoder.h"

#include <Ppmd8.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "archive/log_base.h"
#include "codec/heap_alloc.h"
#include "codec/stream_input.h"

namespace {

constexpr std::size_t kOutputChunk = 65536;

// The library's byte reader over the decoder's input buffer. Past the end of
// the input (or after a failed refill) it reads zeros and remembers that it
// did, which the decoder checks after every symbol.
struct ByteReader {
    IByteIn vtable;  // first: the library hands back a pointer to it
    StreamInput* input;
    _twIoParams* io;
    LogBase* log;
    bool overrun = false;
    bool failed = false;

    static Byte read(IByteInPtr p) {
        // Standard layout with the table first: the pointer is the reader's.
        auto* self = reinterpret_cast<ByteReader*>(const_cast<IByteIn*>(p));
        StreamInput& in = *self->input;
        if (in.next == in.end) {
            if (self->overrun || self->failed) return 0;
            if (!in.refill(*self->io, *self->log)) {
                self->failed = true;
                return 0;
            }
            if (in.ended()) {
                self->overrun = true;
                return 0;
            }
        }
        return *in.next++;
    }
};

// Frees the model however decoding ends.
struct Model {
    CPpmd8 ppmd;
    Model() { Ppmd8_Construct(&ppmd); }
    ~Model() { Ppmd8_Free(&ppmd, &od::codec::kHeapAlloc); }
};

bool checkParameters(unsigned order, unsigned restoration, LogBase& log) {
    char line[80];
    if (order < PpmdI1Platform::kMinOrder) {
        std::snprintf(line, sizeof line, "PPMd model order %u is below %u.", order, PpmdI1Platform::kMinOrder);
    } else if (restoration > PpmdI1Platform::kMaxRestoration) {
        std::snprintf(line, sizeof line, "PPMd model restoration method %u is not known.", restoration);
    } else {
        return true;
    }
    log.LogError(line);
    return false;
}

}  // namespace

bool PpmdI1Platform::decode(ByteSource& source, std::uint64_t outputSize, bool verbose, _twOutput& out,
                            _twIoParams& io, LogBase& log) {
    StreamInput input(source);
    if (!input.allocate(StreamInput::kDefaultSize, log)) return false;
    std::uint8_t word[2];
    if (!input.readExact(word, sizeof word, io, log)) {
        log.LogError("Failed to get 1st two bytes of PPMD compressed data.");
        return false;
    }
    const unsigned v = word[0] | (word[1] << 8);
    const unsigned order = (v & 0x0F) + 1;
    const std::uint32_t sizeMiB = ((v >> 4) & 0xFF) + 1;
    const unsigned restoration = v >> 12;
    if (verbose) {
        log.LogDataLong("maxModelOrder", static_cast<std::int32_t>(order));
        log.LogDataLong("subAllocatorSize", static_cast<std::int32_t>(sizeMiB));
        log.LogDataLong("modelRestorationMethod", static_cast<std::int32_t>(restoration));
    }
    if (!checkParameters(order, restoration, log)) return false;

    std::unique_ptr<Model> model(new (std::nothrow) Model);
    if (!model || !Ppmd8_Alloc(&model->ppmd, sizeMiB << 20, &od::codec::kHeapAlloc)) {
        log.LogError("Failed to allocate the PPMd model.");
        log.LogDataLong("subAllocatorSize", static_cast<std::int32_t>(sizeMiB));
        return false;
    }
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kOutputChunk]);
    if (!chunk) {
        log.LogMemoryFailure("PPMd output buffer", kOutputChunk);
        return false;
    }
    ByteReader reader{{ByteReader::read}, &input, &io, &log};
    CPpmd8& ppmd = model->ppmd;
    ppmd.Stream.In = &reader.vtable;
    if (!Ppmd8_Init_RangeDec(&ppmd)) {
        if (!reader.failed) log.LogError("PPMd data is not valid.");
        return false;
    }
    Ppmd8_Init(&ppmd, order, restoration);

    std::uint64_t decoded = 0;
    while (decoded < outputSize) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kOutputChunk, outputSize - decoded));
        std::size_t n = 0;
        int symbol = 0;
        while (n < want) {
            symbol = Ppmd8_DecodeSymbol(&ppmd);
            if (symbol < 0 || reader.overrun || reader.failed) break;
            chunk[n++] = static_cast<std::uint8_t>(symbol);
        }
        if (n > 0 && !od::codec::writeDecoded(out, chunk.get(), n, io, log)) return false;
        decoded += n;
        if (reader.failed) return false;
        if (reader.overrun) {
            log.LogError("PPMd data ended before the entry's uncompressed size.");
            log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(decoded));
            return false;
        }
        if (symbol == PPMD8_SYM_END) {
            log.LogError("PPMd end mark before the entry's uncompressed size.");
            log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(decoded));
            return false;
        }
        if (symbol < 0) {
            log.LogError("PPMd data is not valid.");
            return false;
        }
    }
    return true;
}
