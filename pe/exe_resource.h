// ExeResource: one node of an executable's resource tree (level 1 types,
// level 2 names, level 3 languages), and the walk that builds the tree from
// the resource directory. The walk checks every offset, count and name
// length against the file, caps the depth and the number of nodes, and
// reports the first fault with a log line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pe/pe_format.h"

class ExeImage;
class LogBase;

namespace od::pe {
struct PeHeaders;
}

class ExeResource {
public:
    static constexpr std::uint32_t kMarker = 0x35AB1278;

    ExeResource() = default;
    ~ExeResource();
    ExeResource(const ExeResource&) = delete;
    ExeResource& operator=(const ExeResource&) = delete;

    bool isValid() const { return marker_ == kMarker; }
    const ExeImage* image() const { return image_; }
    std::uint32_t level() const { return level_; }
    bool isDirectory() const { return isDirectory_; }
    bool isNamed() const { return isNamed_; }
    std::uint16_t id() const { return id_; }
    std::uint32_t nameId() const { return nameId_; }            // the raw Name/Id word
    std::uint32_t offsetToData() const { return offsetToData_; }  // the raw OffsetToData word
    const std::string& name() const { return name_; }           // ANSI code page
    const std::u16string& nameUtf16() const { return nameUtf16_; }
    const std::array<std::uint8_t, 4>& nameRecord() const { return nameRecord_; }

    // Directory nodes: the 16-byte IMAGE_RESOURCE_DIRECTORY as stored.
    const std::array<std::uint8_t, od::pe::kResDirectorySize>& directoryHeader() const { return directoryHeader_; }
    const std::vector<std::unique_ptr<ExeResource>>& namedChildren() const { return namedChildren_; }
    const std::vector<std::unique_ptr<ExeResource>>& idChildren() const { return idChildren_; }

    // Data nodes: the 16-byte IMAGE_RESOURCE_DATA_ENTRY as stored, and the
    // bytes it describes (inside the file, checked when the tree was built).
    const std::array<std::uint8_t, od::pe::kResDataEntrySize>& dataEntry() const { return dataEntry_; }
    std::uint32_t dataCodePage() const;
    const std::uint8_t* data() const { return data_; }
    std::uint32_t dataSize() const { return dataSize_; }

    // The lookup of a resource by name below this node: in the named
    // children, then depth-first through the id children in directory order;
    // a match gives its first language entry. Null when nothing matches.
    // A null name matches only an empty one.
    const ExeResource* findByName(const char* name) const;

private:
    friend class ExeResourceTreeBuilder;

    const ExeImage* image_ = nullptr;
    std::array<std::uint8_t, 4> nameRecord_{};  // first 4 bytes of the name record (named entries)
    std::array<std::uint8_t, od::pe::kResDataEntrySize> dataEntry_{};
    std::array<std::uint8_t, od::pe::kResDirectorySize> directoryHeader_{};
    std::uint32_t nameId_ = 0;
    std::uint32_t offsetToData_ = 0;
    bool isDirectory_ = false;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t dataSize_ = 0;
    std::uint32_t level_ = 0;
    std::vector<std::unique_ptr<ExeResource>> namedChildren_;
    std::vector<std::unique_ptr<ExeResource>> idChildren_;
    std::uint16_t id_ = 0;
    bool isNamed_ = false;
    std::string name_;
    std::u16string nameUtf16_;
    std::uint32_t marker_ = kMarker;
};

namespace od::pe {

// Limits of the walk. Real executables use three levels and at most a few
// thousand entries; the caps stop looping and fanned-out directories.
inline constexpr std::uint32_t kMaxResourceLevel = 8;
inline constexpr std::uint32_t kMaxResourceNodes = 100000;
inline constexpr std::uint64_t kMaxResourceNameUnits = 1u << 20;  // all names together

// Builds the tree of the resource directory whose root lies at file offset
// directoryBase. Logs the first fault and returns null.
std::unique_ptr<ExeResource> buildResourceTree(const ExeImage& image, const PeBytes& file, const PeHeaders& headers,
                                               std::uint64_t directoryBase, LogBase& log);

}  // namespace od::pe
