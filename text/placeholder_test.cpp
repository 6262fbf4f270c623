#include <gtest/gtest.h>

#include "text/system.h"

TEST(System, CodePagesAreKnown) {
    EXPECT_NE(od::sys::ansiCodePage(), 0u);
    EXPECT_NE(od::sys::oemCodePage(), 0u);
}
