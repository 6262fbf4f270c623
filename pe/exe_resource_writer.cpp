// Writing a raw-data resource into a copy of an executable: the resource
// tree is edited, laid out as a new resource section, and the headers are
// patched to point at it (see the header for where the section goes).
#include "pe/exe_resource_writer.h"

#include <algorithm>
#include <cstring>

#include "base/log_base.h"
#include "pe/exe_file.h"
#include "pe/exe_image.h"
#include "pe/resource_section.h"

namespace {

using namespace od::pe;

// Larger images cannot be mapped by a 32-bit process anyway.
constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFF;
// The format's own limit; it also bounds the padding the writer adds.
constexpr std::uint32_t kMaxFileAlignment = 0x10000;

bool isPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool fail(LogBase& log, const char* line) {
    log.LogError(line);
    return false;
}

// Where the new resource section goes.
struct Placement {
    int reuseIndex = -1;               // section header reused, or -1 for a new one
    std::uint32_t headerOffset = 0;    // file offset of that section header
    std::uint32_t virtualAddress = 0;
    std::uint64_t keepBytes = 0;       // bytes of the stub copied before the new data
    std::uint64_t rawOffset = 0;
    bool dropBoundImports = false;     // the new header slot overwrites them
};

std::uint64_t rawEnd(const PeSection& section) {
    return static_cast<std::uint64_t>(section.pointerToRawData) + section.sizeOfRawData;
}

std::uint64_t virtualEnd(const PeSection& section, std::uint32_t sectionAlignment) {
    return alignUp(static_cast<std::uint64_t>(section.virtualAddress) + section.extent(), sectionAlignment);
}

// The file without a trailing certificate table (dropped, see the header).
std::uint64_t contentEnd(const PeHeaders& h, std::uint64_t fileSize) {
    const DataDirectory certificates = h.dataDirectory(kDirSecurity);
    if (certificates.size == 0) return fileSize;
    std::uint64_t sectionsEnd = h.sizeOfHeaders;
    for (const PeSection& s : h.sections) sectionsEnd = std::max(sectionsEnd, rawEnd(s));
    const std::uint64_t start = certificates.rva;  // a file offset for this directory
    if (start >= sectionsEnd && start + certificates.size == fileSize) return start;
    return fileSize;
}

// The end of everything in the headers that the writer patches.
std::uint64_t headerEnd(const PeHeaders& h, bool newSectionHeader) {
    const std::uint64_t sections = h.numberOfSections + (newSectionHeader ? 1ull : 0ull);
    const std::uint64_t table = h.sectionTableOffset + sections * kSectionHeaderSize;
    const std::uint64_t directories = h.dataDirectoryOffset + static_cast<std::uint64_t>(h.dataDirectoryCount) * kDataDirectorySize;
    return std::max({table, directories, static_cast<std::uint64_t>(h.optionalHeaderOffset) + kOptCheckSum + 4});
}

bool placeInResourceSection(const PeHeaders& h, std::uint64_t end, Placement& p) {
    const std::uint32_t rva = h.dataDirectory(kDirResource).rva;
    const PeSection* section = rva != 0 ? h.sectionForRva(rva) : nullptr;
    if (!section || !section->nameStartsWith(".rsrc") || section->virtualAddress != rva) return false;
    for (const PeSection& other : h.sections)
        if (&other != section && other.virtualAddress >= section->virtualAddress) return false;
    p.reuseIndex = static_cast<int>(section - h.sections.data());
    p.headerOffset = h.sectionTableOffset + static_cast<std::uint32_t>(p.reuseIndex) * kSectionHeaderSize;
    p.virtualAddress = section->virtualAddress;
    bool lastInFile = section->pointerToRawData >= std::max<std::uint64_t>(h.sizeOfHeaders, headerEnd(h, false)) &&
                      section->pointerToRawData <= end &&
                      rawEnd(*section) >= end && section->pointerToRawData % h.fileAlignment == 0;
    for (const PeSection& other : h.sections)
        if (&other != section && other.sizeOfRawData != 0 && rawEnd(other) > section->pointerToRawData)
            lastInFile = false;
    p.keepBytes = lastInFile ? section->pointerToRawData : end;
    p.rawOffset = alignUp(p.keepBytes, h.fileAlignment);
    return true;
}

bool placeInNewSection(const PeHeaders& h, const std::vector<std::uint8_t>& stub, std::uint64_t end, Placement& p,
                       LogBase& log) {
    const std::uint64_t slot = h.sectionTableOffset + static_cast<std::uint64_t>(h.numberOfSections) * kSectionHeaderSize;
    std::uint64_t limit = std::min<std::uint64_t>(h.sizeOfHeaders, stub.size());
    for (const PeSection& s : h.sections)
        if (s.sizeOfRawData != 0) limit = std::min<std::uint64_t>(limit, s.pointerToRawData);
    const DataDirectory bound = h.dataDirectory(kDirBoundImport);
    p.dropBoundImports = bound.rva != 0 && bound.rva < slot + kSectionHeaderSize && slot < bound.rva + bound.size;
    const bool free = slot + kSectionHeaderSize <= limit &&
                      std::all_of(stub.begin() + static_cast<std::ptrdiff_t>(slot),
                                  stub.begin() + static_cast<std::ptrdiff_t>(slot + kSectionHeaderSize),
                                  [](std::uint8_t b) { return b == 0; });
    if (h.numberOfSections == 0xFFFF || !(free || (p.dropBoundImports && slot + kSectionHeaderSize <= limit))) {
        log.LogError("No room for another section header");
        log.LogDataUint32("numSections", h.numberOfSections);
        log.LogDataUint32("sizeOfHeaders", h.sizeOfHeaders);
        return false;
    }
    // Sections must follow each other without a gap in the address space.
    std::uint64_t top = alignUp(h.sizeOfHeaders, h.sectionAlignment);
    for (const PeSection& s : h.sections) top = std::max(top, virtualEnd(s, h.sectionAlignment));
    if (top >= kMaxImageBytes) return fail(log, "The executable would be too large");
    p.headerOffset = static_cast<std::uint32_t>(slot);
    p.virtualAddress = static_cast<std::uint32_t>(top);
    p.keepBytes = end;
    p.rawOffset = alignUp(end, h.fileAlignment);
    return true;
}

// Puts data in the tree as type 10 / name / neutral language, replacing
// whatever that name held in type 10.
bool insertRawData(ResourceNode& root, std::u16string_view name, const std::vector<std::uint8_t>& data, LogBase& log) {
    ResourceNode* type = findIdChild(root, kResTypeRcData);
    if (!type) {
        ResourceNode created = makeResourceDirectory();
        created.id = kResTypeRcData;
        root.children.push_back(std::move(created));
        type = &root.children.back();
    }
    if (!type->isDirectory) return fail(log, "Raw-data resource type is not a directory");
    ResourceNode* entry = findNamedChild(*type, name);
    if (!entry) {
        ResourceNode created = makeResourceDirectory();
        created.named = true;
        created.name = std::u16string(name);
        type->children.push_back(std::move(created));
        entry = &type->children.back();
    }
    ResourceNode language;
    language.id = kWrittenResourceLanguage;
    language.data = data.data();
    language.size = static_cast<std::uint32_t>(data.size());
    *entry = makeResourceDirectory();
    entry->named = true;
    entry->name = std::u16string(name);
    entry->children.push_back(language);
    sortResourceTree(root);
    return true;
}

void patchHeaders(const PeHeaders& h, const Placement& p, const std::vector<std::uint8_t>& section,
                  std::vector<std::uint8_t>& out) {
    const std::uint32_t rawSize = static_cast<std::uint32_t>(alignUp(section.size(), h.fileAlignment));
    const std::uint32_t virtualSize = static_cast<std::uint32_t>(section.size());
    const std::uint32_t optional = h.optionalHeaderOffset;
    std::uint64_t initialized = PeBytes{out.data(), out.size()}.u32(optional + kOptSizeOfInitializedData);
    if (p.reuseIndex >= 0) {
        initialized -= std::min<std::uint64_t>(initialized, h.sections[static_cast<std::size_t>(p.reuseIndex)].sizeOfRawData);
    } else {
        static const char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
        std::fill_n(out.begin() + p.headerOffset, kSectionHeaderSize, 0);
        std::memcpy(out.data() + p.headerOffset, kName, sizeof kName);
        putU32(out, p.headerOffset + kSecCharacteristics, kScnInitializedDataRead);
        putU16(out, h.ntOffset + kNtSignatureSize + kFileNumberOfSections,
               static_cast<std::uint16_t>(h.numberOfSections + 1));
        if (p.dropBoundImports) {
            putU32(out, h.dataDirectoryOffset + kDirBoundImport * kDataDirectorySize, 0);
            putU32(out, h.dataDirectoryOffset + kDirBoundImport * kDataDirectorySize + 4, 0);
        }
    }
    initialized = std::min<std::uint64_t>(initialized + rawSize, 0xFFFFFFFFu);
    putU32(out, p.headerOffset + kSecVirtualSize, virtualSize);
    putU32(out, p.headerOffset + kSecVirtualAddress, p.virtualAddress);
    putU32(out, p.headerOffset + kSecSizeOfRawData, rawSize);
    putU32(out, p.headerOffset + kSecPointerToRawData, static_cast<std::uint32_t>(p.rawOffset));

    std::uint64_t imageEnd = alignUp(h.sizeOfHeaders, h.sectionAlignment);
    for (std::size_t i = 0; i < h.sections.size(); ++i)
        if (static_cast<int>(i) != p.reuseIndex) imageEnd = std::max(imageEnd, virtualEnd(h.sections[i], h.sectionAlignment));
    imageEnd = std::max(imageEnd, alignUp(static_cast<std::uint64_t>(p.virtualAddress) + virtualSize, h.sectionAlignment));

    putU32(out, optional + kOptSizeOfInitializedData, static_cast<std::uint32_t>(initialized));
    putU32(out, optional + kOptSizeOfImage, static_cast<std::uint32_t>(imageEnd));
    putU32(out, h.dataDirectoryOffset + kDirResource * kDataDirectorySize, p.virtualAddress);
    putU32(out, h.dataDirectoryOffset + kDirResource * kDataDirectorySize + 4, virtualSize);
    if (h.dataDirectoryCount > kDirSecurity) {
        putU32(out, h.dataDirectoryOffset + kDirSecurity * kDataDirectorySize, 0);
        putU32(out, h.dataDirectoryOffset + kDirSecurity * kDataDirectorySize + 4, 0);
    }
    putU32(out, optional + kOptCheckSum, peChecksum(out, optional + kOptCheckSum));
}

bool readsBack(const std::vector<std::uint8_t>& image, std::u16string_view name, const std::vector<std::uint8_t>& data,
               LogBase& log) {
    LogNull quiet;
    auto written = ExeImage::openExeMemory(image.data(), image.size(), "output", quiet);
    const std::uint8_t* found = nullptr;
    std::uint32_t size = 0;
    const std::string ansiName = od::resourceNameToAnsi(name);
    if (written && written->findResourceByName(ansiName.c_str(), found, size, nullptr) && size == data.size() &&
        std::memcmp(found, data.data(), size) == 0)
        return true;
    // Typically another resource type listed before raw data holds the same name.
    return fail(log, "The written executable does not give back the resource");
}

}  // namespace

bool writeRawDataResource(const std::vector<std::uint8_t>& stub, std::u16string_view name,
                          const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out, LogBase& log) {
    LogContextExitor context(log, "writeRawDataResource");
    out.clear();
    if (name.empty()) return fail(log, "Resource name is empty");
    if (data.empty()) return fail(log, "Resource data is empty");
    if (stub.size() + data.size() >= kMaxImageBytes) return fail(log, "The executable would be too large");
    auto image = ExeImage::openExeMemory(stub.data(), stub.size(), "stub", log, false);
    if (!image) return fail(log, "Failed to read the executable's resources");
    const PeHeaders& h = image->headers();
    if (!isPowerOfTwo(h.fileAlignment) || !isPowerOfTwo(h.sectionAlignment) || h.sectionAlignment < h.fileAlignment ||
        h.fileAlignment > kMaxFileAlignment) {
        log.LogError("Unsupported section alignment");
        log.LogDataUint32("sectionAlignment", h.sectionAlignment);
        log.LogDataUint32("fileAlignment", h.fileAlignment);
        return false;
    }
    if (h.dataDirectoryCount <= kDirResource) return fail(log, "The executable has no resource directory entry");

    ResourceNode tree = image->resourceRoot() ? copyResourceTree(*image->resourceRoot()) : makeResourceDirectory();
    if (!insertRawData(tree, name, data, log)) return false;
    // Data entries of a sound file describe separate bytes of it; entries
    // overlapping each other would multiply the copy.
    if (resourceDataBytes(tree) > stub.size() + data.size()) return fail(log, "Resource data entries overlap");

    const std::uint64_t end = contentEnd(h, stub.size());
    if (end < headerEnd(h, false)) return fail(log, "The executable's headers are cut off");
    Placement placement;
    if (!placeInResourceSection(h, end, placement) && !placeInNewSection(h, stub, end, placement, log)) return false;
    std::vector<std::uint8_t> section;
    if (!serializeResourceSection(tree, placement.virtualAddress, section) ||
        placement.rawOffset + alignUp(section.size(), h.fileAlignment) >= kMaxImageBytes ||
        placement.virtualAddress + alignUp(section.size(), h.sectionAlignment) >= kMaxImageBytes)
        return fail(log, "The executable would be too large");

    out.assign(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(placement.keepBytes));
    out.resize(static_cast<std::size_t>(placement.rawOffset), 0);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(static_cast<std::size_t>(alignUp(out.size(), h.fileAlignment)), 0);
    patchHeaders(h, placement, section, out);
    if (!readsBack(out, name, data, log)) {
        out.clear();
        return false;
    }
    return true;
}

bool writeInstallerImage(const std::vector<std::uint8_t>& stub, const std::vector<std::uint8_t>& package,
                         std::vector<std::uint8_t>& out, LogBase& log) {
    return writeRawDataResource(stub, kInstallerResourceName, package, out, log);
}
