// The LZMA decoder: the header and properties, then LzmaDec's dictionary
// interface. The dictionary is the decoder's output buffer: what each call
// adds to it is written to the sink straight from there.
#include "codec/lzma_decoder.h"

#include <LzmaDec.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/log_base.h"
#include "codec/heap_alloc.h"
#include "codec/stream_input.h"

namespace {

constexpr std::size_t kMinDictionary = 4096;

// Frees the library's probability tables however decoding ends.
struct LzmaState {
    CLzmaDec dec;
    LzmaState() { LzmaDec_CONSTRUCT(&dec); }
    ~LzmaState() { LzmaDec_FreeProbs(&dec, &od::codec::kHeapAlloc); }
};

struct BlockDeleter {
    void operator()(std::uint8_t* block) const { od::codec::freeBlock(block); }
};

bool fail(int result, const char* line, LogBase& log) {
    log.LogDataLong("LzmaError", result);
    log.LogError(line);
    return false;
}

bool failShort(int result, const char* line, std::uint64_t decoded, LogBase& log) {
    log.LogDataLong("LzmaError", result);
    log.LogError(line);
    log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(decoded));
    return false;
}

// The 4-byte header (version, properties size) and the properties.
bool readProperties(StreamInput& input, std::uint8_t (&properties)[LzmaDecoder::kPropertiesSize], _twIoParams& io,
                    LogBase& log) {
    std::uint8_t header[LzmaDecoder::kHeaderSize];
    if (!input.readExact(header, sizeof header, io, log)) {
        log.LogError("Failed to read initial 4 bytes of LZMA entry.");
        return false;
    }
    const unsigned size = header[2] | (header[3] << 8);
    if (size != LzmaDecoder::kPropertiesSize) {
        char line[80];
        std::snprintf(line, sizeof line, "LZMA properties size is %u, expected %u.", size,
                      LzmaDecoder::kPropertiesSize);
        log.LogError(line);
        return false;
    }
    if (!input.readExact(properties, sizeof properties, io, log)) {
        log.LogError("Failed to read LZMA properties bytes.");
        return false;
    }
    return true;
}

// Runs the decoder over the input until the output is complete and, with
// endMarker, the end mark has been read. Entry assumption: dec has its
// dictionary and was initialised.
bool decodeStream(CLzmaDec& dec, StreamInput& input, std::uint64_t outputSize, bool endMarker, _twOutput& out,
                  _twIoParams& io, LogBase& log) {
    std::uint64_t decoded = 0;
    for (;;) {
        if (input.available() == 0 && !input.ended() && !input.refill(io, log)) return false;
        if (dec.dicPos == dec.dicBufSize && decoded < outputSize) dec.dicPos = 0;
        const std::size_t start = dec.dicPos;
        const std::uint64_t left = outputSize - decoded;
        const bool last = left <= dec.dicBufSize - start;
        const std::size_t limit = last ? start + static_cast<std::size_t>(left) : dec.dicBufSize;
        SizeT consumed = input.available();
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const int result = LzmaDec_DecodeToDic(&dec, limit, input.next, &consumed,
                                               last && endMarker ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        input.next += consumed;
        const std::size_t produced = dec.dicPos - start;
        if (produced > 0 && !od::codec::writeDecoded(out, dec.dic + start, produced, io, log)) return false;
        decoded += produced;

        if (result != SZ_OK) return fail(result, "LZMA data is not valid.", log);
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            return decoded == outputSize ||
                   failShort(SZ_ERROR_DATA, "LZMA end marker before the entry's uncompressed size.", decoded, log);
        }
        if (decoded == outputSize && !endMarker) return true;
        // Code 0 at the size: no match, so no end mark, can follow.
        if (decoded == outputSize && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) {
            return fail(SZ_ERROR_DATA, "LZMA end marker missing.", log);
        }
        if (consumed == 0 && produced == 0 && input.available() == 0 && input.ended()) {
            if (decoded == outputSize) return fail(SZ_ERROR_INPUT_EOF, "LZMA end marker missing.", log);
            return failShort(SZ_ERROR_INPUT_EOF, "LZMA data ended before the entry's uncompressed size.", decoded,
                             log);
        }
    }
}

}  // namespace

bool LzmaDecoder::decode(ByteSource& source, std::uint64_t outputSize, bool endMarker, _twOutput& out,
                         _twIoParams& io, LogBase& log) {
    StreamInput input(source);
    std::uint8_t properties[kPropertiesSize];
    if (!input.allocate(StreamInput::kDefaultSize, log) || !readProperties(input, properties, io, log)) return false;

    LzmaState state;
    CLzmaDec& dec = state.dec;
    const int allocated = LzmaDec_AllocateProbs(&dec, properties, kPropertiesSize, &od::codec::kHeapAlloc);
    if (allocated == SZ_ERROR_UNSUPPORTED) return fail(allocated, "Unsupported LZMA properties.", log);
    // The dictionary need not be larger than the whole output: nothing can
    // reach further back than that.
    const std::size_t dictionarySize = static_cast<std::size_t>(
        std::max<std::uint64_t>(kMinDictionary, std::min<std::uint64_t>(dec.prop.dicSize, outputSize)));
    std::unique_ptr<std::uint8_t, BlockDeleter> dictionary;
    if (allocated == SZ_OK) dictionary.reset(static_cast<std::uint8_t*>(od::codec::allocateBlock(dictionarySize)));
    if (!dictionary) {
        log.LogError("Failed to allocate for LZMA decoding.");
        log.LogDataInt64("dictionarySize", static_cast<std::int64_t>(dictionarySize));
        return false;
    }
    dec.dic = dictionary.get();
    dec.dicBufSize = dictionarySize;
    LzmaDec_Init(&dec);
    return decodeStream(dec, input, outputSize, endMarker, out, io, log);
}
