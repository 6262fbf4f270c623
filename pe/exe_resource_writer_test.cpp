// Writing the package resource into executables: built here in several
// layouts, and made by the mingw-w64 toolchain. Each written image is read
// back with the locator; every other resource must come back unchanged.
#include "pe/exe_resource_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "pe/exe_image.h"
#include "pe/exe_test_image.h"
#include "testsupport/test_support.h"
#include "text/text_test_helpers.h"  // RecordingLog

using namespace od::test;  // the image builder
using testing::ElementsAre;

namespace {

const std::string kPackageKey = "10/'OD_embedded_ZIP'";

// Every leaf of a resource tree: "type/name/language" -> code page and bytes.
using Leaves = std::map<std::string, std::string>;

void collect(const ExeResource& node, const std::string& path, Leaves& out) {
    if (!node.isDirectory()) {
        out[path] = std::to_string(node.dataCodePage()) + ":" +
                    std::string(reinterpret_cast<const char*>(node.data()), node.dataSize());
        return;
    }
    const std::string prefix = path.empty() ? "" : path + "/";
    for (const auto& child : node.namedChildren()) collect(*child, prefix + "'" + child->name() + "'", out);
    for (const auto& child : node.idChildren()) collect(*child, prefix + std::to_string(child->id()), out);
}

Leaves leavesOf(const std::vector<std::uint8_t>& image) {
    LogNull log;
    auto exe = ExeImage::openExeMemory(image.data(), image.size(), "image", log, false);
    Leaves leaves;
    if (exe && exe->resourceRoot()) collect(*exe->resourceRoot(), "", leaves);
    return leaves;
}

Leaves withoutPackage(Leaves leaves) {
    std::erase_if(leaves, [](const auto& item) { return item.first.rfind(kPackageKey, 0) == 0; });
    return leaves;
}

std::vector<std::uint8_t> samplePackage(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    out[0] = 'P';
    out[1] = 'K';
    return out;
}

TestResource stubTree() {
    return resRoot({
        resDir(3, {resDir(1, {resData(1033, bytesOf("icon bits"), 1252)})}),
        resDir(5, {resDir(102, {resData(1033, bytesOf("dialog template"))})}),
        resDir(10, {resDir(u"OD_embedded_ZIP", {resData(1033, bytesOf("old package")), resData(0, bytesOf("old"))}),
                    resDir(u"ZZ_OTHER", {resData(0, bytesOf("other raw data"))})}),
        resDir(14, {resDir(130, {resData(1033, bytesOf("group icon"))})}),
        resDir(16, {resDir(1, {resData(1033, bytesOf("version info"))})}),
        resDir(24, {resDir(1, {resData(0, bytesOf("<assembly/>"))})}),
    });
}

std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return od::pe::PeBytes{b.data(), b.size()}.u32(at);
}

// Header facts the loader relies on, checked on a written image.
void expectLoadableLayout(const std::vector<std::uint8_t>& image) {
    od::pe::PeHeaders h;
    ASSERT_EQ(od::pe::parsePeHeaders({image.data(), image.size()}, h), od::pe::PeHeaderStatus::ok);
    std::uint64_t next = od::pe::alignUp(h.sizeOfHeaders, h.sectionAlignment);
    for (const auto& s : h.sections) {
        EXPECT_EQ(s.virtualAddress, next) << "sections follow each other in the address space";
        next = od::pe::alignUp(static_cast<std::uint64_t>(s.virtualAddress) + s.extent(), h.sectionAlignment);
        EXPECT_EQ(s.pointerToRawData % h.fileAlignment, 0u);
        EXPECT_EQ(s.sizeOfRawData % h.fileAlignment, 0u);
        EXPECT_LE(static_cast<std::uint64_t>(s.pointerToRawData) + s.sizeOfRawData, image.size());
    }
    EXPECT_EQ(h.sizeOfImage, next);
    const auto* rsrc = h.sectionForRva(h.dataDirectory(od::pe::kDirResource).rva);
    ASSERT_NE(rsrc, nullptr);
    EXPECT_TRUE(rsrc->nameStartsWith(".rsrc"));
    EXPECT_EQ(rsrc->virtualAddress, h.dataDirectory(od::pe::kDirResource).rva);
    EXPECT_EQ(h.dataDirectory(od::pe::kDirSecurity).rva, 0u);
}

struct LayoutCase {
    const char* label;
    TestPe stub;
    bool newSection;     // a section header is added
    bool inPlace;        // the resource section keeps its file offset
};

std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"resource section last, ends the file", imageWithResources(stubTree()), false, true});
    TestPe appended = imageWithResources(stubTree());
    appended.overlay = bytesOf("data appended to the file by some tool");
    cases.push_back({"resource section last, data appended after it", appended, false, false});
    TestPe signedStub = imageWithResources(stubTree());
    signedStub.overlay = std::vector<std::uint8_t>(64, 0xCE);
    signedStub.overlayIsCertificate = true;
    cases.push_back({"certificate after the resource section", signedStub, false, true});
    TestPe relocated = imageWithResources(stubTree());
    relocated.sections.push_back({".reloc", 0x3000, 0x20, std::vector<std::uint8_t>(0x20, 0x11), 0x42000040});
    relocated.overlay = bytesOf("symbol table");
    cases.push_back({"resource section followed by another", relocated, true, false});
    TestPe bare;
    bare.sections.push_back({".text", 0x1000, 0x10, std::vector<std::uint8_t>(16, 0xC3), 0x60000020});
    cases.push_back({"no resources at all", bare, true, false});
    cases.push_back({"PE32+", imageWithResources(stubTree(), true), false, true});
    TestPe zeroVirtualSize = imageWithResources(stubTree());
    zeroVirtualSize.sections[1].virtualSize = 0;
    cases.push_back({"resource section with VirtualSize 0", zeroVirtualSize, false, true});
    return cases;
}

TEST(ExeResourceWriter, KeepsEveryOtherResourceInEachLayout) {
    const auto package = samplePackage(5000, 1);
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.label);
        TestPeLayout layout;
        const auto stub = c.stub.build(&layout);
        std::vector<std::uint8_t> out;
        RecordingLog log;
        ASSERT_TRUE(writeInstallerImage(stub, package, out, log)) << testing::PrintToString(log.lines);
        EXPECT_THAT(log.lines, ElementsAre("{writeRawDataResource", "}"));
        expectLoadableLayout(out);

        const Leaves before = leavesOf(stub);
        const Leaves after = leavesOf(out);
        EXPECT_EQ(withoutPackage(after), withoutPackage(before));
        ASSERT_EQ(after.count(kPackageKey + "/0"), 1u);
        EXPECT_EQ(after.at(kPackageKey + "/0"), "0:" + std::string(package.begin(), package.end()));
        EXPECT_EQ(after.size() - withoutPackage(after).size(), 1u) << "one language left under the name";

        od::pe::PeHeaders h;
        ASSERT_EQ(od::pe::parsePeHeaders({out.data(), out.size()}, h), od::pe::PeHeaderStatus::ok);
        EXPECT_EQ(h.sections.size(), c.stub.sections.size() + (c.newSection ? 1 : 0));
        const auto* rsrc = h.sectionForRva(h.dataDirectory(od::pe::kDirResource).rva);
        ASSERT_NE(rsrc, nullptr);
        if (!c.stub.sections.empty() && c.stub.resourceRva != 0) {
            EXPECT_EQ(rsrc->pointerToRawData == layout.rawOffsets[1], c.inPlace);
        }
        // Data appended to the file stays where it was (unless it was the certificate).
        if (!c.stub.overlay.empty() && !c.stub.overlayIsCertificate) {
            EXPECT_TRUE(std::equal(c.stub.overlay.begin(), c.stub.overlay.end(), out.begin() + layout.overlayOffset));
        }
        // The checksum field is filled in; its value is checked against the system's in the Windows tests.
        EXPECT_NE(read32(out, h.optionalHeaderOffset + od::pe::kOptCheckSum), 0u);
    }
}

TEST(ExeResourceWriter, WritingAgainReplacesThePackageWithoutGrowing) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.label);
        const auto stub = c.stub.build();
        std::vector<std::uint8_t> first, second, third;
        LogNull log;
        ASSERT_TRUE(writeInstallerImage(stub, samplePackage(3000, 2), first, log));
        ASSERT_TRUE(writeInstallerImage(first, samplePackage(3000, 3), second, log));
        ASSERT_TRUE(writeInstallerImage(second, samplePackage(100, 4), third, log));
        // After the first write the resource section is last and ends the file.
        EXPECT_EQ(second.size(), first.size());
        EXPECT_LE(third.size(), second.size());
        const Leaves leaves = leavesOf(second);
        EXPECT_EQ(withoutPackage(leaves), withoutPackage(leavesOf(stub)));
        const auto expected = samplePackage(3000, 3);
        EXPECT_EQ(leaves.at(kPackageKey + "/0"), "0:" + std::string(expected.begin(), expected.end()));
    }
}

TEST(ExeResourceWriter, EntriesAreOrderedForTheSystemLookup) {
    // Entries stored out of order come back sorted: names by their UTF-16
    // units before ids, ids ascending.
    const auto tree = resRoot({
        resDir(24, {resDir(1, {resData(0, bytesOf("m"))})}),
        resDir(10, {resDir(u"b", {resData(0, bytesOf("b"))}), resDir(7, {resData(0, bytesOf("7"))}),
                    resDir(u"B", {resData(0, bytesOf("B"))})}),
        resDir(3, {resDir(2, {resData(0, bytesOf("i2"))}), resDir(1, {resData(0, bytesOf("i1"))})}),
    });
    std::vector<std::uint8_t> out;
    LogNull log;
    ASSERT_TRUE(writeInstallerImage(imageWithResources(tree).build(), samplePackage(10, 5), out, log));
    auto image = ExeImage::openExeMemory(out.data(), out.size(), "out", log);
    ASSERT_TRUE(image);
    std::vector<std::string> order;
    for (const auto& type : image->resourceRoot()->idChildren()) {
        order.push_back(std::to_string(type->id()));
        for (const auto& name : type->namedChildren()) order.push_back(name->name());
        for (const auto& id : type->idChildren()) order.push_back(std::to_string(id->id()));
    }
    EXPECT_THAT(order, ElementsAre("3", "1", "2", "10", "B", "OD_embedded_ZIP", "b", "7", "24", "1"));
}

TEST(ExeResourceWriter, RefusesWhatItCannotWrite) {
    TestPe crowded = imageWithResources(stubTree());
    crowded.sections.push_back({".reloc", 0x3000, 0x20, std::vector<std::uint8_t>(0x20, 0x11), 0x42000040});
    crowded.sizeOfHeaders = 0x200;  // the section table ends 16 bytes before the first section's data
    TestPe oddAlignment = imageWithResources(stubTree());
    oddAlignment.fileAlignment = 0x300;
    TestResource hidden = stubTree();
    hidden.children[1].children.push_back(resDir(u"OD_embedded_ZIP", {resData(0, bytesOf("a dialog"))}));
    const struct {
        const char* label;
        std::vector<std::uint8_t> stub;
        std::vector<std::uint8_t> package;
        std::vector<std::string> lines;
    } cases[] = {
        {"not an executable", bytesOf("plain text, no MZ"), samplePackage(10, 6),
         {"E:Failed to find DOS signature", "filename=stub", "E:Failed to read the executable's resources"}},
        {"empty package", imageWithResources(stubTree()).build(), {}, {"E:Resource data is empty"}},
        {"no room for a section header", crowded.build(), samplePackage(10, 6),
         {"E:No room for another section header", "numSections=3", "sizeOfHeaders=512"}},
        {"file alignment not a power of two", oddAlignment.build(), samplePackage(10, 6),
         {"E:Unsupported section alignment", "sectionAlignment=4096", "fileAlignment=768"}},
        {"same name in a type searched first", imageWithResources(hidden).build(), samplePackage(10, 6),
         {"E:The written executable does not give back the resource"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> out{1, 2, 3};
        RecordingLog log;
        EXPECT_FALSE(writeInstallerImage(c.stub, c.package, out, log));
        EXPECT_TRUE(out.empty());
        std::vector<std::string> expected{"{writeRawDataResource"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("}");
        EXPECT_EQ(log.lines, expected);
    }
}

// Executables made by the mingw-w64 toolchain: one as it leaves the linker
// (.reloc and debug sections after .rsrc, a symbol table after the sections),
// one stripped with .rsrc last.
TEST(ExeResourceWriter, RealExecutablesKeepTheirResources) {
    for (const char* name : {"pe/resource-stub.exe", "pe/resource-stub-rsrc-last.exe"}) {
        SCOPED_TRACE(name);
        const auto stub = readFileBytes(testDataPath(name));
        ASSERT_FALSE(stub.empty());
        const Leaves before = leavesOf(stub);
        EXPECT_EQ(before.count("10/'OLDNAME'/1033"), 1u);  // windres keeps names in upper case
        EXPECT_EQ(before.count("5/102/1033"), 1u);
        EXPECT_EQ(before.count("14/130/1033"), 1u);
        EXPECT_EQ(before.count("16/1/1033"), 1u);
        EXPECT_EQ(before.count("24/1/1033"), 1u);

        const auto package = samplePackage(70000, 7);
        std::vector<std::uint8_t> out;
        RecordingLog log;
        ASSERT_TRUE(writeInstallerImage(stub, package, out, log)) << testing::PrintToString(log.lines);
        expectLoadableLayout(out);
        const Leaves after = leavesOf(out);
        EXPECT_EQ(withoutPackage(after), before);
        EXPECT_EQ(after.at(kPackageKey + "/0"), "0:" + std::string(package.begin(), package.end()));

        // The symbol table the file header points at is still there.
        od::pe::PeHeaders h;
        ASSERT_EQ(od::pe::parsePeHeaders({stub.data(), stub.size()}, h), od::pe::PeHeaderStatus::ok);
        const std::uint32_t symbols = read32(stub, h.ntOffset + 4 + 8);
        if (symbols != 0) {
            EXPECT_EQ(read32(out, h.ntOffset + 4 + 8), symbols);
            EXPECT_TRUE(std::equal(stub.begin() + symbols, stub.end(), out.begin() + symbols));
        }
    }
}

}  // namespace
