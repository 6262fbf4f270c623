// A file image whose reads fail: a folder opens for reading on POSIX but
// every read of it fails.
#include <gtest/gtest.h>

#include "testsupport/test_support.h"
#include "zip/memory_data.h"
#include "zip/zip_test_util.h"

namespace {

TEST(FileImagePosix, FailedReadIsReported) {
    od::test::ScratchDir scratch("readfail");
    MemoryData image(1);
    _twLogger log;
    ASSERT_TRUE(image.setFromFile(scratch.path().c_str(), log));
    if (image.getSize() == 0) GTEST_SKIP() << "this file system gives folders no size";
    EXPECT_EQ(image.getBytes(0, 1, log), nullptr);
    const std::string text = od::test::textOf(log);
    EXPECT_TRUE(od::test::contains(text, "WindowsErrorCode: 0x15\r\n  Failed to read file bytes to buffer.")) << text;
    std::uint32_t count = 7;
    EXPECT_EQ(image.getBytesUpTo(0, 10, count, log), nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
