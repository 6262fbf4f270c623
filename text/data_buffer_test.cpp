#include "text/data_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string bytesOf(const DataBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

TEST(DataBuffer, AppendsGrowAndKeepEveryByte) {
    DataBuffer b;
    EXPECT_TRUE(b.isEmpty());
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const char chunk[3] = {char(i), 0, char(i >> 8)};
        ASSERT_TRUE(b.append(chunk, sizeof chunk));
        expected.append(chunk, sizeof chunk);
    }
    ASSERT_TRUE(b.appendByte(0x7F));
    expected.push_back(0x7F);
    EXPECT_EQ(bytesOf(b), expected);
    EXPECT_GE(b.capacity(), b.size());
}

TEST(DataBuffer, DirectWritingAndCapacity) {
    DataBuffer b;
    ASSERT_TRUE(b.reserve(1000));
    EXPECT_GE(b.capacity(), 1000u);
    const std::uint8_t* before = b.data();
    std::uint8_t* space = b.appendSpace(500);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space, before);  // no reallocation within the reserve
    std::memset(space, 'w', 300);
    b.commitAppend(300);
    EXPECT_EQ(bytesOf(b), std::string(300, 'w'));
    ASSERT_TRUE(b.ensureCapacity(5000));
    EXPECT_GE(b.capacity(), 5300u);
    EXPECT_NE(DataBuffer().appendSpace(0), nullptr);
}

TEST(DataBuffer, ClearShortenAndRelease) {
    DataBuffer b;
    b.append("abcdef", 6);
    b.shorten(3);
    EXPECT_EQ(bytesOf(b), "abc");
    b.shorten(10);
    EXPECT_EQ(b.size(), 3u);
    const std::size_t capacity = b.capacity();
    b.clear();
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.capacity(), capacity);
    b.release();
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.data(), nullptr);
}

TEST(DataBuffer, WipeOnFreeZerosWhatItGivesUp) {
    DataBuffer b;
    b.setWipeOnFree(true);
    b.append("secret!!", 8);
    const std::uint8_t* storage = b.data();
    b.shorten(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage) + 2, 6), std::string(6, '\0'));
    b.clear();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), 2), std::string(2, '\0'));
    // Growth copies by hand so the old block can be wiped; the bytes survive.
    b.append("key", 3);
    for (int i = 0; i < 10; ++i) b.append(b.data(), b.size());
    EXPECT_EQ(b.size(), 3u << 10);
    EXPECT_EQ(std::memcmp(b.data() + b.size() - 3, "key", 3), 0);
}

TEST(DataBuffer, AssignFromItselfCopiesAndMoves) {
    DataBuffer b;
    b.append("0123456789", 10);
    ASSERT_TRUE(b.assign(b.data() + 4, 3));
    EXPECT_EQ(bytesOf(b), "456");

    DataBuffer copy(b);
    EXPECT_EQ(copy, b);
    DataBuffer moved(std::move(b));
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(b.isEmpty());
    copy = moved;
    EXPECT_TRUE(copy.equals("456", 3));
    EXPECT_FALSE(copy.equals("45", 2));
}

}  // namespace
