// Extraction through the public objects: byte-exact round trips of the
// archives real tools make, the CRC-32 check, names that try to leave the
// target folder, attributes, ExtractInto, and the entries that must fail
// without leaving anything behind.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "archive/extract_test_support.h"
#include "base/progress_event.h"
#include "codec/zip_crc.h"
#include "extract/file_sys.h"
#include "zip/test_zip_builder.h"
#include "zip/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using od::test::Bytes;
using od::test::contains;
using od::test::TestEntry;
using od::test::TestZipBuilder;
using od::test::u8;

class Extraction : public od::test::ScratchTest {
protected:
    Extraction() : ScratchTest("extract") {}
};

TEST_F(Extraction, RealToolArchivesRoundTripByteForByte) {
    struct Case {
        std::string archive;
        const char* tree;
    };
    std::vector<Case> cases = {
        {"7z/deflate.zip", "extraction"},          {"7z/deflate64.zip", "extraction"},
        {"7z/deflate-descriptor.zip", "extraction"}, {"7z/deflate64-descriptor.zip", "extraction"},
        {"python/extract-stored.zip", "extraction"}, {"python/extract-deflated.zip", "extraction"},
        {"python/basic.zip", "basic"},               {"python/unicode.zip", "unicode"},
        {"zip/unicode.zip", "unicode"},
    };
    for (int level = 0; level <= 9; ++level) {
        cases.push_back({"zip/basic-level" + std::to_string(level) + ".zip", "basic"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string dest = scratch.file("rt-" + std::to_string(&c - cases.data()));
        od::test::expectAllOk(od::test::extractAll(od::test::testDataPath(c.archive), dest));
        od::test::expectSameFiles(od::test::testDataPath(std::string("trees/") + c.tree), dest);

        const auto tested = od::test::forEachEntry(od::test::testDataPath(c.archive),
                                                   [](TwZipEntry& e) { return e.Test(); });
        od::test::expectAllOk(tested);
    }
}

TEST_F(Extraction, PublicFixturesDecode) {
    OD_NEED_SHARED_FIXTURES();
    // Archives made by other tools; the CRC-32 check vouches for the bytes.
    for (const char* archive : {"public/lorem-ipsum-deflate64.zip", "public/z2-deflate64.zip", "public/mixed.zip",
                                "public/z2-data_descriptor.zip", "public/z2-files_and_dirs.zip"}) {
        SCOPED_TRACE(archive);
        od::test::expectAllOk(od::test::extractAll(od::test::sharedFixturePath(archive), target()));
    }
}

// The stored copy of readme.txt with one byte changed.
Bytes alteredStoredArchive() {
    Bytes bytes = od::test::readFileBytes(od::test::testDataPath("zip/basic-level0.zip"));
    const auto readme = od::test::readFileBytes(od::test::testDataPath("trees/basic/readme.txt"));
    const auto at = std::search(bytes.begin(), bytes.end(), readme.begin(), readme.begin() + 64);
    EXPECT_NE(at, bytes.end());
    at[100] ^= 0x20;
    return bytes;
}

TEST_F(Extraction, AlteredStoredDataFailsTheCrcCheckAndLeavesNoFile) {
    const std::string archive = write("altered.zip", alteredStoredArchive());
    for (const auto& r : od::test::extractAll(archive, target())) {
        if (r.name != "readme.txt") {
            EXPECT_TRUE(r.ok) << r.name;
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(contains(r.log, "CRC-32 mismatch: expected ")) << r.log;
        EXPECT_TRUE(contains(r.log, ", computed ")) << r.log;
        EXPECT_TRUE(contains(r.log, "Unzip failed")) << r.log;
    }
    EXPECT_FALSE(fs::exists(u8(target() + "/readme.txt")));
    EXPECT_TRUE(fs::exists(u8(target() + "/data/random.bin")));

    const auto tested = od::test::forEachEntry(archive, [](TwZipEntry& e) { return e.Test(); });
    ASSERT_FALSE(tested.empty());
    EXPECT_FALSE(tested[0].ok);
    EXPECT_TRUE(contains(tested[0].log, "CRC-32 mismatch"));
}

// The raw deflate stream, CRC and size of one entry of a real-tool archive.
struct RawEntry {
    std::string stream;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

RawEntry rawEntry(const std::string& archive, std::uint32_t index) {
    auto a = od::test::openBytes(od::test::readFileBytes(od::test::testDataPath(archive)));
    RawEntry r;
    ZipEntryMapped* e = a->entry(index);
    EXPECT_TRUE(e->ensureLocalLoaded(a->log));
    const std::uint8_t* p = a->image()->getBytes(e->info()->fileDataPos,
                                                 static_cast<std::uint32_t>(e->info()->compressedSize64), a->log);
    r.stream.assign(reinterpret_cast<const char*>(p), e->info()->compressedSize64);
    r.crc = e->info()->crc32;
    r.size = static_cast<std::uint32_t>(e->info()->uncompressedSize64);
    return r;
}

TEST_F(Extraction, TruncatedAndDamagedStreamsFail) {
    // readme.txt of the level-9 archive: a deflated entry.
    const RawEntry raw = rawEntry("zip/basic-level9.zip", 0);
    ASSERT_GT(raw.size, 1000u);
    struct Case {
        const char* label;
        std::string stream;
        const char* message;
    } cases[] = {
        {"cut before its last block", raw.stream.substr(0, raw.stream.size() / 2), "CRC-32 mismatch"},
        {"cut to one byte", raw.stream.substr(0, 1), "CRC-32 mismatch"},
        {"reserved block type", std::string("\x07\x00", 2), "inflate decode error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestEntry e;
        e.name = "readme.txt";
        e.method = 8;
        e.data = c.stream;
        e.crc = raw.crc;
        e.uncompressedSize32 = raw.size;
        const std::string archive = write("damaged.zip", TestZipBuilder().add(e).build());
        const auto results = od::test::extractAll(archive, target());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_TRUE(contains(results[0].log, c.message)) << results[0].log;
        EXPECT_FALSE(fs::exists(u8(target() + "/readme.txt")));
    }
}

TEST_F(Extraction, UnsupportedMethodsAndMissingPasswordsFailAndLeaveNothing) {
    struct Case {
        std::uint16_t method;
        std::uint16_t flags;
        const char* message;
    } cases[] = {
        {10, 0, "10 - PKWARE Data Compression Library Imploding (old IBM TERSE)"},
        {95, 0, "Unsupported compression method."},
        {6, 1, "Password for password-protected entry is invalid."},
        {0, 1, "Password for password-protected entry is invalid."},  // traditional, no password set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        TestEntry e;
        e.name = "f.bin";
        e.method = c.method;
        e.flags = c.flags;
        e.data = std::string(40, '\x5A');
        e.crc = 0x12345678;
        const auto results = od::test::extractAll(write("m.zip", TestZipBuilder().add(e).build()), target());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_TRUE(contains(results[0].log, c.message)) << results[0].log;
        EXPECT_TRUE(contains(results[0].log, "Unzip failed"));
        EXPECT_FALSE(fs::exists(u8(target() + "/f.bin")));
    }
    OD_NEED_SHARED_FIXTURES();
    // Reduce (5), xz (95), and AES entries without the password.
    for (const char* archive : {"legacy/reduce-unsupported.zip", "public/z2-xz.zip",
                                "legacy/aes-password-helloworld.zip"}) {
        SCOPED_TRACE(archive);
        for (const auto& r : od::test::extractAll(od::test::sharedFixturePath(archive), target())) {
            EXPECT_FALSE(r.ok) << r.name;
        }
    }
    EXPECT_TRUE(od::test::filesBelow(target()).empty());
}

TEST_F(Extraction, EmptyEntries) {
    TestEntry empty;
    empty.name = "empty.txt";
    empty.data = "";
    TestEntry claims = empty;  // no data, yet a CRC of content
    claims.name = "claims.txt";
    claims.crc = 0x3610A686;
    claims.uncompressedSize32 = 5;
    const auto results =
        od::test::extractAll(write("e.zip", TestZipBuilder().add(empty).add(claims).build()), target());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_TRUE(fs::is_regular_file(u8(target() + "/empty.txt")));
    EXPECT_EQ(fs::file_size(u8(target() + "/empty.txt")), 0u);
    EXPECT_FALSE(results[1].ok);
    EXPECT_TRUE(contains(results[1].log, "CRC-32 mismatch: expected 3610A686, computed 00000000."));
    EXPECT_FALSE(fs::exists(u8(target() + "/claims.txt")));
}

TEST_F(Extraction, NamesNeverLeaveTheTargetFolder) {
    struct Case {
        const char* name;
        const char* landsAt;  // null: refused
    } cases[] = {
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a/b/../../../x", nullptr},
        {"..", nullptr},
        {"../", nullptr},
        {"\\..\\x", nullptr},
        {"/etc/x", "etc/x"},
        {"C:/x", "x"},
        {"C:\\dir\\x", "dir/x"},
        {"\\\\server\\share\\x", "x"},
        {"a:b.txt", "a_b.txt"},
        {"CON.txt", "_CON.txt"},
        {"ok/inside.txt", "ok/inside.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = scratch.file("case");
        const std::string dest = base + "/target";
        TestEntry e;
        e.name = c.name;
        e.data = "payload";
        e.crc = ZipCRC::getCRC(e.data.data(), e.data.size());
        const auto results = od::test::extractAll(write("hostile.zip", TestZipBuilder().add(e).build()), dest);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.landsAt != nullptr) << results[0].log;
        for (const std::string& f : od::test::filesBelow(base)) {
            EXPECT_TRUE(f == "target" || f.rfind("target/", 0) == 0) << "written outside: " << f;
        }
        if (c.landsAt) {
            EXPECT_EQ(od::test::readFileBytes(dest + "/" + c.landsAt).size(), 7u);
        } else {
            EXPECT_TRUE(contains(results[0].log, "Refusing entry name that leaves the target folder."));
        }
        fs::remove_all(u8(base));
    }
}

TEST_F(Extraction, CreateFailuresSayWhatStoodInTheWay) {
    struct Case {
        const char* label;
        std::string name;
        const char* message;
    } cases[] = {
        {"a name part of 300 characters", "dir/" + std::string(300, 'n') + ".txt",
         "The file name is too long for the file system."},
        // Windows reports a folder in the way as access denied, which must not
        // pass for a locked file that is skipped.
        {"a folder where the file goes", "clash.txt", "A folder already exists where the file goes."},
    };
    fs::create_directories(u8(target() + "/clash.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestEntry e;
        e.name = c.name;
        e.data = "payload";
        e.crc = ZipCRC::getCRC(e.data.data(), e.data.size());
        const auto results = od::test::extractAll(write("create.zip", TestZipBuilder().add(e).build()), target());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_TRUE(contains(results[0].log, c.message)) << results[0].log;
        EXPECT_TRUE(contains(results[0].log, "UnzipFailedFilename")) << results[0].log;
    }
    EXPECT_TRUE(fs::is_directory(u8(target() + "/clash.txt")));
}

TEST_F(Extraction, AttributesTimesAndReplacingReadOnlyFiles) {
    const std::string archive = od::test::testDataPath("python/attributes.zip");
    for (int round = 0; round < 2; ++round) {  // the second round replaces read-only files
        SCOPED_TRACE(round);
        od::test::expectAllOk(od::test::extractAll(archive, target()));
    }
    std::uint32_t attributes = 0, error = 0;
    ASSERT_TRUE(od::getFileAttributesUtf8(target() + "/readonly.txt", attributes, error, nullptr));
    EXPECT_TRUE(attributes & od::kAttrReadOnly);
    ASSERT_TRUE(od::getFileAttributesUtf8(target() + "/archive.txt", attributes, error, nullptr));
    EXPECT_FALSE(attributes & od::kAttrReadOnly);
    EXPECT_TRUE(fs::is_directory(u8(target() + "/folder")));
    EXPECT_EQ(fs::file_size(u8(target() + "/zero-size.txt")), 0u);
    EXPECT_EQ(fs::file_size(u8(target() + "/empty-hidden")), 0u);
    EXPECT_EQ(od::test::readFileBytes(target() + "/folder/inside.txt").size(), 16u);

    // 2021-07-14 13:45:30 as local time.
    std::tm when{};
    when.tm_year = 121;
    when.tm_mon = 6;
    when.tm_mday = 14;
    when.tm_hour = 13;
    when.tm_min = 45;
    when.tm_sec = 30;
    when.tm_isdst = -1;
    const auto expected = std::chrono::system_clock::from_time_t(std::mktime(&when));
    const auto actual = fs::last_write_time(u8(target() + "/archive.txt"));
    const auto actualSystem = std::chrono::time_point_cast<std::chrono::seconds>(
        actual - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    EXPECT_NEAR(std::chrono::duration_cast<std::chrono::seconds>(actualSystem - expected).count(), 0, 2);

    // A link where an entry goes is replaced by the entry; the read-only
    // file it points to keeps its bytes and its attributes.
    const std::string victim = scratch.file("victim.txt");
    ASSERT_TRUE(od::test::writeFileBytes(victim, {'v'}));
    fs::permissions(u8(victim), fs::perms::owner_read | fs::perms::group_read);
    std::error_code linkError;
    fs::remove(u8(target() + "/archive.txt"));
    fs::create_symlink(u8(victim), u8(target() + "/archive.txt"), linkError);
    if (!linkError) {
        od::test::expectAllOk(od::test::extractAll(archive, target()));
        EXPECT_FALSE(fs::is_symlink(u8(target() + "/archive.txt")));
        EXPECT_EQ(od::test::readFileBytes(victim), Bytes{'v'});
        EXPECT_EQ(fs::status(u8(victim)).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    fs::permissions(u8(victim), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(Extraction, ExtractIntoDropsTheFolders) {
    const std::string archive = od::test::testDataPath("7z/deflate.zip");
    fs::create_directories(u8(target()));
    const auto results = od::test::forEachEntry(archive, [this](TwZipEntry& e) {
        return e.ExtractInto(target().c_str());
    });
    od::test::expectAllOk(results);
    EXPECT_TRUE(fs::is_regular_file(u8(target() + "/leaf.txt")));
    EXPECT_TRUE(fs::is_regular_file(u8(target() + "/words.txt")));
    for (const std::string& f : od::test::filesBelow(target())) {
        EXPECT_EQ(f.find('/'), std::string::npos) << f;  // no folder made
    }

    // Into a folder that does not exist: no folder is created, so the file cannot be.
    const std::string missing = scratch.file("missing");
    const auto failed = od::test::forEachEntry(archive, [&missing](TwZipEntry& e) {
        return e.IsDirectory() || e.ExtractInto(missing.c_str());
    });
    bool sawFailure = false;
    for (const auto& r : failed) {
        if (!r.ok) {
            sawFailure = true;
            EXPECT_TRUE(contains(r.log, "UnzipFailedFilename")) << r.log;
        }
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_FALSE(fs::exists(u8(missing)));
}

TEST_F(Extraction, ExtractCreatesTheTargetAndItsFolders) {
    const std::string dest = scratch.file("new/deeper/target");
    od::test::expectAllOk(od::test::extractAll(od::test::testDataPath("7z/deflate.zip"), dest));
    EXPECT_TRUE(fs::is_regular_file(u8(dest + "/deep/a/b/c/leaf.txt")));
    EXPECT_TRUE(fs::is_directory(u8(dest + "/bin")));
}

// Counts the percentages it is told; asks to abort once abortAt is reached.
class PercentRecorder : public TwProgressCallback {
public:
    explicit PercentRecorder(int abortAt = 1000) : abortAt_(abortAt) {}
    void PercentDone(int pct, bool& abort) override {
        last = pct;
        ++calls;
        abort = pct >= abortAt_;
    }
    int last = -1;
    int calls = 0;

private:
    int abortAt_;
};

TEST_F(Extraction, ProgressReachesTheEndAndAbortStopsTheEntry) {
    const std::string archive = od::test::testDataPath("7z/deflate.zip");
    for (int abortAt : {1000, 50}) {
        SCOPED_TRACE(abortAt);
        PercentRecorder recorder(abortAt);
        const auto results = od::test::forEachEntry(archive, [&](TwZipEntry& e) {
            TwString name;
            name.SetUtf8(true);
            e.GetEntryFileName(name);
            if (std::string(name.GetStringUtf8()) != "text/words.txt") return true;
            e.SetEventCallbackObject(&recorder);
            return e.Extract(target().c_str());
        });
        EXPECT_GT(recorder.calls, 1);
        for (const auto& r : results) {
            if (r.name != "text/words.txt") continue;
            if (abortAt == 1000) {
                EXPECT_TRUE(r.ok) << r.log;
                EXPECT_EQ(recorder.last, 100);
                EXPECT_TRUE(fs::exists(u8(target() + "/text/words.txt")));
            } else {
                EXPECT_FALSE(r.ok);
                EXPECT_TRUE(contains(r.log, "Output aborted by application callback.")) << r.log;
                EXPECT_FALSE(fs::exists(u8(target() + "/text/words.txt")));
            }
        }
    }
}

}  // namespace
