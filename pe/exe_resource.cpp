// The resource tree of an executable: building it from the directory in the
// mapped file, and the lookup by name.
#include "pe/exe_resource.h"

#include <cstring>

#include "base/log_base.h"
#include "pe/exe_file.h"
#include "pe/pe_headers.h"

using od::pe::kResHighBit;

ExeResource::~ExeResource() { marker_ = 0; }

std::uint32_t ExeResource::dataCodePage() const {
    return od::pe::PeBytes{dataEntry_.data(), dataEntry_.size()}.u32(8);
}

const ExeResource* ExeResource::findByName(const char* name) const {
    const char* wanted = name ? name : "";
    const ExeResource* found = nullptr;
    for (const auto& child : namedChildren_) {
        if (child->name_ == wanted && !child->idChildren_.empty()) {
            found = child->idChildren_.front().get();
            break;
        }
    }
    if (!found) {
        for (const auto& child : idChildren_) {
            found = child->findByName(name);
            if (found) break;
        }
    }
    if (!found) return nullptr;
    return found->idChildren_.empty() ? found : found->idChildren_.front().get();
}

// Walks the directory depth-first in directory order. All offsets in the
// directory are relative to its root (directoryBase, a file offset); data
// entries hold RVAs.
class ExeResourceTreeBuilder {
public:
    ExeResourceTreeBuilder(const ExeImage& image, const od::pe::PeBytes& file, const od::pe::PeHeaders& headers,
                           std::uint64_t directoryBase, LogBase& log)
        : image_(image), file_(file), headers_(headers), base_(directoryBase), log_(log) {}

    std::unique_ptr<ExeResource> buildRoot() {
        auto root = std::make_unique<ExeResource>();
        root->image_ = &image_;
        root->isDirectory_ = true;
        if (!parseDirectory(*root, 0, 1)) return nullptr;
        return root;
    }

private:
    bool fail(const char* line) {
        log_.LogError(line);
        return false;
    }

    bool parseDirectory(ExeResource& node, std::uint64_t relative, std::uint32_t childLevel) {
        const std::uint64_t at = base_ + relative;
        if (!file_.has(at, od::pe::kResDirectorySize)) {
            log_.LogError("Resource directory lies outside the file");
            log_.LogDataInt64("directoryOffset", static_cast<std::int64_t>(at));
            return false;
        }
        std::memcpy(node.directoryHeader_.data(), file_.data + at, od::pe::kResDirectorySize);
        const std::uint32_t count = static_cast<std::uint32_t>(file_.u16(at + od::pe::kResDirNumberOfNamed)) +
                                    file_.u16(at + od::pe::kResDirNumberOfIds);
        const std::uint64_t entries = at + od::pe::kResDirectorySize;
        if (!file_.has(entries, static_cast<std::uint64_t>(count) * od::pe::kResEntrySize)) {
            log_.LogError("Resource directory entries lie outside the file");
            log_.LogDataUint32("numEntries", count);
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (++nodes_ > od::pe::kMaxResourceNodes) {
                log_.LogError("Resource directory has too many entries");
                log_.LogDataUint32("maxEntries", od::pe::kMaxResourceNodes);
                return false;
            }
            auto child = std::make_unique<ExeResource>();
            if (!parseEntry(*child, entries + static_cast<std::uint64_t>(i) * od::pe::kResEntrySize, childLevel))
                return false;
            (child->isNamed_ ? node.namedChildren_ : node.idChildren_).push_back(std::move(child));
        }
        return true;
    }

    bool parseEntry(ExeResource& node, std::uint64_t at, std::uint32_t level) {
        node.image_ = &image_;
        node.level_ = level;
        node.nameId_ = file_.u32(at);
        node.offsetToData_ = file_.u32(at + 4);
        node.isDirectory_ = (node.offsetToData_ & kResHighBit) != 0;
        node.isNamed_ = (node.nameId_ & kResHighBit) != 0;
        if (node.isNamed_) {
            if (!readName(node)) return false;
        } else {
            node.id_ = static_cast<std::uint16_t>(node.nameId_);
        }
        if (!node.isDirectory_) return readData(node);
        if (level >= od::pe::kMaxResourceLevel) {
            log_.LogError("Resource directory is nested too deeply");
            log_.LogDataUint32("level", level);
            return false;
        }
        return parseDirectory(node, node.offsetToData_ & ~kResHighBit, level + 1);
    }

    bool readName(ExeResource& node) {
        const std::uint64_t at = base_ + (node.nameId_ & ~kResHighBit);
        if (!file_.has(at, 2) || !file_.has(at + 2, 2ull * file_.u16(at)))
            return fail("Resource name lies outside the file");
        const std::uint16_t length = file_.u16(at);
        nameUnits_ += length;
        if (nameUnits_ > od::pe::kMaxResourceNameUnits) return fail("Resource names are too long in total");
        for (std::size_t i = 0; i < node.nameRecord_.size() && file_.has(at + i, 1); ++i)
            node.nameRecord_[i] = file_.data[at + i];
        node.nameUtf16_.resize(length);
        for (std::uint16_t i = 0; i < length; ++i) node.nameUtf16_[i] = static_cast<char16_t>(file_.u16(at + 2 + 2ull * i));
        node.name_ = od::resourceNameToAnsi(node.nameUtf16_);
        return true;
    }

    bool readData(ExeResource& node) {
        const std::uint64_t at = base_ + node.offsetToData_;
        if (!file_.has(at, od::pe::kResDataEntrySize)) return fail("Resource data entry lies outside the file");
        std::memcpy(node.dataEntry_.data(), file_.data + at, od::pe::kResDataEntrySize);
        const std::uint32_t rva = file_.u32(at);
        const std::uint32_t size = file_.u32(at + 4);
        std::uint64_t offset = 0;
        bool located = headers_.rvaToFileOffset(rva, offset);
        if (!located) {
            // Data outside every section's extent: try the resource section's own mapping.
            if (const od::pe::PeSection* rsrc = headers_.firstSectionNamed(".rsrc")) {
                const std::int64_t relative =
                    static_cast<std::int64_t>(rva) - rsrc->virtualAddress + rsrc->pointerToRawData;
                located = relative >= 0;
                offset = static_cast<std::uint64_t>(relative);
            }
        }
        if (!located || !file_.has(offset, size)) {
            log_.LogError("Resource data lies outside the file");
            log_.LogDataHex("dataRva", rva);
            log_.LogDataUint32("dataSize", size);
            return false;
        }
        node.data_ = file_.data + offset;
        node.dataSize_ = size;
        return true;
    }

    const ExeImage& image_;
    const od::pe::PeBytes& file_;
    const od::pe::PeHeaders& headers_;
    const std::uint64_t base_;
    LogBase& log_;
    std::uint32_t nodes_ = 0;
    std::uint64_t nameUnits_ = 0;
};

namespace od::pe {

std::unique_ptr<ExeResource> buildResourceTree(const ExeImage& image, const PeBytes& file, const PeHeaders& headers,
                                               std::uint64_t directoryBase, LogBase& log) {
    return ExeResourceTreeBuilder(image, file, headers, directoryBase, log).buildRoot();
}

}  // namespace od::pe
