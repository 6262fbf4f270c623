// Data sources over an entry's stored bytes, and the local header that says
// where those bytes begin.
#include "zip/data_source.h"

#include <gtest/gtest.h>

#include <string>

#include "base/tw_logger.h"
#include "text/data_buffer.h"
#include "zip/zip_test_util.h"

namespace {

using od::test::contains;
using od::test::textOf;

std::string readAll(DataSource& source, std::uint32_t chunk, LogBase& log) {
    std::string out;
    std::uint8_t buffer[64];
    for (;;) {
        std::uint32_t count = 0;
        bool end = false;
        if (!source.readChunk(buffer, chunk, count, end, nullptr, log)) return "<failed>";
        out.append(reinterpret_cast<const char*>(buffer), count);
        if (end || count == 0) return out;
    }
}

// Adds 1 to every byte; counts its own destruction.
class AddOne : public DataTransform {
public:
    explicit AddOne(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~AddOne() override {
        if (destroyed_) ++*destroyed_;
    }
    bool decode(std::uint8_t* data, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) ++data[i];
        return true;
    }
    bool encode(std::uint8_t*, std::size_t) override { return true; }

private:
    int* destroyed_;
};

// An image over "....0123456789ABCDEFGHIJ....": the range is the 20 middle bytes.
struct ImageFixture {
    ImageFixture() {
        const std::string bytes = "....0123456789ABCDEFGHIJ....";
        auto* block = new std::uint8_t[bytes.size()];
        std::memcpy(block, bytes.data(), bytes.size());
        image.setData(block, static_cast<std::uint32_t>(bytes.size()));
        source.setRange(&image, 4, 20);
    }
    MemoryData image{1};
    MemDataObjSource source;
    _twLogger log;
};

TEST(MemDataObjSource, ReadsItsRangeInAnyChunking) {
    for (std::uint32_t chunk : {1u, 3u, 7u, 20u, 64u}) {
        SCOPED_TRACE(chunk);
        ImageFixture f;
        f.source.setComputeCrc(true);
        EXPECT_EQ(readAll(f.source, chunk, f.log), "0123456789ABCDEFGHIJ");
        EXPECT_TRUE(f.source.endOfSource());
        EXPECT_EQ(f.source.bytesRead(), 20u);
        EXPECT_EQ(f.source.crc32(), ZipCRC::getCRC("0123456789ABCDEFGHIJ", 20));
    }
}

TEST(MemDataObjSource, SeeksStayInsideTheRange) {
    ImageFixture f;
    EXPECT_TRUE(f.source.seekTo(1000));
    EXPECT_EQ(f.source.getPosition(), 20u);
    EXPECT_TRUE(f.source.endOfSource());
    EXPECT_TRUE(f.source.seekBy(-5));
    EXPECT_EQ(readAll(f.source, 64, f.log), "FGHIJ");
    EXPECT_TRUE(f.source.seekBy(-1000));
    EXPECT_EQ(f.source.getPosition(), 0u);
    EXPECT_TRUE(f.source.discardBytes(18, nullptr, f.log));
    EXPECT_EQ(readAll(f.source, 64, f.log), "IJ");
    f.source.rewindSource();
    EXPECT_EQ(readAll(f.source, 4, f.log), "0123456789ABCDEFGHIJ");
}

TEST(MemDataObjSource, EmptyRangeEndsAtOnce) {
    ImageFixture f;
    f.source.setRange(&f.image, 4, 0);
    EXPECT_TRUE(f.source.endOfSource());
    std::uint8_t b[4];
    std::uint32_t count = 9;
    bool end = false;
    EXPECT_TRUE(f.source.readChunk(b, 4, count, end, nullptr, f.log));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(end);
}

TEST(MemDataObjSource, ScanStopsAtTheRangeEnd) {
    ImageFixture f;
    const std::uint32_t cdef = 'C' | ('D' << 8) | ('E' << 16) | ('F' << 24);
    EXPECT_TRUE(f.source.scanForSignature(cdef, f.log));
    EXPECT_EQ(readAll(f.source, 64, f.log), "GHIJ");
    f.source.rewindSource();
    const std::uint32_t dots = 0x2E2E2E2E;  // "....", only outside the range
    EXPECT_FALSE(f.source.scanForSignature(dots, f.log));
    EXPECT_TRUE(f.source.endOfSource());
}

TEST(MemDataObjSource, FailuresAreLogged) {
    ImageFixture f;
    std::uint8_t b[4];
    std::uint32_t count = 0;
    bool end = false;
    EXPECT_FALSE(f.source.readChunk(nullptr, 4, count, end, nullptr, f.log));
    EXPECT_TRUE(contains(textOf(f.log), "Internal error: No output buffer provided."));

    _twLogger beyond;
    f.source.setRange(&f.image, 100, 10);  // past the image's end
    EXPECT_FALSE(f.source.readChunk(b, 4, count, end, nullptr, beyond));
    EXPECT_TRUE(contains(textOf(beyond), "Failed to get bytes at current index."));
    EXPECT_TRUE(contains(textOf(beyond), "curIndex"));

    _twLogger noImage;
    MemDataObjSource orphan;
    orphan.setRange(nullptr, 0, 10);
    EXPECT_FALSE(orphan.readChunk(b, 4, count, end, nullptr, noImage));
    EXPECT_TRUE(contains(textOf(noImage), "Internal error: No memData."));
}

TEST(DataSource, CrcIsOfTheBytesAsReadBeforeTheTransform) {
    ImageFixture f;
    int destroyed = 0;
    f.source.setComputeCrc(true);
    auto* transform = new AddOne(&destroyed);
    f.source.attachTransform(transform);
    f.source.attachTransform(transform);  // the same object again: kept
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(readAll(f.source, 8, f.log), "123456789:BCDEFGHIJK");
    EXPECT_EQ(f.source.crc32(), ZipCRC::getCRC("0123456789ABCDEFGHIJ", 20));

    f.source.attachTransform(new AddOne(&destroyed));  // replaces and releases the first
    EXPECT_EQ(destroyed, 1);
    std::unique_ptr<DataTransform> detached(f.source.detachTransform());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(f.source.transform(), nullptr);
}

TEST(MemoryDataSource, ReadsSeeksAndScansItsBlock) {
    const std::string bytes = "abcdefghij";
    MemoryDataSource source;
    source.setBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    _twLogger log;
    EXPECT_EQ(readAll(source, 3, log), "abcdefghij");
    EXPECT_TRUE(source.seekTo(99));
    EXPECT_EQ(source.getPosition(), 10u);
    source.rewindSource();
    EXPECT_TRUE(source.scanForSignature('d' | ('e' << 8) | ('f' << 16) | ('g' << 24), log));
    EXPECT_EQ(source.getPosition(), 7u);
    EXPECT_FALSE(source.scanForSignature(0x01020304, log));
    EXPECT_TRUE(source.endOfSource());

    source.rewindSource();
    DataBuffer out;
    bool end = false;
    EXPECT_TRUE(source.readSourceToBuffer(out, end, 4, nullptr, log));
    EXPECT_EQ(out.size(), 4u);
    EXPECT_FALSE(end);
    EXPECT_TRUE(source.discardBytes(100, nullptr, log));
    EXPECT_TRUE(source.endOfSource());

    auto* owned = new std::uint8_t[3]{'x', 'y', 'z'};
    source.takeBlock(owned, 3);  // released by the source
    EXPECT_EQ(readAll(source, 64, log), "xyz");
}

// ---------------------------------------------------------- local header

std::string readEntryData(od::test::OpenedArchive& a, std::uint32_t index) {
    ZipEntryMapped* entry = a.entry(index);
    if (!entry->ensureLocalLoaded(a.log)) return "<no local header>";
    MemDataObjSource source;
    source.setRange(a.image(), entry->info()->fileDataPos, entry->info()->compressedSize64);
    return readAll(source, 64, a.log);
}

TEST(LocalHeader, DataStartsBehindTheLocalLengths) {
    od::test::TestEntry e;
    e.name = "a.txt";
    e.localName = "a-much-longer-local-name.txt";
    e.localExtra = od::test::extraRecord(0x5455, std::string(9, '\x01'));  // longer than the central one
    e.data = "payload";
    auto a = od::test::openBytes(od::test::TestZipBuilder().add(e).add("b.txt", "second").build());
    ASSERT_TRUE(a->ok) << a->text();
    EXPECT_EQ(readEntryData(*a, 0), "payload");
    EXPECT_EQ(readEntryData(*a, 1), "second");
    EXPECT_EQ(a->entry(0)->info()->localHeader.nameLen, 28);
    EXPECT_EQ(a->entry(0)->info()->localHeader.signature, od::zipfmt::kLocalHeaderSignature);
}

TEST(LocalHeader, MarkerFieldSetsEncryption) {
    od::test::TestEntry marked;
    marked.name = "secret.bin";
    marked.localExtra = od::test::le(od::zipfmt::kLocalMarker, 4) + od::test::le(0, 4) + od::test::le(4, 4) +
                        od::test::le(256, 4) + od::test::le(0, 4);
    od::test::TestEntry other = marked;
    other.name = "other.bin";
    other.localExtra = od::test::le(0x12345678, 4) + std::string(16, '\0');  // 20 bytes, no marker
    auto a = od::test::openBytes(od::test::TestZipBuilder().add(marked).add(other).build(), 437, true);
    ASSERT_TRUE(a->ok);
    EXPECT_FALSE(a->entry(0)->isAesEncrypted());
    ASSERT_TRUE(a->entry(0)->ensureLocalLoaded(a->log));
    EXPECT_TRUE(a->entry(0)->isAesEncrypted());
    EXPECT_EQ(a->entry(0)->getAesKeyLength(), 256u);
    EXPECT_TRUE(contains(a->text(), "Tarnwel Encrypted."));

    ASSERT_TRUE(a->entry(1)->ensureLocalLoaded(a->log));
    EXPECT_FALSE(a->entry(1)->isAesEncrypted());
    EXPECT_TRUE(contains(a->text(), "extraHeaderId"));  // verbose: the records are listed
}

TEST(LocalHeader, UnreadableHeaderFailsAndIsTriedAgain) {
    od::test::TestEntry far;
    far.name = "far.txt";
    far.lfhOffset32 = 0x7FFFFFF0;
    auto a = od::test::openBytes(od::test::TestZipBuilder().add(far).build());
    ASSERT_TRUE(a->ok);
    EXPECT_FALSE(a->entry(0)->ensureLocalLoaded(a->log));
    EXPECT_TRUE(contains(a->text(), "Failed to access local file header"));
    EXPECT_TRUE(contains(a->text(), "filePosition"));
    EXPECT_FALSE(a->entry(0)->info()->localLoaded);
}

TEST(LocalHeader, ExtraFieldPastTheEndFails) {
    // The local extra length claims more bytes than the archive holds.
    od::test::Bytes bytes = od::test::TestZipBuilder().add("x.txt", "data").build();
    bytes[28] = 0xFF;
    bytes[29] = 0xFF;
    auto a = od::test::openBytes(bytes);
    ASSERT_TRUE(a->ok);
    EXPECT_FALSE(a->entry(0)->ensureLocalLoaded(a->log));
    EXPECT_TRUE(contains(a->text(), "Failed to get extra field after file header"));
}

}  // namespace
