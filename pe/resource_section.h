// An editable resource tree and its serialisation as a resource section, for
// writing resources into an executable. Pure code over bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pe/pe_format.h"

class ExeResource;

namespace od::pe {

struct ResourceNode {
    bool named = false;
    std::u16string name;  // named entries
    std::uint16_t id = 0;  // id entries
    bool isDirectory = false;
    // Directories: the stored IMAGE_RESOURCE_DIRECTORY; its entry counts are
    // rewritten, its characteristics, time stamp and version kept.
    std::array<std::uint8_t, kResDirectorySize> directoryHeader{};
    std::vector<ResourceNode> children;
    // Data entries: the bytes (not owned) and the entry's code page.
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t codePage = 0;
};

ResourceNode makeResourceDirectory();
// A copy of a tree read from an executable; data still points into that file.
ResourceNode copyResourceTree(const ExeResource& root);

ResourceNode* findIdChild(ResourceNode& directory, std::uint16_t id);
ResourceNode* findNamedChild(ResourceNode& directory, std::u16string_view name);

// The bytes of all data entries, counting shared bytes once.
std::uint64_t resourceDataBytes(const ResourceNode& root);

// Orders every directory as the system's lookup expects: named entries by
// their UTF-16 units, then id entries by id.
void sortResourceTree(ResourceNode& root);

// Lays the (sorted) tree out as a resource section placed at sectionRva:
// the directory tables breadth first, then the data entries, the names and
// the data (each piece 8-byte aligned; entries that share bytes keep sharing
// them). False when it does not fit the
// 32-bit address space.
bool serializeResourceSection(const ResourceNode& root, std::uint32_t sectionRva, std::vector<std::uint8_t>& out);

}  // namespace od::pe
