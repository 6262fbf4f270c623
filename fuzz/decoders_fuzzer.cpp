// Fuzzes the stream decoders: bzip2, LZMA, PPMd, implode and unshrink.
// Byte 0 picks the decoder (its low 3 bits: bzip2, LZMA, PPMd, implode,
// unshrink, then again from the start) and its options (bit 3: LZMA's end
// mark, implode's 8 KiB dictionary; bit 4: implode's third tree). Bytes 1-3
// give the declared output size (up to 1 MiB), byte 4 the piece size the
// input is handed out in (0: whole); the rest is the stream. The decoders
// that stop at the declared size must never write more, and must write
// exactly that much when they succeed. Seeds: make_decoder_seeds.py.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log_base.h"
#include "codec/bzip2_decoder.h"
#include "codec/byte_source.h"
#include "codec/implode.h"
#include "codec/lzma_decoder.h"
#include "codec/ppmd_decoder.h"
#include "codec/unshrink.h"
#include "codec/output.h"

namespace {

// Counts the bytes; refuses more than a cap, since a bzip2 stream of a few
// bytes may expand to many MiB.
class CountingOutput : public _twOutput {
public:
    static constexpr std::uint64_t kCap = 8u << 20;
    bool writeRaw(const void*, std::size_t count, _twIoParams&, LogBase&) override {
        total_ += count;
        return total_ <= kCap;
    }
    std::uint64_t total() const { return total_; }

private:
    std::uint64_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const unsigned choice = data[0];
    const std::uint64_t declared = (data[1] | (data[2] << 8) | (data[3] << 16)) & 0xFFFFF;
    MemoryByteSource source(data + 5, size - 5, data[4]);
    CountingOutput out;
    _twIoParams io;
    LogNull log;
    bool ok = false;
    bool sized = true;
    switch ((choice & 7) % 5) {
        case 0:
            sized = false;
            ok = TarnwelBzip2().decompress(source, out, io, log);
            break;
        case 1:
            ok = LzmaDecoder().decode(source, declared, (choice & 0x08) != 0, out, io, log);
            break;
        case 2:
            ok = PpmdI1Platform().decode(source, declared, false, out, io, log);
            break;
        case 3:
            ok = Implode((choice & 0x08) != 0, (choice & 0x10) != 0).decode(source, declared, out, io, log);
            break;
        default:
            ok = Unshrink().decode(source, declared, out, io, log);
            break;
    }
    if (sized && (out.total() > declared || (ok && out.total() != declared))) std::abort();
    return 0;
}
