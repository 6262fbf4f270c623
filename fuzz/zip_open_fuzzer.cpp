// Archive bytes through the open, the central directory walk and every
// entry's name, times, sizes and flags: once from memory (the embedded
// package's road) and once from a file (OpenZip, read through the window).
// The first byte picks the code page for legacy names and verbose logging.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "archive/cls_zip.h"
#include "archive/cls_zip_entry.h"
#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "base/tw_logger.h"
#include "zip/zip_system.h"

namespace {

constexpr std::uint32_t kCodePages[] = {437, 850, 1252, 1200, 65001, 932, 1201, 20127};
constexpr std::uint32_t kMaxEntriesVisited = 5000;

void touchEntries(ClsZip& zip) {
    ZipSystem* system = zip.zipSystem();
    const std::uint32_t n = system->entryCount();
    LogNull quiet;
    for (std::uint32_t i = 0; i < n && i < kMaxEntriesVisited; ++i) {
        ZipEntryBase* entry = system->getEntryAt(i);
        if (!entry) continue;
        StringBuffer text;
        entry->getFileName(text);
        entry->getFileNameHex(text);
        entry->getComment(text);
        TarnwelSysTime time;
        entry->getLastModTime(time);
        (void)entry->getCrc32();
        (void)entry->getCompressedSize();
        (void)entry->getUncompressedSize();
        (void)entry->getCompressionMethod();
        (void)entry->getCompressionLevel();
        (void)entry->isDirectory();
        (void)entry->isAesEncrypted();
        (void)entry->getAesKeyLength();
        (void)entry->isPasswordProtected(quiet);
        (void)entry->isAesMethod(quiet);
    }
    (void)zip.GetEntryCount();
    ClsZipEntry* walk = zip.FirstEntry();
    for (std::uint32_t i = 0; walk && i < kMaxEntriesVisited; ++i) {
        XString name;
        walk->getFileName(name);
        (void)name.getUtf16();
        ClsZipEntry* next = walk->GetNextEntry();
        walk->decRefCount();
        walk = next;
    }
    if (walk) walk->decRefCount();
}

void openFromMemory(const std::uint8_t* data, std::size_t size, std::uint32_t codePage, bool verbose) {
    ClsZip* zip = ClsZip::createNewCls();
    if (!zip) return;
    zip->SetOemCodePage(codePage);
    _twLogger log;
    log.setVerbose(verbose);
    zip->openFromMemory(data, static_cast<std::uint32_t>(size), nullptr, log);
    touchEntries(*zip);
    std::string text;
    log.GetLogText(text);
    zip->decRefCount();
}

std::string scratchFile() {
    static int anchor;
    const auto tag = std::to_string(reinterpret_cast<std::uintptr_t>(&anchor));
    const std::u8string path =
        (std::filesystem::temp_directory_path() / ("zip_open_fuzz_" + tag + ".zip")).generic_u8string();
    return std::string(path.begin(), path.end());
}

void openFromFile(const std::uint8_t* data, std::size_t size, std::uint32_t codePage, bool verbose) {
    static const std::string path = scratchFile();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return;
    TwZip zip;
    zip.SetUtf8(true);
    zip.SetVerboseLogging(verbose);
    zip.SetOemCodePage(static_cast<int>(codePage));
    if (zip.OpenZip(path.c_str())) touchEntries(*zip.impl());
    (void)zip.GetLastErrorText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const std::uint8_t choice = size ? data[0] : 0;
    const std::uint32_t codePage = kCodePages[choice % 8];
    const bool verbose = (choice & 0x80) != 0;
    openFromMemory(data, size, codePage, verbose);
    openFromFile(data, size, codePage, verbose);
    return 0;
}
