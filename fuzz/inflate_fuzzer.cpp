// Fuzzes InflateState. Byte 0 picks the variant (bit 0: Deflate64, bit 1:
// zlib wrapper) and the build of the fast loop (bit 2: the plain one even
// where the processor has BMI2), byte 1 seeds the chunk sizes, the rest is
// the stream. The stream is decoded whole and again in pseudo-random chunks;
// both runs must agree on the result, the error number, the bytes behind the
// stream and, when they succeed, the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log_base.h"
#include "codec/inflate_fast.h"
#include "codec/inflate_state.h"
#include "codec/output.h"
#include "codec/zip_crc.h"

namespace {

// Counts every byte; checksums the first few MiB (a Deflate64 stream of a few
// KiB can expand to many MiB, which need not all be hashed).
class ChecksumOutput : public _twOutput {
public:
    bool writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase&) override {
        constexpr std::uint64_t kHashed = 4u << 20;
        if (total_ < kHashed) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kHashed - total_));
            crc_.moreData(data, n);
        }
        total_ += count;
        return true;
    }
    std::uint64_t total() const { return total_; }
    std::uint32_t crc() const { return crc_.endStream(); }

private:
    ZipCRC crc_;
    std::uint64_t total_ = 0;
};

struct Outcome {
    bool ok;
    bool done;
    int error;
    std::size_t trailing;
    std::uint64_t size;
    std::uint32_t crc;
};

Outcome decode(const std::uint8_t* data, std::size_t size, bool deflate64, bool zlib, std::uint32_t seed) {
    InflateState state(deflate64, zlib);
    ChecksumOutput out;
    LogNull log;
    _twIoParams io;
    bool ok = true;
    std::size_t pos = 0, unconsumed = 0;
    do {
        std::size_t n = size - pos;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            const std::uint32_t r = seed >> 16;
            n = std::min<std::size_t>(n, r % 4 == 0 ? 1 + r % 7 : 1 + r % 200);
        }
        ok = state.inflateChunk(data + pos, n, &unconsumed, out, io, log);
        pos += n;
    } while (ok && !state.isDone() && pos < size);
    return {ok, state.isDone(), state.decodeError(), unconsumed + (size - pos), out.total(), out.crc()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool deflate64 = data[0] & 1;
    const bool zlib = data[0] & 2;
    const std::uint32_t seed = data[1] | 0x100u;
    od::inflate::allowBmi2((data[0] & 4) == 0);
    const Outcome whole = decode(data + 2, size - 2, deflate64, zlib, 0);
    const Outcome chunked = decode(data + 2, size - 2, deflate64, zlib, seed);
    const bool agree = whole.ok == chunked.ok && whole.done == chunked.done && whole.error == chunked.error &&
                       (!whole.ok || (whole.trailing == chunked.trailing && whole.size == chunked.size &&
                                      whole.crc == chunked.crc));
    if (!agree) std::abort();
    return 0;
}
