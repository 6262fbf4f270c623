// Archive bytes opened from memory and every entry decoded into memory:
// local headers, data ranges, the method dispatch, the decoders and the
// CRC-32 check. Output per entry is capped so that a small input cannot ask
// for gigabytes.
#include <cstddef>
#include <cstdint>

#include "archive/cls_zip.h"
#include "base/tw_logger.h"
#include "extract/entry_extract.h"
#include "extract/output_file.h"
#include "text/data_buffer.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace {

constexpr std::uint32_t kMaxEntries = 64;
constexpr std::size_t kMaxOutputPerEntry = 8u << 20;

class CappedBufferOutput : public OutputDataBuffer {
public:
    explicit CappedBufferOutput(DataBuffer& target) : OutputDataBuffer(target), target_(target) {}
    bool writeRaw(const void* data, std::size_t count, _twIoParams& io, LogBase& log) override {
        if (target_.size() + count > kMaxOutputPerEntry) return false;
        return OutputDataBuffer::writeRaw(data, count, io, log);
    }

private:
    DataBuffer& target_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    ClsZip* zip = ClsZip::createNewCls();
    if (!zip) return 0;
    _twLogger log;
    log.setVerbose(size > 0 && (data[0] & 1));
    if (zip->openFromMemory(data, static_cast<std::uint32_t>(size), nullptr, log)) {
        ZipSystem* system = zip->zipSystem();
        const std::uint32_t n = system->entryCount();
        for (std::uint32_t i = 0; i < n && i < kMaxEntries; ++i) {
            ZipEntryMapped* entry = asMappedEntry(system->getEntryAt(i));
            if (!entry || entry->isDirectory()) continue;
            DataBuffer out;
            CappedBufferOutput sink(out);
            od::mappedInflateToOutput(*entry, sink, nullptr, log, log.verbose());
        }
    }
    zip->decRefCount();
    return 0;
}
