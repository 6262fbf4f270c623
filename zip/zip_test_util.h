// Test helpers of the zip layer: a log whose text the tests read, and an
// archive opened straight from bytes through the image, the end record
// reader and the walk (without the archive object).
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "base/ref_counted.h"
#include "base/tw_logger.h"
#include "zip/central_dir.h"
#include "zip/memory_data.h"
#include "zip/test_zip_builder.h"
#include "zip/zip_entry_mapped.h"
#include "zip/zip_system.h"

namespace od::test {

inline std::string textOf(LogBase& log) {
    std::string text;
    log.GetLogText(text);
    return text;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct OpenedArchive {
    static constexpr std::uint32_t kImageId = 7;

    RefCountedPtr<ZipSystem> system{new ZipSystem()};
    CentralDirLocations loc;
    StringBuffer comment;
    _twLogger log;
    bool ok = false;

    MemoryData* image() { return system->getMappedZip(kImageId); }
    std::string text() { return textOf(log); }
    std::uint32_t count() { return system->entryCount(); }
    ZipEntryMapped* entry(std::uint32_t i) { return static_cast<ZipEntryMapped*>(system->getEntryAt(i)); }
    std::string name(std::uint32_t i) {
        StringBuffer out;
        entry(i)->getFileName(out);
        return std::string(out.view());
    }
};

// Opens a copy of bytes as a memory image, the way the archive object does.
inline std::unique_ptr<OpenedArchive> openBytes(const Bytes& bytes, std::uint32_t codePage = 437,
                                                bool verbose = false) {
    auto a = std::make_unique<OpenedArchive>();
    a->system->setOemCodePage(codePage);
    a->log.setVerbose(verbose);
    MemoryData* image = a->system->newMappedZip(OpenedArchive::kImageId);
    auto* block = new std::uint8_t[bytes.size() + 32]();
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    image->setData(block, static_cast<std::uint32_t>(bytes.size()));
    a->ok = readCentralDirLocations(*image, a->loc, a->comment, a->log) &&
            walkCentralDir(*a->system, *image, OpenedArchive::kImageId, a->loc, a->log);
    return a;
}

inline Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace od::test
