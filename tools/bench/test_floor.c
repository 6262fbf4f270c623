/* test_floor: the least work an archive test can do, as a yardstick for
 * `odzip test`. It maps the archive, walks the central directory, decodes
 * each stored or deflated entry with libdeflate's one-shot decoder into one
 * reused buffer and checks its CRC-32 with libdeflate. Nothing else: no
 * streaming, no names, no encryption, no other methods (those entries fail).
 * A benchmark reference only; not part of the product.
 *
 * Usage: test_floor ARCHIVE   (exit 0 when every entry checks out)
 */
#include <fcntl.h>
#include <libdeflate.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    kEndRecordSize = 22,        /* + comment */
    kZip64LocatorSize = 20,
    kZip64EndRecordSize = 56,
    kCentralHeaderSize = 46,    /* + name, extra, comment */
    kLocalHeaderSize = 30,      /* + name, extra */
    kMaxCommentSize = 65535,
};

static uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t le32(const uint8_t* p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }
static uint64_t le64(const uint8_t* p) { return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32; }

struct Archive {
    const uint8_t* bytes;
    uint64_t size;
};

/* Where the central directory starts and how many entries it has. */
static int findDirectory(const struct Archive* a, uint64_t* dirStart, uint64_t* entries) {
    if (a->size < kEndRecordSize) return 0;
    uint64_t lowest = a->size > kEndRecordSize + kMaxCommentSize ? a->size - kEndRecordSize - kMaxCommentSize : 0;
    for (uint64_t pos = a->size - kEndRecordSize + 1; pos-- > lowest;) {
        const uint8_t* end = a->bytes + pos;
        if (le32(end) != 0x06054b50) continue;
        *entries = le16(end + 10);
        *dirStart = le32(end + 16);
        /* Zip64: the counts and offsets live in the Zip64 end record. */
        if (pos >= kZip64LocatorSize && le32(end - kZip64LocatorSize) == 0x07064b50) {
            const uint64_t record = le64(end - kZip64LocatorSize + 8);
            if (record + kZip64EndRecordSize > a->size || le32(a->bytes + record) != 0x06064b50) return 0;
            *entries = le64(a->bytes + record + 32);
            *dirStart = le64(a->bytes + record + 48);
        }
        return *dirStart <= a->size;
    }
    return 0;
}

/* Zip64 sizes and offset, in that order, for the fields saturated at 0xFFFFFFFF. */
static void readZip64Extra(const uint8_t* extra, uint32_t length, uint64_t* fields[3]) {
    for (uint32_t at = 0; at + 4 <= length;) {
        const uint16_t id = le16(extra + at), size = le16(extra + at + 2);
        if (at + 4 + size > length) return;
        if (id == 0x0001) {
            uint32_t field = at + 4;
            for (int i = 0; i < 3; ++i) {
                if (*fields[i] != 0xFFFFFFFF) continue;
                if (field + 8 > at + 4 + size) return;
                *fields[i] = le64(extra + field);
                field += 8;
            }
            return;
        }
        at += 4 + size;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: test_floor ARCHIVE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
        perror(argv[1]);
        return 1;
    }
    struct Archive a = {mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0), (uint64_t)st.st_size};
    if (a.bytes == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    uint64_t pos = 0, entries = 0;
    if (!findDirectory(&a, &pos, &entries)) {
        fprintf(stderr, "%s: no central directory\n", argv[1]);
        return 1;
    }

    struct libdeflate_decompressor* decoder = libdeflate_alloc_decompressor();
    uint8_t* buffer = NULL;
    uint64_t capacity = 0;
    int failures = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        if (pos + kCentralHeaderSize > a.size || le32(a.bytes + pos) != 0x02014b50) {
            fprintf(stderr, "entry %llu: bad central header\n", (unsigned long long)i);
            return 1;
        }
        const uint8_t* h = a.bytes + pos;
        const uint16_t method = le16(h + 10);
        const uint32_t crc = le32(h + 16);
        uint64_t packed = le32(h + 20), size = le32(h + 24), local = le32(h + 42);
        const uint16_t nameLength = le16(h + 28), extraLength = le16(h + 30), commentLength = le16(h + 32);
        if (pos + kCentralHeaderSize + nameLength + extraLength > a.size) return 1;
        uint64_t* fields[3] = {&size, &packed, &local};
        readZip64Extra(h + kCentralHeaderSize + nameLength, extraLength, fields);
        pos += kCentralHeaderSize + nameLength + extraLength + commentLength;

        if (local + kLocalHeaderSize > a.size) return 1;
        const uint8_t* l = a.bytes + local;
        const uint64_t data = local + kLocalHeaderSize + le16(l + 26) + le16(l + 28);
        if (data > a.size || packed > a.size - data) return 1;

        const uint8_t* out = a.bytes + data;
        if (method == 8) {
            if (size > capacity) {
                free(buffer);
                capacity = size;
                buffer = malloc(capacity ? capacity : 1);
                if (!buffer) return 1;
            }
            if (libdeflate_deflate_decompress(decoder, a.bytes + data, packed, buffer, size, NULL) !=
                LIBDEFLATE_SUCCESS) {
                ++failures;
                continue;
            }
            out = buffer;
        } else if (method != 0 || packed != size) {
            ++failures;
            continue;
        }
        if (libdeflate_crc32(0, out, size) != crc) ++failures;
    }
    libdeflate_free_decompressor(decoder);
    free(buffer);
    if (failures) fprintf(stderr, "%d entries failed\n", failures);
    return failures ? 1 : 0;
}
