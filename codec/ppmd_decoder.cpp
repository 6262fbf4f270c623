// The PPMd decoder: the parameter word, one model allocated for the entry,
// then symbols decoded into a 64 KiB buffer that is written to the sink
// whenever it fills.
#include "codec/ppmd_decoder.h"

#include <Ppmd8.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "base/log_base.h"
#include "codec/heap_alloc.h"
#include "codec/stream_input.h"

namespace {

constexpr std::size_t kOutputChunk = 65536;

// The library's byte reader over the decoder's input buffer, which it holds
// as its own pair of pointers for the library's one-byte reads. Past the end
// of the input (or after a failed refill) it reads zeros and remembers that
// it did, which the decoder checks after every symbol.
struct ByteReader {
    IByteIn vtable;  // first: the library hands back a pointer to it
    const std::uint8_t* next;
    const std::uint8_t* end;
    StreamInput* input;
    _twIoParams* io;
    LogBase* log;
    bool overrun = false;
    bool failed = false;

    static Byte read(IByteInPtr p) {
        // Standard layout with the table first: the pointer is the reader's.
        auto* self = reinterpret_cast<ByteReader*>(const_cast<IByteIn*>(p));
        return self->next != self->end ? *self->next++ : self->refill();
    }

    Byte refill() {
        if (overrun || failed) return 0;
        input->next = next;
        if (!input->refill(*io, *log)) {
            failed = true;
            return 0;
        }
        if (input->ended()) {
            overrun = true;
            return 0;
        }
        next = input->next;
        end = input->end;
        return *next++;
    }
};

// Frees the model however decoding ends.
struct Model {
    CPpmd8 ppmd;
    Model() { Ppmd8_Construct(&ppmd); }
    ~Model() { Ppmd8_Free(&ppmd, &od::codec::kHeapAlloc); }
};

struct Parameters {
    unsigned order = 0;
    std::uint32_t sizeMiB = 0;
    unsigned restoration = 0;
};

// The parameter word: order - 1 in bits 0-3, the model size in MiB - 1 in
// bits 4-11, the restoration method in bits 12-15.
bool readParameters(StreamInput& input, bool verbose, Parameters& p, _twIoParams& io, LogBase& log) {
    std::uint8_t word[2];
    if (!input.readExact(word, sizeof word, io, log)) {
        log.LogError("Failed to get 1st two bytes of PPMD compressed data.");
        return false;
    }
    const unsigned v = word[0] | (word[1] << 8);
    p.order = (v & 0x0F) + 1;
    p.sizeMiB = ((v >> 4) & 0xFF) + 1;
    p.restoration = v >> 12;
    if (verbose) {
        log.LogDataLong("maxModelOrder", static_cast<std::int32_t>(p.order));
        log.LogDataLong("subAllocatorSize", static_cast<std::int32_t>(p.sizeMiB));
        log.LogDataLong("modelRestorationMethod", static_cast<std::int32_t>(p.restoration));
    }
    char line[80];
    if (p.order < PpmdI1Platform::kMinOrder) {
        std::snprintf(line, sizeof line, "PPMd model order %u is below %u.", p.order, PpmdI1Platform::kMinOrder);
    } else if (p.restoration > PpmdI1Platform::kMaxRestoration) {
        std::snprintf(line, sizeof line, "PPMd model restoration method %u is not known.", p.restoration);
    } else {
        return true;
    }
    log.LogError(line);
    return false;
}

// Decodes symbols a chunk at a time until outputSize bytes are written.
bool decodeSymbols(CPpmd8& ppmd, const ByteReader& reader, std::uint64_t outputSize, _twOutput& out,
                   _twIoParams& io, LogBase& log) {
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kOutputChunk]);
    if (!chunk) {
        log.LogMemoryFailure("PPMd output buffer", kOutputChunk);
        return false;
    }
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
        const char* failure = reader.overrun             ? "PPMd data ended before the entry's uncompressed size."
                              : symbol == PPMD8_SYM_END ? "PPMd end mark before the entry's uncompressed size."
                              : symbol < 0              ? "PPMd data is not valid."
                                                        : nullptr;
        if (failure) {
            log.LogError(failure);
            log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(decoded));
            return false;
        }
    }
    return true;
}

}  // namespace

bool PpmdI1Platform::decode(ByteSource& source, std::uint64_t outputSize, bool verbose, _twOutput& out,
                            _twIoParams& io, LogBase& log) {
    StreamInput input(source);
    Parameters p;
    if (!input.allocate(StreamInput::kDefaultSize, log) || !readParameters(input, verbose, p, io, log)) return false;
    std::unique_ptr<Model> model(new (std::nothrow) Model);
    if (!model || !Ppmd8_Alloc(&model->ppmd, p.sizeMiB << 20, &od::codec::kHeapAlloc)) {
        log.LogError("Failed to allocate the PPMd model.");
        log.LogDataLong("subAllocatorSize", static_cast<std::int32_t>(p.sizeMiB));
        return false;
    }
    ByteReader reader{{ByteReader::read}, input.next, input.end, &input, &io, &log};
    CPpmd8& ppmd = model->ppmd;
    ppmd.Stream.In = &reader.vtable;
    if (!Ppmd8_Init_RangeDec(&ppmd)) {
        if (!reader.failed) log.LogError("PPMd data is not valid.");
        return false;
    }
    Ppmd8_Init(&ppmd, p.order, p.restoration);
    return decodeSymbols(ppmd, reader, outputSize, out, io, log);
}
