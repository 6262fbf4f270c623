// The embedded archive locator: finding a named resource in executables
// built here from a description, and failing cleanly on broken ones.
#include "pe/exe_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "pe/exe_test_image.h"
#include "testsupport/test_support.h"
#include "text/text_test_helpers.h"  // RecordingLog

using namespace od::test;  // the image builder
using testing::ElementsAre;

namespace {

const char kPackageName[] = "OD_embedded_ZIP";

// The installer's own layout: raw data (10) listed after icons, dialogs,
// group icons, version and manifest.
TestResource installerLikeTree(std::vector<std::uint8_t> package, std::uint16_t language = 1) {
    return resRoot({
        resDir(3, {resDir(1, {resData(1033, bytesOf("icon bits"))})}),
        resDir(5, {resDir(102, {resData(1033, bytesOf("dialog template"))})}),
        resDir(14, {resDir(130, {resData(1033, bytesOf("group icon"))})}),
        resDir(16, {resDir(1, {resData(1033, bytesOf("version"))})}),
        resDir(24, {resDir(1, {resData(1033, bytesOf("<assembly/>"))})}),
        resDir(10, {resDir(u"OD_embedded_ZIP", {resData(language, std::move(package))})}),
    });
}

struct Found {
    bool ok = false;
    std::string bytes;
};

Found findIn(const ExeImage& image, const char* name, LogBase* log = nullptr) {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    Found found;
    found.ok = image.findResourceByName(name, data, size, log);
    if (found.ok) found.bytes.assign(reinterpret_cast<const char*>(data), size);
    return found;
}

// Builds and opens the image and looks each name up: the bytes found or
// "(none)"; "(no image)" when it does not open.
std::vector<std::string> lookup(const TestPe& pe, const std::vector<std::string>& names = {kPackageName}) {
    const auto bytes = pe.build();
    LogNull log;
    auto image = ExeImage::openExeMemory(bytes.data(), bytes.size(), "test.exe", log);
    std::vector<std::string> results;
    for (const std::string& name : names) {
        const Found found = image ? findIn(*image, name.c_str()) : Found{};
        results.push_back(!image ? "(no image)" : found.ok ? found.bytes : "(none)");
    }
    return results;
}

// The image points into the bytes: they must outlive it.
std::unique_ptr<ExeImage> openBytes(const std::vector<std::uint8_t>& bytes, LogBase& log) {
    return ExeImage::openExeMemory(bytes.data(), bytes.size(), "test.exe", log);
}
std::unique_ptr<ExeImage> openBytes(std::vector<std::uint8_t>&& bytes, LogBase& log) = delete;

TEST(ExeImageLookup, FindsRawDataListedAfterOtherTypes) {
    const auto bytes = imageWithResources(installerLikeTree(bytesOf("PK package"))).build();
    RecordingLog log;
    auto image = openBytes(bytes, log);
    ASSERT_TRUE(image) << testing::PrintToString(log.lines);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(findIn(*image, kPackageName).bytes, "PK package");
    EXPECT_EQ(findIn(*image, nullptr).ok, false);
    EXPECT_EQ(findIn(*image, "").ok, false);
}

TEST(ExeImageLookup, NameIsCaseSensitiveAndMissLogsOnlyWithLog) {
    const auto bytes = imageWithResources(installerLikeTree(bytesOf("PK"))).build();
    RecordingLog openLog;
    auto image = openBytes(bytes, openLog);
    ASSERT_TRUE(image);
    RecordingLog log;
    EXPECT_FALSE(findIn(*image, "od_embedded_zip", &log).ok);
    EXPECT_THAT(log.lines, ElementsAre("E:Failed to find named resource", "resourceName=od_embedded_zip"));
    EXPECT_FALSE(findIn(*image, "OD_embedded_ZIP ").ok);
}

TEST(ExeImageLookup, SameNameInATypeListedEarlierWins) {
    auto tree = installerLikeTree(bytesOf("raw data"));
    tree.children[1].children.push_back(resDir(u"OD_embedded_ZIP", {resData(1033, bytesOf("in dialogs"))}));
    EXPECT_THAT(lookup(imageWithResources(tree)), ElementsAre("in dialogs"));
}

TEST(ExeImageLookup, NamedTypesAreComparedByTheirOwnNamesFirst) {
    // The walk descends through id entries only: a named type is a candidate
    // by its own name, and the names inside it are never looked at.
    auto tree = installerLikeTree(bytesOf("raw data"));
    tree.children.insert(tree.children.begin(),
                         resDir(u"CUSTOM", {resDir(u"OD_embedded_ZIP", {resData(0, bytesOf("inside custom"))})}));
    EXPECT_THAT(lookup(imageWithResources(tree)), ElementsAre("raw data"));
    tree.children.push_back(resDir(u"OD_embedded_ZIP", {resDir(7, {resData(0, bytesOf("type named so"))})}));
    EXPECT_THAT(lookup(imageWithResources(tree)), ElementsAre("type named so"));
}

TEST(ExeImageLookup, FirstLanguageInDirectoryOrderIsUsed) {
    const auto tree = resRoot({resDir(10, {resDir(u"OD_embedded_ZIP", {
                                                      resData(1033, bytesOf("english")),
                                                      resData(0, bytesOf("neutral")),
                                                      resData(1031, bytesOf("german")),
                                                  })})});
    EXPECT_THAT(lookup(imageWithResources(tree)), ElementsAre("english"));
}

TEST(ExeImageLookup, NameWithoutLanguageLevelIsNotAResource) {
    // A name entry that is itself a data entry has no language child: skipped.
    auto tree = resRoot({resDir(10, {})});
    TestResource leaf = resData(0, bytesOf("leaf"));
    leaf.named = true;
    leaf.name = u"OD_embedded_ZIP";
    tree.children[0].children.push_back(leaf);
    EXPECT_THAT(lookup(imageWithResources(tree)), ElementsAre("(none)"));
}

TEST(ExeImageLookup, SectionWithVirtualSizeZeroIsFoundThroughRawSize) {
    TestPe pe = imageWithResources(installerLikeTree(bytesOf("PK zero")));
    pe.sections[1].virtualSize = 0;
    EXPECT_THAT(lookup(pe), ElementsAre("PK zero"));
}

TEST(ExeImageLookup, LongAndNonAsciiNamesAreMatchedWhole) {
    const std::u16string name499(499, u'n');
    const std::u16string name600 = name499 + std::u16string(101, u'x');
    const std::u16string accented = u"Pakke \u00e6\u00f8\u00e5 \u4e2d";
    const auto tree = resRoot({resDir(10, {
                                              resDir(name600, {resData(0, bytesOf("six hundred"))}),
                                              resDir(name499, {resData(0, bytesOf("four ninety-nine"))}),
                                              resDir(accented, {resData(0, bytesOf("accented"))}),
                                          })});
    // Cut to 499 bytes, the longer name would be found first under the shorter one.
    // The ANSI form of a name can be longer than the name itself (UTF-8 here).
    EXPECT_THAT(lookup(imageWithResources(tree), {od::resourceNameToAnsi(name499),
                                                            od::resourceNameToAnsi(name600),
                                                            od::resourceNameToAnsi(accented)}),
                ElementsAre("four ninety-nine", "six hundred", "accented"));
}

TEST(ExeImageLookup, Pe32PlusIsReadThroughItsOwnHeaderLayout) {
    const TestPe pe = imageWithResources(installerLikeTree(bytesOf("PK sixty-four")), true);
    const auto bytes = pe.build();
    LogNull log;
    auto image = openBytes(bytes, log);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->headers().is64);
    EXPECT_EQ(image->ntHeader().size(), od::pe::kNtHeaders64Size);
    EXPECT_EQ(findIn(*image, kPackageName).bytes, "PK sixty-four");
}

TEST(ExeImageLookup, RvaToFilePointerUsesTheSectionHoldingTheRva) {
    TestPe pe = imageWithResources(installerLikeTree(bytesOf("PK")));
    pe.sections[1].virtualSize = 0;  // the extent falls back to the raw size
    const auto rawSize = static_cast<std::uint32_t>(od::pe::alignUp(pe.sections[1].raw.size(), pe.fileAlignment));
    TestPeLayout layout;
    const auto bytes = pe.build(&layout);
    LogNull log;
    auto image = openBytes(bytes, log);
    ASSERT_TRUE(image);
    const struct {
        std::uint32_t rva;
        std::int64_t fileOffset;  // -1: null
    } cases[] = {
        {0x1000, layout.rawOffsets[0]},
        {0x100F, layout.rawOffsets[0] + 0xF},
        {0x1010, -1},  // past .text's VirtualSize of 0x10
        {0x2000, layout.rawOffsets[1]},
        {0x2000 + rawSize - 1, layout.rawOffsets[1] + rawSize - 1},
        {0x2000 + rawSize, -1},
        {0x0, -1},
        {0xFFFFFFFF, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rva);
        const std::uint8_t* p = image->rvaToFilePointer(c.rva);
        if (c.fileOffset < 0) EXPECT_EQ(p, nullptr);
        else EXPECT_EQ(p, bytes.data() + c.fileOffset);
    }
}

TEST(ExeImageOpen, ImageWithoutResourceDirectory) {
    TestPe pe;
    pe.sections.push_back({".text", 0x1000, 0x10, std::vector<std::uint8_t>(16, 0xC3), 0x60000020});
    RecordingLog log;
    const auto bytes = pe.build();
    EXPECT_FALSE(openBytes(bytes, log));
    EXPECT_THAT(log.lines, ElementsAre("E:rva is NULL", "E:Failed to build resource tree.."));
}

TEST(ExeImageOpen, ResourceDirectoryOutsideEverySection) {
    TestPe pe = imageWithResources(installerLikeTree(bytesOf("PK")));
    pe.resourceRva = 0x9000;
    RecordingLog log;
    const auto bytes = pe.build();
    EXPECT_FALSE(openBytes(bytes, log));
    EXPECT_THAT(log.lines, ElementsAre("E:prd is NULL", "E:Failed to build resource tree.."));
}

// A valid image, a corruption of one field, and the lines it must give.
struct HostileCase {
    const char* label;
    std::function<void(std::vector<std::uint8_t>&, const TestPeLayout&)> corrupt;
    std::vector<std::string> lines;
};

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { od::pe::putU32(b, at, v); }
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { od::pe::putU16(b, at, v); }

TEST(ExeImageOpen, HostileHeadersAndDirectoriesFailWithALine) {
    // The resource section of installerLikeTree laid out depth first: the
    // root table at 0 with six id entries, the first (type 3) pointing at
    // its name directory at 0x40.
    const std::size_t root = 0;
    const std::size_t firstEntry = root + 16;
    const std::string tree = "E:Failed to build resource tree..";
    const TestPe pe = imageWithResources(installerLikeTree(bytesOf("PK")));
    TestPeLayout layout;
    const auto valid = pe.build(&layout);
    const std::uint32_t rsrc = layout.rawOffsets[1];
    const HostileCase cases[] = {
        {"no MZ", [](auto& b, auto&) { b[0] = 'Z'; }, {"E:Failed to find DOS signature", "filename=test.exe"}},
        {"e_lfanew negative", [](auto& b, auto&) { put32(b, 60, 0x80000000u); },
         {"E:Failed to find NT header", "filename=test.exe"}},
        {"e_lfanew past the end", [](auto& b, auto&) { put32(b, 60, static_cast<std::uint32_t>(b.size()) - 8); },
         {"E:Failed to find NT header", "filename=test.exe"}},
        {"e_lfanew huge", [](auto& b, auto&) { put32(b, 60, 0x7FFFFFF0u); },
         {"E:Failed to find NT header", "filename=test.exe"}},
        {"65535 sections", [](auto& b, auto& l) { put16(b, l.ntOffset + 6, 0xFFFF); },
         {"E:Section table lies outside the file", "numSections=65535", "filename=test.exe"}},
        {"optional header size pushes the table out",
         [](auto& b, auto& l) { put16(b, l.ntOffset + 20, 0xFFF0); },
         {"E:Section table lies outside the file", "numSections=2", "filename=test.exe"}},
        {"no room for the resource directory entry",
         [](auto& b, auto& l) { put32(b, l.optionalHeader + 92, 2); }, {"E:rva is NULL", tree}},
        {"huge entry count",
         [=](auto& b, auto& l) { put16(b, l.rawOffsets[1] + root + 14, 0xFFFF); },
         {"E:Resource directory entries lie outside the file", "numEntries=65535", tree}},
        {"subdirectory outside the file",
         [=](auto& b, auto& l) { put32(b, l.rawOffsets[1] + firstEntry + 4, 0xFFFFFFF0u); },
         {"E:Resource directory lies outside the file", "directoryOffset=" + std::to_string(rsrc + 0x7FFFFFF0u), tree}},
        {"directory loop",
         [=](auto& b, auto& l) { put32(b, l.rawOffsets[1] + firstEntry + 4, 0x80000000u | root); },
         {"E:Resource directory is nested too deeply", "level=8", tree}},
        {"name outside the file",
         [=](auto& b, auto& l) { put32(b, l.rawOffsets[1] + firstEntry, 0x80000000u | 0x7FFFFF00u); },
         {"E:Resource name lies outside the file", tree}},
        {"name length past the end",
         [=](auto& b, auto& l) {
             put32(b, l.rawOffsets[1] + firstEntry, 0x80000000u | 0x1F0u);
             put16(b, l.rawOffsets[1] + 0x1F0, 0xFFFF);
         },
         {"E:Resource name lies outside the file", tree}},
        {"data entry outside the file",
         [=](auto& b, auto& l) { put32(b, l.rawOffsets[1] + firstEntry + 4, 0x7FFFFFF0u); },
         {"E:Resource data entry lies outside the file", tree}},
        {"data size past the end",
         [=](auto& b, auto& l) {
             put32(b, l.rawOffsets[1] + firstEntry + 4, 0x100);
             put32(b, l.rawOffsets[1] + 0x100, 0x2000);
             put32(b, l.rawOffsets[1] + 0x104, 0xFFFFFF00u);
         },
         {"E:Resource data lies outside the file", "dataRva=0x2000", "dataSize=4294967040", tree}},
        {"data RVA below the resource section",
         [=](auto& b, auto& l) {
             put32(b, l.rawOffsets[1] + firstEntry + 4, 0x100);
             put32(b, l.rawOffsets[1] + 0x100, 0x10);
             put32(b, l.rawOffsets[1] + 0x104, 4);
         },
         {"E:Resource data lies outside the file", "dataRva=0x10", "dataSize=4", tree}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto bytes = valid;
        c.corrupt(bytes, layout);
        RecordingLog log;
        EXPECT_FALSE(openBytes(bytes, log));
        EXPECT_EQ(log.lines, c.lines);
    }
}

// Three levels of 1000 entries each, every entry of a level pointing at the
// same table of the next level: a billion nodes from 24 KB.
std::vector<std::uint8_t> fannedOutSection(std::uint32_t rva) {
    const std::uint32_t width = 1000;
    const std::uint32_t table = 16 + 8 * width;
    std::vector<std::uint8_t> out(3 * table + 16 + 16, 0);
    for (std::uint32_t level = 0; level < 3; ++level) {
        const std::uint32_t at = level * table;
        put16(out, at + 14, static_cast<std::uint16_t>(width));
        for (std::uint32_t i = 0; i < width; ++i) {
            put32(out, at + 16 + 8 * i, i);
            put32(out, at + 20 + 8 * i, level < 2 ? (0x80000000u | (at + table)) : 3 * table);
        }
    }
    put32(out, 3 * table, rva + 3 * table + 16);  // data entry: 16 bytes of data after it
    put32(out, 3 * table + 4, 16);
    return out;
}

TEST(ExeImageOpen, FannedOutDirectoryHitsTheNodeCap) {
    TestPe pe;
    auto section = fannedOutSection(0x1000);
    pe.resourceRva = 0x1000;
    pe.resourceSize = static_cast<std::uint32_t>(section.size());
    pe.sections.push_back({".rsrc", 0x1000, static_cast<std::uint32_t>(section.size()), section});
    RecordingLog log;
    const auto bytes = pe.build();
    EXPECT_FALSE(openBytes(bytes, log));
    EXPECT_THAT(log.lines, ElementsAre("E:Resource directory has too many entries", "maxEntries=100000",
                                       "E:Failed to build resource tree.."));
}

// Every prefix of a valid image either fails or hands out bytes that lie
// inside the prefix (the sanitizer build checks no read leaves it).
TEST(ExeImageOpen, EveryTruncationFailsCleanly) {
    for (const bool pe64 : {false, true}) {
        const auto full = imageWithResources(installerLikeTree(bytesOf("PK trunc")), pe64).build();
        for (std::size_t length = 0; length < full.size(); ++length) {
            const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            LogNull log;
            auto image = ExeImage::openExeMemory(prefix.data(), prefix.size(), "cut.exe", log);
            if (!image) continue;
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            if (image->findResourceByName(kPackageName, data, size, nullptr)) {
                EXPECT_GE(data, prefix.data());
                EXPECT_LE(data + size, prefix.data() + prefix.size());
            }
        }
    }
}

TEST(ExeImageFile, OpensAnotherExecutableByPath) {
    ScratchDir dir("exe-open");
    const std::string path = dir.file("installer \xc3\xa6.exe");
    ASSERT_TRUE(writeFileBytes(path, imageWithResources(installerLikeTree(bytesOf("PK file"))).build()));
    RecordingLog log;
    auto image = ExeImage::openExe(path, log);
    ASSERT_TRUE(image) << testing::PrintToString(log.lines);
    EXPECT_EQ(findIn(*image, kPackageName).bytes, "PK file");
    // The bytes come from the mapped file.
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_TRUE(image->findResourceByName(kPackageName, data, size, nullptr));
    EXPECT_GE(data, image->imageBase());
    EXPECT_LE(data + size, image->imageBase() + image->fileSize());
}

TEST(ExeImageFile, FailuresOfTheFileItself) {
    ScratchDir dir("exe-fail");
    const std::string missing = dir.file("missing.exe");
    const std::string empty = dir.file("empty.exe");
    const std::string text = dir.file("text.exe");
    ASSERT_TRUE(writeFileBytes(empty, {}));
    ASSERT_TRUE(writeFileBytes(text, bytesOf("just some text")));
    {
        RecordingLog log;
        EXPECT_FALSE(ExeImage::openExe(missing, log));
        ASSERT_EQ(log.lines.size(), 3u);
        EXPECT_EQ(log.lines[0], "E:Failed to open file (3)");
        EXPECT_EQ(log.lines[1], "utf8Filename=" + missing);
        EXPECT_THAT(log.lines[2], testing::StartsWith("osErrorInfo=2: "));  // file not found, on both systems
    }
    {
        RecordingLog log;
        EXPECT_FALSE(ExeImage::openExe(empty, log));
        EXPECT_THAT(log.lines, ElementsAre("E:Failed to create file mapping", "filename=" + empty));
    }
    {
        RecordingLog log;
        EXPECT_FALSE(ExeImage::openExe(text, log));
        EXPECT_THAT(log.lines, ElementsAre("E:Failed to find DOS signature", "filename=" + text));
    }
}

TEST(ExeImageFile, OwnExecutableIsFoundAndMapped) {
    const std::string own = od::ownExecutablePath();
    ASSERT_FALSE(own.empty());
    EXPECT_FALSE(readFileBytes(own).empty());
    RecordingLog log;
    auto image = ExeImage::openOwnExe(log);
    if (image) {
        // A Windows test program whose toolchain added resources: none is the package.
        EXPECT_FALSE(findIn(*image, kPackageName).ok);
        return;
    }
    // Natively the program is no PE file; the Windows test program has no resources.
    const std::vector<std::string> notPe{"E:Failed to find DOS signature", "filename=" + own};
    const std::vector<std::string> noResources{"E:rva is NULL", "E:Failed to build resource tree.."};
    EXPECT_TRUE(log.lines == notPe || log.lines == noResources) << testing::PrintToString(log.lines);
}

}  // namespace
