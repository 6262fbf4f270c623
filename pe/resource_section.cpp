// Editable resource tree and its layout as a resource section.
#include "pe/resource_section.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "pe/exe_resource.h"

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

namespace {

// Where each piece of the section goes.
struct SectionPlan {
    std::vector<const ResourceNode*> directories;  // breadth first, the root first
    std::vector<const ResourceNode*> leaves;
    std::vector<const ResourceNode*> named;
    std::unordered_map<const ResourceNode*, std::uint32_t> tableAt;  // directory table or data entry
    std::unordered_map<const ResourceNode*, std::uint32_t> nameAt;
    std::unordered_map<const ResourceNode*, std::uint32_t> dataAt;
    std::uint64_t size = 0;
};

std::size_t namedCount(const std::vector<const ResourceNode*>& order) {
    return static_cast<std::size_t>(
        std::count_if(order.begin(), order.end(), [](const ResourceNode* n) { return n->named; }));
}

// Directories breadth first, so every directory's children come after it;
// then one data entry per leaf, the names and the data.
bool planSection(const ResourceNode& root, std::uint32_t sectionRva, SectionPlan& plan) {
    std::uint64_t cursor = 0;
    plan.directories.push_back(&root);
    for (std::size_t i = 0; i < plan.directories.size(); ++i) {
        const auto order = entryOrder(*plan.directories[i]);
        const std::size_t named = namedCount(order);
        if (named > 0xFFFF || order.size() - named > 0xFFFF) return false;
        plan.tableAt[plan.directories[i]] = static_cast<std::uint32_t>(cursor);
        cursor += kResDirectorySize + kResEntrySize * static_cast<std::uint64_t>(order.size());
        for (const ResourceNode* child : order) {
            (child->isDirectory ? plan.directories : plan.leaves).push_back(child);
            if (child->named) plan.named.push_back(child);
        }
        if (cursor >= kResHighBit) return false;  // entry words hold offsets in 31 bits
    }
    for (const ResourceNode* leaf : plan.leaves) {
        plan.tableAt[leaf] = static_cast<std::uint32_t>(cursor);
        cursor += kResDataEntrySize;
    }
    for (const ResourceNode* node : plan.named) {
        if (node->name.size() > 0xFFFF) return false;
        plan.nameAt[node] = static_cast<std::uint32_t>(cursor);
        cursor += 2 + 2 * static_cast<std::uint64_t>(node->name.size());
        if (cursor >= kResHighBit) return false;
    }
    cursor = alignUp(cursor, 8);
    // Entries that share their bytes in the source share them here too.
    std::map<std::pair<const std::uint8_t*, std::uint32_t>, std::uint32_t> shared;
    for (const ResourceNode* leaf : plan.leaves) {
        const auto [at, added] = shared.try_emplace({leaf->data, leaf->size}, static_cast<std::uint32_t>(cursor));
        if (added) {
            cursor = alignUp(cursor + leaf->size, 8);
            if (static_cast<std::uint64_t>(sectionRva) + cursor > 0xFFFFFFFFu) return false;
        }
        plan.dataAt[leaf] = at->second;
    }
    plan.size = cursor;
    return true;
}

void writeSection(const SectionPlan& plan, std::uint32_t sectionRva, std::vector<std::uint8_t>& out) {
    out.assign(static_cast<std::size_t>(plan.size), 0);
    for (const ResourceNode* directory : plan.directories) {
        const std::uint32_t at = plan.tableAt.at(directory);
        const auto order = entryOrder(*directory);
        const std::size_t named = namedCount(order);
        std::memcpy(out.data() + at, directory->directoryHeader.data(), kResDirectorySize);
        putU16(out, at + kResDirNumberOfNamed, static_cast<std::uint16_t>(named));
        putU16(out, at + kResDirNumberOfIds, static_cast<std::uint16_t>(order.size() - named));
        std::uint32_t entry = at + kResDirectorySize;
        for (const ResourceNode* child : order) {
            putU32(out, entry, child->named ? (kResHighBit | plan.nameAt.at(child)) : child->id);
            const std::uint32_t target = plan.tableAt.at(child);
            putU32(out, entry + 4, child->isDirectory ? (kResHighBit | target) : target);
            entry += kResEntrySize;
        }
    }
    for (const ResourceNode* leaf : plan.leaves) {
        const std::uint32_t at = plan.tableAt.at(leaf);
        const std::uint32_t data = plan.dataAt.at(leaf);
        putU32(out, at, sectionRva + data);
        putU32(out, at + 4, leaf->size);
        putU32(out, at + 8, leaf->codePage);
        if (leaf->size > 0) std::memcpy(out.data() + data, leaf->data, leaf->size);
    }
    for (const ResourceNode* node : plan.named) {
        const std::uint32_t at = plan.nameAt.at(node);
        putU16(out, at, static_cast<std::uint16_t>(node->name.size()));
        for (std::size_t i = 0; i < node->name.size(); ++i) putU16(out, at + 2 + 2 * i, node->name[i]);
    }
}

}  // namespace

bool serializeResourceSection(const ResourceNode& root, std::uint32_t sectionRva, std::vector<std::uint8_t>& out) {
    SectionPlan plan;
    if (!planSection(root, sectionRva, plan)) return false;
    writeSection(plan, sectionRva, out);
    return true;
}

}  // namespace od::pe
