// Fuzz target: an untrusted executable through the resource walk, the lookup
// of the package resource, and the resource writer that makes installers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log_base.h"
#include "pe/exe_image.h"
#include "pe/exe_resource_writer.h"

namespace {

// Reads every byte a data node hands out, so a pointer outside the input shows.
std::uint32_t touchTree(const ExeResource& node) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < node.dataSize(); ++i) sum += node.data()[i];
    for (const auto& child : node.namedChildren()) sum += touchTree(*child) + static_cast<std::uint8_t>(child->name().size());
    for (const auto& child : node.idChildren()) sum += touchTree(*child);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LogNull log;
    auto image = ExeImage::openExeMemory(data, size, "fuzz.exe", log, false);
    if (!image) return 0;
    volatile std::uint32_t sink = 0;
    if (image->resourceRoot()) sink = sink + touchTree(*image->resourceRoot());
    const std::uint8_t* found = nullptr;
    std::uint32_t foundSize = 0;
    if (image->findResourceByName(kInstallerResourceNameUtf8, found, foundSize, &log) && foundSize > 0)
        sink = sink + found[0] + found[foundSize - 1];
    if (const std::uint8_t* p = image->rvaToFilePointer(image->headers().dataDirectory(2).rva)) sink = sink + *p;

    // A stub the writer accepts must give an image that carries the package.
    static const std::vector<std::uint8_t> package = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> stub(data, data + size);
    std::vector<std::uint8_t> out;
    if (writeInstallerImage(stub, package, out, log)) {
        auto written = ExeImage::openExeMemory(out.data(), out.size(), "out.exe", log);
        if (!written || !written->findResourceByName(kInstallerResourceNameUtf8, found, foundSize, nullptr) ||
            foundSize != package.size() || std::memcmp(found, package.data(), package.size()) != 0)
            __builtin_trap();
    }
    return 0;
}
