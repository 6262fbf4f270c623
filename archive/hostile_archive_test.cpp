// Archives that lie, built here from bytes: sizes that do not match the data,
// entries sharing data, counts and positions that do not match the central
// directory, split and empty files, names Windows takes for devices. Each is
// opened and extracted through the public objects; the result, the line
// logged, what lands in the target folder (and nothing outside it), no
// partial file, and how many bytes any entry may write are checked for
// every one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/extract_test_support.h"
#include "codec/inflate_test_support.h"
#include "codec/zip_crc.h"
#include "extract/entry_extract.h"
#include "zip/test_zip_builder.h"
#include "zip/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using od::test::ArchiveLayout;
using od::test::Bytes;
using od::test::contains;
using od::test::TestEntry;
using od::test::TestZipBuilder;
using od::test::u8;

// A raw DEFLATE stream of `1 + 258 * matches` zero bytes: one literal, then
// matches of length 258 at distance 1, in one fixed-Huffman block. About
// 13 bits of stream per 258 bytes of output: the shape of a bomb.
std::string zeroStream(unsigned matches) {
    od::test::BitWriter w;
    w.bits(1, 1).bits(1, 2);  // final block, fixed codes
    od::test::fixedLitLen(w, 0);
    for (unsigned i = 0; i < matches; ++i) {
        od::test::fixedLitLen(w, 285);  // length 258
        w.code(0, 5);                   // distance 1
    }
    od::test::fixedLitLen(w, 256);
    const Bytes bytes = w.finish();
    return std::string(bytes.begin(), bytes.end());
}

std::uint32_t crcOf(const std::string& data) { return ZipCRC::getCRC(data.data(), data.size()); }

TestEntry stored(const std::string& name, const std::string& data) {
    TestEntry e;
    e.name = name;
    e.data = data;
    e.crc = crcOf(data);
    return e;
}

// 775 zero bytes, deflated, with their true CRC-32 and size.
TestEntry deflatedZeros(const std::string& name) {
    TestEntry e;
    e.name = name;
    e.method = 8;
    e.data = zeroStream(3);
    e.crc = crcOf(std::string(775, '\0'));
    e.uncompressedSize32 = 775;
    return e;
}

std::string zip64Sizes(std::initializer_list<std::uint64_t> values) {
    std::string data;
    for (std::uint64_t v : values) data += od::test::le(v, 8);
    return od::test::extraRecord(0x0001, data);
}

Bytes threeFiles(const ArchiveLayout& layout = {}) {
    return TestZipBuilder().add(stored("one.txt", "1")).add(stored("two.txt", "22")).add(stored("three.txt", "333"))
        .build(layout);
}

struct EntryExpect {
    EntryExpect(std::string entryName, const char* failure, std::string path = {})
        : name(std::move(entryName)), line(failure), landsAt(path.empty() ? name : std::move(path)) {}

    std::string name;     // as listed
    const char* line;     // null: the entry extracts; else it fails with this line
    std::string landsAt;  // where it is written
};

struct HostileCase {
    const char* label;
    Bytes archive;
    const char* openLine;  // a line the open logs (null: none asked for)
    bool opens;
    std::vector<EntryExpect> entries;
};

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;

    // Sizes.
    TestEntry bomb = deflatedZeros("bomb.bin");
    bomb.data = zeroStream(32 * 1024);  // 8 MiB of zeros; the real thing is 1 GiB
    bomb.uncompressedSize32 = 1000;
    cases.push_back({"inflates far beyond its declared size", TestZipBuilder().add(bomb).build(), nullptr, true,
                     {{"bomb.bin", "Entry data is larger than its declared size."}}});
    TestEntry shortOne = deflatedZeros("short.bin");
    shortOne.uncompressedSize32 = 1000;
    cases.push_back({"inflates to less than its declared size", TestZipBuilder().add(shortOne).build(), nullptr,
                     true, {{"short.bin", "Entry data is smaller than its declared size."}}});
    TestEntry storedDiffers = stored("stored.txt", "0123456789");
    storedDiffers.uncompressedSize32 = 20;
    cases.push_back({"stored entry whose two sizes differ", TestZipBuilder().add(storedDiffers).build(), nullptr,
                     true, {{"stored.txt", "Stored entry's compressed and uncompressed sizes differ."}}});
    TestEntry huge = stored("huge.bin", "0123456789");
    huge.compressedSize32 = huge.uncompressedSize32 = 0xFFFFFFFFu;
    huge.extra = zip64Sizes({1ull << 62, 1ull << 62});
    cases.push_back({"stored entry of 2^62 bytes (Zip64)", TestZipBuilder().add(huge).build(), nullptr, true,
                     {{"huge.bin", "Entry data runs past the end of the archive."}}});
    TestEntry hugeDeflated = deflatedZeros("huge.bin");
    hugeDeflated.uncompressedSize32 = 0xFFFFFFFFu;
    hugeDeflated.extra = zip64Sizes({1ull << 62});
    cases.push_back({"deflated entry declaring 2^62 bytes (Zip64)", TestZipBuilder().add(hugeDeflated).build(),
                     nullptr, true, {{"huge.bin", "Entry data is smaller than its declared size."}}});
    // An AES entry of an implode method takes its data whole: the size it
    // claims must not be allocated before it is checked.
    TestEntry aesClaim;
    aesClaim.name = "claims.bin";
    aesClaim.flags = 1;
    aesClaim.method = 99;
    aesClaim.extra = aesClaim.localExtra = od::test::aesExtra(3, 6);
    aesClaim.data = std::string(40, 'A');
    aesClaim.compressedSize32 = 0x7FFFFFF0u;
    cases.push_back({"encrypted entry claiming 2 GiB in a small file", TestZipBuilder().add(aesClaim).build(),
                     nullptr, true, {{"claims.bin", "Entry data runs past the end of the archive."}}});

    // Overlaps: several entries reading one block of data, and an entry
    // whose data runs into the central directory.
    TestZipBuilder shared;
    std::vector<EntryExpect> sharedExpect;
    for (int i = 0; i < 5; ++i) {
        TestEntry e = deflatedZeros("copy-" + std::to_string(i) + ".bin");
        e.lfhOffset32 = 0;
        shared.add(e);
        sharedExpect.push_back({e.name, "Entry data overlaps another entry."});
    }
    cases.push_back({"entries sharing one block of data", shared.build(), nullptr, true, sharedExpect});
    TestEntry intoDirectory = stored("into.txt", "data");
    intoDirectory.compressedSize32 = intoDirectory.uncompressedSize32 = 20;
    cases.push_back({"data running into the central directory",
                     TestZipBuilder().add(stored("before.txt", "b")).add(intoDirectory).build(), nullptr, true,
                     {{"before.txt", nullptr}, {"into.txt", "Entry data overlaps another entry."}}});

    // Records that disagree with the directory.
    const std::vector<EntryExpect> all3 = {{"one.txt", nullptr}, {"two.txt", nullptr}, {"three.txt", nullptr}};
    ArchiveLayout countOne;
    countOne.countField = 1;
    cases.push_back({"end record counting 1 of 3 entries", threeFiles(countOne),
                     "The end record's entry count differs from the central directory", true, all3});
    ArchiveLayout commentSignature;
    commentSignature.comment = "PK\x05\x06 and twenty bytes\n";
    cases.push_back({"end signature inside the comment", threeFiles(commentSignature),
                     "Skipped an end record signature", true, all3});
    ArchiveLayout stub;
    stub.prefix = std::string(512, 'M');
    stub.offsetsCountPrefix = false;
    cases.push_back({"stub whose length the positions do not count", threeFiles(stub),
                     "prependedLength: 512", true, all3});
    Bytes split = threeFiles();
    split[split.size() - 22 + 4] = 1;  // disk 1 of a split archive
    cases.push_back({"last part of a split archive", split, "Split (multi-part) archives are not supported.",
                     false, {}});
    cases.push_back({"empty file", {}, "The file is empty (0 bytes): it holds no archive.", false, {}});
    Bytes cut = threeFiles();
    cut.resize(cut.size() - 40);
    cases.push_back({"archive cut short", cut, "The file is not a zip archive, or it is truncated.", false, {}});

    // Names.
    TestEntry stale = stored("renamed.txt", "r");
    stale.extra = od::test::unicodePathExtra("old-name.txt", "old.txt");
    cases.push_back({"stale Unicode path field", TestZipBuilder().add(stale).build(), nullptr, true,
                     {{"renamed.txt", nullptr}}});
    TestZipBuilder devices;
    std::vector<EntryExpect> devicesExpect;
    const std::pair<const char*, const char*> deviceNames[] = {
        {"COM1", "_COM1"},     {"nul", "_nul"},         {"CONIN$", "_CONIN$"},     {"AUX", "_AUX"},
        {"lpt2.log", "_lpt2.log"}, {"con .txt", "_con .txt"}, {"prn.", "_prn"},   {"sub/CON/x.txt", "sub/_CON/x.txt"},
        {"bell\x07.txt", "bell_.txt"},
    };
    for (const auto& [name, landsAt] : deviceNames) {
        devices.add(stored(name, "device?"));
        devicesExpect.push_back({name, nullptr, landsAt});
    }
    cases.push_back({"device names and control characters", devices.build(), nullptr, true, devicesExpect});
    return cases;
}

class HostileArchives : public od::test::ScratchTest {
protected:
    HostileArchives() : ScratchTest("hostile") {}
};

// Every byte any entry hands to its output, decoded into a sink that keeps
// nothing: never more than the entry declares.
void expectOutputBounded(const Bytes& archive) {
    auto a = od::test::openBytes(archive);
    for (std::uint32_t i = 0; i < a->count(); ++i) {
        ZipEntryMapped* entry = a->entry(i);
        _twOutput sink;
        od::mappedInflateToOutput(*entry, sink, nullptr, a->log, false);
        EXPECT_LE(sink.bytesWritten(), entry->getUncompressedSize()) << a->name(i);
    }
}

TEST_F(HostileArchives, EachIsRefusedOrReadAsTheDirectorySays) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.label);
        const std::string base = scratch.file("case");
        const std::string dest = base + "/target";
        const std::string archive = write("hostile.zip", c.archive);

        TwZip zip;
        zip.SetUtf8(true);
        ASSERT_EQ(zip.OpenZip(archive.c_str()), c.opens) << zip.GetLastErrorText();
        if (c.openLine) {
            EXPECT_TRUE(contains(zip.GetLastErrorText(), c.openLine)) << zip.GetLastErrorText();
        }

        std::size_t index = 0;
        TwString name;
        name.SetUtf8(true);
        for (std::unique_ptr<TwZipEntry> entry(c.opens ? zip.FirstEntry() : nullptr); entry;
             entry.reset(entry->GetNextEntry()), ++index) {
            ASSERT_LT(index, c.entries.size());
            const EntryExpect& expect = c.entries[index];
            name.Clear();
            entry->GetEntryFileName(name);
            EXPECT_EQ(name.GetStringUtf8(), expect.name);  // listing works, whatever extraction says
            const bool ok = entry->Extract(dest.c_str());
            const std::string log = entry->GetLastErrorText();
            const std::string landsAt = dest + "/" + expect.landsAt;
            if (expect.line) {
                EXPECT_FALSE(ok) << expect.name;
                EXPECT_TRUE(contains(log, expect.line)) << log;
                EXPECT_FALSE(fs::exists(u8(landsAt))) << "partial file left: " << landsAt;
            } else {
                EXPECT_TRUE(ok) << expect.name << "\n" << log;
                EXPECT_TRUE(fs::is_regular_file(u8(landsAt))) << landsAt;
            }
        }
        EXPECT_EQ(index, c.entries.size());
        for (const std::string& f : od::test::filesBelow(base)) {
            EXPECT_TRUE(f == "target" || f.rfind("target/", 0) == 0) << "written outside: " << f;
        }
        if (c.opens) expectOutputBounded(c.archive);
        fs::remove_all(u8(base));
    }
}

// The same kinds of layout as real tools make them (see make_fixtures.py).
TEST_F(HostileArchives, RealToolLayouts) {
    struct Case {
        const char* archive;
        const char* openLine;
        bool opens;
    } cases[] = {
        {"layouts/split.zip", "Split (multi-part) archives are not supported.", false},
        {"layouts/stub-joined.zip", "prependedLength: 4096", true},
        {"layouts/signature-in-comment.zip", "Skipped an end record signature", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        TwZip zip;
        EXPECT_EQ(zip.OpenZip(od::test::testDataPath(c.archive).c_str()), c.opens);
        EXPECT_TRUE(contains(zip.GetLastErrorText(), c.openLine)) << zip.GetLastErrorText();
        if (!c.opens) continue;
        const std::string dest = scratch.file(fs::path(c.archive).stem().string());
        od::test::expectAllOk(od::test::extractAll(od::test::testDataPath(c.archive), dest));
        od::test::expectSameFiles(od::test::testDataPath("trees/layouts"), dest);
    }
}

TEST_F(HostileArchives, SeventyThousandEntriesWithAWrappedCount) {
    TwZip zip;
    zip.SetUtf8(true);
    ASSERT_TRUE(zip.OpenZip(od::test::testDataPath("layouts/70000-entries.zip").c_str())) << zip.GetLastErrorText();
    const std::string text = zip.GetLastErrorText();
    EXPECT_TRUE(contains(text, "declaredEntries: 4464") && contains(text, "entriesFound: 70000")) << text;
    EXPECT_EQ(zip.GetEntryCount(), 70000);
    // Walked through to the last entry, which extracts.
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    for (int i = 1; entry && i < 70000; ++i) entry.reset(entry->GetNextEntry());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->Extract(target().c_str())) << entry->GetLastErrorText();
    EXPECT_EQ(od::test::readFileBytes(target() + "/d69/f69999.txt"), od::test::toBytes("69999\n"));
}

}  // namespace
