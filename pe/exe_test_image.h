// Test helper: builds small Windows executables in memory from a readable
// description (sections, a resource tree in a chosen entry order), so tests
// can show how the resource reader and writer handle each layout, and
// corrupt a known field to show how they fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pe/pe_format.h"

namespace od::test {

struct TestResource {
    bool named = false;
    std::u16string name;
    std::uint16_t id = 0;
    bool isDirectory = false;
    std::vector<TestResource> children;  // in the order they are stored
    std::vector<std::uint8_t> data;
    std::uint32_t codePage = 0;
};

inline TestResource resRoot(std::vector<TestResource> children) {
    TestResource r;
    r.isDirectory = true;
    r.children = std::move(children);
    return r;
}
inline TestResource resDir(std::uint16_t id, std::vector<TestResource> children) {
    TestResource r = resRoot(std::move(children));
    r.id = id;
    return r;
}
inline TestResource resDir(std::u16string name, std::vector<TestResource> children) {
    TestResource r = resRoot(std::move(children));
    r.named = true;
    r.name = std::move(name);
    return r;
}
inline TestResource resData(std::uint16_t language, std::vector<std::uint8_t> data, std::uint32_t codePage = 0) {
    TestResource r;
    r.id = language;
    r.data = std::move(data);
    r.codePage = codePage;
    return r;
}
inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

namespace detail {

inline void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    if (out.size() < at + 2) out.resize(at + 2);
    pe::putU16(out, at, static_cast<std::uint16_t>(v));
}
inline void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4);
    pe::putU32(out, at, v);
}

// Depth first: each directory table is followed by its subdirectories, each
// data entry by its data; names go last. (Linkers lay directories out
// breadth first; any layout is valid, and a different one keeps the tests
// independent of the writer's.)
struct DepthFirstLayout {
    std::vector<std::uint8_t> out;
    std::uint32_t rva = 0;
    std::vector<std::pair<std::size_t, const TestResource*>> nameFixups;

    std::uint32_t emit(const TestResource& dir) {
        const std::uint32_t at = static_cast<std::uint32_t>(out.size());
        std::uint32_t named = 0;
        for (const TestResource& c : dir.children) named += c.named ? 1 : 0;
        put16(out, at + 12, named);
        put16(out, at + 14, static_cast<std::uint32_t>(dir.children.size()) - named);
        out.resize(at + 16 + 8 * dir.children.size());
        for (std::size_t i = 0; i < dir.children.size(); ++i) {
            const TestResource& c = dir.children[i];
            const std::size_t entry = at + 16 + 8 * i;
            if (c.named) nameFixups.emplace_back(entry, &c);
            else put32(out, entry, c.id);
            if (c.isDirectory) {
                put32(out, entry + 4, 0x80000000u | emit(c));
            } else {
                const std::uint32_t dataEntry = static_cast<std::uint32_t>(out.size());
                put32(out, entry + 4, dataEntry);
                put32(out, dataEntry, rva + dataEntry + 16);
                put32(out, dataEntry + 4, static_cast<std::uint32_t>(c.data.size()));
                put32(out, dataEntry + 8, c.codePage);
                put32(out, dataEntry + 12, 0);
                out.insert(out.end(), c.data.begin(), c.data.end());
                out.resize((out.size() + 3) & ~std::size_t{3});
            }
        }
        return at;
    }
};

}  // namespace detail

// The resource section bytes of a tree placed at sectionRva, entries in the
// order given.
inline std::vector<std::uint8_t> layoutTestResources(const TestResource& root, std::uint32_t sectionRva) {
    detail::DepthFirstLayout layout;
    layout.rva = sectionRva;
    layout.emit(root);
    for (const auto& [entry, node] : layout.nameFixups) {
        const std::uint32_t at = static_cast<std::uint32_t>(layout.out.size());
        detail::put32(layout.out, entry, 0x80000000u | at);
        detail::put16(layout.out, at, static_cast<std::uint32_t>(node->name.size()));
        for (std::size_t i = 0; i < node->name.size(); ++i) detail::put16(layout.out, at + 2 + 2 * i, node->name[i]);
    }
    return layout.out;
}

struct TestSection {
    std::string name;
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;  // 0 is kept as 0
    std::vector<std::uint8_t> raw;
    std::uint32_t characteristics = pe::kScnInitializedDataRead;
};

// Offsets in the built file, for corrupting a chosen field.
struct TestPeLayout {
    std::uint32_t ntOffset = 0x80;
    std::uint32_t optionalHeader = 0;
    std::uint32_t dataDirectories = 0;
    std::uint32_t sectionTable = 0;
    std::vector<std::uint32_t> rawOffsets;  // per section
    std::uint32_t overlayOffset = 0;
};

struct TestPe {
    bool pe64 = false;
    std::uint32_t sectionAlignment = 0x1000;
    std::uint32_t fileAlignment = 0x200;
    std::uint32_t sizeOfHeaders = 0x400;
    std::vector<TestSection> sections;
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    std::vector<std::uint8_t> overlay;      // appended after the last section's data
    bool overlayIsCertificate = false;      // point the certificate table at the overlay

    std::vector<std::uint8_t> build(TestPeLayout* layoutOut = nullptr) const {
        TestPeLayout layout;
        std::vector<std::uint8_t> out(sizeOfHeaders, 0);
        out[0] = 'M';
        out[1] = 'Z';
        detail::put32(out, pe::kDosNtOffsetField, layout.ntOffset);
        const std::uint32_t nt = layout.ntOffset;
        out[nt] = 'P';
        out[nt + 1] = 'E';
        const std::uint32_t file = nt + 4;
        detail::put16(out, file, pe64 ? 0x8664 : 0x14C);
        detail::put16(out, file + 2, static_cast<std::uint32_t>(sections.size()));
        const std::uint32_t optionalSize = pe64 ? 240 : 224;
        detail::put16(out, file + 16, optionalSize);
        detail::put16(out, file + 18, pe64 ? 0x0022 : 0x0102);
        const std::uint32_t opt = file + 20;
        layout.optionalHeader = opt;
        detail::put16(out, opt, pe64 ? pe::kMagicPe32Plus : pe::kMagicPe32);
        detail::put32(out, opt + 16, sections.empty() ? 0 : sections.front().virtualAddress);  // entry point
        if (pe64) {
            detail::put32(out, opt + 24, 0x40000000);  // ImageBase, low half
            detail::put32(out, opt + 28, 0x1);
        } else {
            detail::put32(out, opt + 28, 0x400000);
        }
        detail::put32(out, opt + pe::kOptSectionAlignment, sectionAlignment);
        detail::put32(out, opt + pe::kOptFileAlignment, fileAlignment);
        detail::put16(out, opt + 40, 4);  // OS and subsystem version 4.0
        detail::put16(out, opt + 48, 4);
        std::uint64_t imageEnd = sizeOfHeaders;
        for (const TestSection& s : sections)
            imageEnd = std::max<std::uint64_t>(imageEnd, s.virtualAddress + std::max<std::size_t>(s.virtualSize, s.raw.size()));
        detail::put32(out, opt + pe::kOptSizeOfImage, static_cast<std::uint32_t>(pe::alignUp(imageEnd, sectionAlignment)));
        detail::put32(out, opt + pe::kOptSizeOfHeaders, sizeOfHeaders);
        detail::put16(out, opt + 68, 2);  // GUI subsystem
        const std::uint32_t counts = pe64 ? pe::kOptNumberOfRvaAndSizes64 : pe::kOptNumberOfRvaAndSizes32;
        detail::put32(out, opt + counts, 16);
        layout.dataDirectories = opt + (pe64 ? pe::kOptDataDirectories64 : pe::kOptDataDirectories32);
        detail::put32(out, layout.dataDirectories + 2 * 8, resourceRva);
        detail::put32(out, layout.dataDirectories + 2 * 8 + 4, resourceSize);
        layout.sectionTable = opt + optionalSize;
        std::uint64_t raw = sizeOfHeaders;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const TestSection& s = sections[i];
            const std::size_t h = layout.sectionTable + 40 * i;
            if (out.size() < h + 40) out.resize(h + 40);
            std::copy_n(s.name.begin(), std::min<std::size_t>(8, s.name.size()), out.begin() + static_cast<std::ptrdiff_t>(h));
            const std::uint32_t rawSize = static_cast<std::uint32_t>(pe::alignUp(s.raw.size(), fileAlignment));
            detail::put32(out, h + 8, s.virtualSize);
            detail::put32(out, h + 12, s.virtualAddress);
            detail::put32(out, h + 16, rawSize);
            detail::put32(out, h + 20, rawSize ? static_cast<std::uint32_t>(raw) : 0);
            detail::put32(out, h + 36, s.characteristics);
            layout.rawOffsets.push_back(static_cast<std::uint32_t>(raw));
            raw += rawSize;
        }
        for (std::size_t i = 0; i < sections.size(); ++i) {
            out.resize(layout.rawOffsets[i], 0);
            out.insert(out.end(), sections[i].raw.begin(), sections[i].raw.end());
            out.resize(pe::alignUp(out.size(), fileAlignment), 0);
        }
        layout.overlayOffset = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), overlay.begin(), overlay.end());
        if (overlayIsCertificate) {
            detail::put32(out, layout.dataDirectories + 4 * 8, layout.overlayOffset);
            detail::put32(out, layout.dataDirectories + 4 * 8 + 4, static_cast<std::uint32_t>(overlay.size()));
        }
        if (layoutOut) *layoutOut = layout;
        return out;
    }
};

// A code section at 0x1000 and a resource section at 0x2000 holding the tree.
inline TestPe imageWithResources(const TestResource& tree, bool pe64 = false) {
    TestPe pe;
    pe.pe64 = pe64;
    pe.sections.push_back({".text", 0x1000, 0x10, std::vector<std::uint8_t>(16, 0xC3), 0x60000020});
    std::vector<std::uint8_t> rsrc = layoutTestResources(tree, 0x2000);
    pe.resourceRva = 0x2000;
    pe.resourceSize = static_cast<std::uint32_t>(rsrc.size());
    pe.sections.push_back({".rsrc", 0x2000, static_cast<std::uint32_t>(rsrc.size()), std::move(rsrc)});
    return pe;
}

}  // namespace od::test
