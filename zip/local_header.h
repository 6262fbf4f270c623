// The local file header of an entry, as read in front of its data, and the
// component's own 20-byte local extra field that marks encrypted entries.
#pragma once

#include <cstdint>

#include "zip/zip_format.h"

// The fields of a local header. Only the two lengths are used (to find the
// data); sizes, CRC and method come from the central header, so an entry
// with a data descriptor (zeros here) reads like any other.
struct LocalFileHeader {
    std::uint32_t signature = 0;  // copied, not compared
    std::uint16_t versionNeeded = 0;
    std::uint16_t bitFlags = 0;
    std::uint16_t compressionMethod = 0;
    std::uint16_t lastModTime = 0;
    std::uint16_t lastModDate = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;    // 0 when stored as 0xFFFFFFFF
    std::uint64_t uncompressedSize = 0;  // likewise
    std::uint16_t nameLen = 0;           // localHeaderNameLen
    std::uint16_t extraLen = 0;          // localHeaderExtraLen
};
