// Extraction behaviour only Windows shows: hidden files, paths beyond
// MAX_PATH, and files another program holds open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/extract_test_support.h"
#include "extract/file_sys.h"

namespace {

namespace fs = std::filesystem;
using od::test::contains;
using od::test::u8;

TEST(ExtractWin32, HiddenEntriesBecomeHiddenFiles) {
    od::test::ScratchDir scratch("hidden-extract");
    const std::string dest = scratch.file("t");
    od::test::expectAllOk(od::test::extractAll(od::test::testDataPath("python/attributes.zip"), dest));
    for (const char* name : {"hidden.txt", "empty-hidden"}) {
        SCOPED_TRACE(name);
        std::uint32_t attributes = 0, error = 0;
        ASSERT_TRUE(od::getFileAttributesUtf8(dest + "/" + name, attributes, error, nullptr));
        EXPECT_TRUE(attributes & od::kAttrHidden);
    }
    std::uint32_t attributes = 0, error = 0;
    ASSERT_TRUE(od::getFileAttributesUtf8(dest + "/archive.txt", attributes, error, nullptr));
    EXPECT_FALSE(attributes & od::kAttrHidden);
    // Hidden and read-only files are replaced by the next extraction.
    od::test::expectAllOk(od::test::extractAll(od::test::testDataPath("python/attributes.zip"), dest));
}

TEST(ExtractWin32, PathsBeyondMaxPath) {
    od::test::ScratchDir scratch("long-extract");
    std::string dest = scratch.path();
    while (dest.size() < 300) dest += "/" + std::string(40, 'L');
    od::test::expectAllOk(od::test::extractAll(od::test::testDataPath("7z/deflate.zip"), dest));
    od::test::expectSameFiles(od::test::testDataPath("trees/extraction"), dest);
    EXPECT_GT((dest + "/deep/a/b/c/leaf.txt").size(), 300u);
}

TEST(ExtractWin32, FileHeldOpenWithoutSharingIsSkipped) {
    od::test::ScratchDir scratch("locked-extract");
    const std::string dest = scratch.file("t");
    ASSERT_TRUE(od::ensureDir(dest + "/text", nullptr, nullptr));
    od::FileOpenMode exclusive;
    exclusive.write = true;
    exclusive.exclusive = true;
    int errorClass = 0;
    auto held = od::openFileWin32(dest + "/text/words.txt", exclusive, errorClass, nullptr);
    ASSERT_NE(held, nullptr);
    const auto results = od::test::extractAll(od::test::testDataPath("7z/deflate.zip"), dest);
    held.reset();
    od::test::expectAllOk(results);  // skipped, not failed: access errors are ignored by default
    EXPECT_EQ(fs::file_size(u8(dest + "/text/words.txt")), 0u);
    EXPECT_EQ(fs::file_size(u8(dest + "/bin/zeros.bin")), 300000u);
}

}  // namespace
