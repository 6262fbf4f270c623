// Editable resource tree and its layout as a resource section.
#include "archive/resource_section.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "archive/exe_resource.h"

namespace od::pe {
namespace {

// Named entries come first in every directory, then id entries.
std::vector<const ResourceNode*> entryOrder(const ResourceNode& directory) {
    std::vector<const ResourceNode*> order;
    order.reserve(directory.children.size());
    for (const ResourceNode& child : directory.children)
        if (child.named) order.push_back(&child);
    for (const ResourceNode& child : directory.children)
        if (!child.named) order.push_back(&child);
    return order;
}

void copyChildren(const std::vector<std::unique_ptr<ExeResource>>& from, ResourceNode& to) {
    for (const auto& child : from) to.children.push_back(copyResourceTree(*child));
}

}  // namespace

ResourceNode makeResourceDirectory() {
    ResourceNode node;
    node.isDirectory = true;
    return node;
}

ResourceNode copyResourceTree(const ExeResource& source) {
    ResourceNode node;
    node.named = source.isNamed();
    node.name = source.nameUtf16();
    node.id = source.id();
    node.isDirectory = source.isDirectory();
    if (node.isDirectory) {
        node.directoryHeader = source.directoryHeader();
        copyChildren(source.namedChildren(), node);
        copyChildren(source.idChildren(), node);
    } else {
        node.data = source.data();
        node.size = source.dataSize();
        node.codePage = source.dataCodePage();
    }
    return node;
}

ResourceNode* findIdChild(ResourceNode& directory, std::uint16_t id) {
    for (ResourceNode& child : directory.children)
        if (!child.named && child.id == id) return &child;
    return nullptr;
}

ResourceNode* findNamedChild(ResourceNode& directory, std::u16string_view name) {
    for (ResourceNode& child : directory.children)
        if (child.named && child.name == name) return &child;
    return nullptr;
}

std::uint64_t resourceDataBytes(const ResourceNode& root) {
    std::set<std::pair<const std::uint8_t*, std::uint32_t>> seen;
    std::uint64_t total = 0;
    std::vector<const ResourceNode*> pending{&root};
    while (!pending.empty()) {
        const ResourceNode* node = pending.back();
        pending.pop_back();
        if (!node->isDirectory && seen.insert({node->data, node->size}).second) total += node->size;
        for (const ResourceNode& child : node->children) pending.push_back(&child);
    }
    return total;
}

void sortResourceTree(ResourceNode& root) {
    std::stable_sort(root.children.begin(), root.children.end(), [](const ResourceNode& a, const ResourceNode& b) {
        if (a.named != b.named) return a.named;
        return a.named ? a.name < b.name : a.id < b.id;
    });
    for (ResourceNode& child : root.children)
        if (child.isDirectory) sortResourceTree(child);
}

bool serializeResourceSection(const ResourceNode& root, std::uint32_t sectionRva, std::vector<std::uint8_t>& out) {
    // Offsets. Directories breadth first, so every directory's children come
    // after it; then one data entry per leaf, the names and the data.
    std::vector<const ResourceNode*> directories{&root};
    std::vector<const ResourceNode*> leaves;
    std::vector<const ResourceNode*> named;
    std::unordered_map<const ResourceNode*, std::uint32_t> tableAt;  // directory table or data entry
    std::unordered_map<const ResourceNode*, std::uint32_t> nameAt;
    std::unordered_map<const ResourceNode*, std::uint32_t> dataAt;
    std::map<std::pair<const std::uint8_t*, std::uint32_t>, std::uint32_t> sharedData;
    std::uint64_t cursor = 0;
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const auto order = entryOrder(*directories[i]);
        const auto namedCount = static_cast<std::size_t>(
            std::count_if(order.begin(), order.end(), [](const ResourceNode* n) { return n->named; }));
        if (namedCount > 0xFFFF || order.size() - namedCount > 0xFFFF) return false;
        tableAt[directories[i]] = static_cast<std::uint32_t>(cursor);
        cursor += kResDirectorySize + kResEntrySize * static_cast<std::uint64_t>(order.size());
        for (const ResourceNode* child : order) {
            (child->isDirectory ? directories : leaves).push_back(child);
            if (child->named) named.push_back(child);
        }
        if (cursor >= kResHighBit) return false;
    }
    for (const ResourceNode* leaf : leaves) {
        tableAt[leaf] = static_cast<std::uint32_t>(cursor);
        cursor += kResDataEntrySize;
    }
    for (const ResourceNode* node : named) {
        if (node->name.size() > 0xFFFF) return false;
        nameAt[node] = static_cast<std::uint32_t>(cursor);
        cursor += 2 + 2 * static_cast<std::uint64_t>(node->name.size());
        if (cursor >= kResHighBit) return false;  // entry words hold offsets in 31 bits
    }
    cursor = alignUp(cursor, 8);
    for (const ResourceNode* leaf : leaves) {
        // Entries that share their bytes in the source share them here too.
        const auto [shared, added] = sharedData.try_emplace({leaf->data, leaf->size}, 0);
        if (added) {
            if (static_cast<std::uint64_t>(sectionRva) + cursor + leaf->size > 0xFFFFFFFFu) return false;
            shared->second = static_cast<std::uint32_t>(cursor);
            cursor = alignUp(cursor + leaf->size, 8);
        }
        dataAt[leaf] = shared->second;
    }
    if (static_cast<std::uint64_t>(sectionRva) + cursor > 0xFFFFFFFFu) return false;

    out.assign(static_cast<std::size_t>(cursor), 0);
    for (const ResourceNode* directory : directories) {
        const std::uint32_t at = tableAt[directory];
        const auto order = entryOrder(*directory);
        const auto namedCount = static_cast<std::uint16_t>(
            std::count_if(order.begin(), order.end(), [](const ResourceNode* n) { return n->named; }));
        std::memcpy(out.data() + at, directory->directoryHeader.data(), kResDirectorySize);
        putU16(out, at + kResDirNumberOfNamed, namedCount);
        putU16(out, at + kResDirNumberOfIds, static_cast<std::uint16_t>(order.size() - namedCount));
        std::uint32_t entry = at + kResDirectorySize;
        for (const ResourceNode* child : order) {
            putU32(out, entry, child->named ? (kResHighBit | nameAt[child]) : child->id);
            putU32(out, entry + 4, child->isDirectory ? (kResHighBit | tableAt[child]) : tableAt[child]);
            entry += kResEntrySize;
        }
    }
    for (const ResourceNode* leaf : leaves) {
        const std::uint32_t at = tableAt[leaf];
        putU32(out, at, sectionRva + dataAt[leaf]);
        putU32(out, at + 4, leaf->size);
        putU32(out, at + 8, leaf->codePage);
        if (leaf->size > 0) std::memcpy(out.data() + dataAt[leaf], leaf->data, leaf->size);
    }
    for (const ResourceNode* node : named) {
        const std::uint32_t at = nameAt[node];
        putU16(out, at, static_cast<std::uint16_t>(node->name.size()));
        for (std::size_t i = 0; i < node->name.size(); ++i) putU16(out, at + 2 + 2 * i, node->name[i]);
    }
    return true;
}

}  // namespace od::pe
