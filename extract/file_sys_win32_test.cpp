// Win32-only behaviour of the file routines: extended-length path forms,
// the hidden attribute, and the sharing-violation retries.
#include "extract/file_sys.h"

#include <gtest/gtest.h>

#include "testsupport/test_support.h"

namespace {

TEST(BuildLongPath, ExtendedLengthForms) {
    EXPECT_EQ(od::buildLongPath("NUL"), "NUL");
    EXPECT_EQ(od::buildLongPath("C:\\a\\b"), "\\\\?\\C:\\a\\b");
    EXPECT_EQ(od::buildLongPath("C:/a/./x/../b"), "\\\\?\\C:\\a\\b");
    EXPECT_EQ(od::buildLongPath("\\\\server\\share\\x"), "\\\\?\\UNC\\server\\share\\x");
    EXPECT_EQ(od::buildLongPath("\\\\?\\C:\\a"), "\\\\?\\C:\\a");
    // An extended-length path is never given to the full-path call, which
    // would make a device of its last part.
    EXPECT_EQ(od::buildLongPath("\\\\?\\C:\\a\\COM1"), "\\\\?\\C:\\a\\COM1");
}

TEST(OpenFile, HiddenVariantCreatesAHiddenFile) {
    od::test::ScratchDir dir("hidden");
    od::FileOpenMode mode;
    mode.write = true;
    mode.hidden = true;
    mode.exclusive = true;
    int errorClass = -1;
    ASSERT_NE(od::openFileWin32(dir.file("h.txt"), mode, errorClass, nullptr), nullptr);
    std::uint32_t attributes = 0, error = 0;
    ASSERT_TRUE(od::getFileAttributesUtf8(dir.file("h.txt"), attributes, error, nullptr));
    EXPECT_TRUE(attributes & od::kAttrHidden);
    EXPECT_TRUE(od::deleteFileRetry(dir.file("h.txt"), nullptr));
}

TEST(OpenFile, SharingViolationIsAnAccessClassError) {
    od::test::ScratchDir dir("sharing");
    od::FileOpenMode exclusive;
    exclusive.write = true;
    exclusive.exclusive = true;
    int errorClass = -1;
    const auto held = od::openFileWin32(dir.file("held.txt"), exclusive, errorClass, nullptr);
    ASSERT_NE(held, nullptr);
    od::FileOpenMode second;
    second.write = true;
    EXPECT_EQ(od::openFileWin32(dir.file("held.txt"), second, errorClass, nullptr), nullptr);
    EXPECT_EQ(errorClass, od::kFileOpenAccess);
}

}  // namespace
