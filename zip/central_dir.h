// Reading an archive's end record (with the Zip64 locator and record) and
// walking its central directory into the entry list.
#pragma once

#include <cstdint>

#include "text/string_buffer.h"
#include "zip/zip_format.h"

class LogBase;
class MemoryData;
class ZipSystem;

namespace od {

// Where the central directory is, as the end records say.
struct CentralDirLocations {
    std::uint64_t endCentralDirPos = 0;
    std::uint64_t zip64LocatorPos = 0;        // 0: none
    std::uint64_t zip64EndCentralDirPos = 0;  // 0: none
    std::uint64_t posCentralDir = 0;
    std::uint64_t numCentralDirEntries = 0;
    std::uint64_t szCentralDir = 0;
    // Length of other data in front of the archive that its stored positions
    // do not count (a stub joined to an archive); added to every position.
    std::uint64_t prependedLength = 0;

    void clear() { *this = CentralDirLocations(); }
};

// Finds the end record in the image and fills locations; the archive comment
// replaces comment when the record has one. A split archive is refused, and
// prepended data that the positions do not count is found and measured.
// False (logged) on failure.
bool readCentralDirLocations(MemoryData& image, CentralDirLocations& locations, StringBuffer& comment,
                             LogBase& log);

// Creates one entry per central header, in order, reading only each header's
// fixed part. The walk goes on while headers follow one another up to the
// record behind the directory; where the end record counts otherwise (old
// writers wrap the 16-bit count), the headers found win, with a log line.
// The zip system learns the prepended length and where the directory lies.
// Entries made before a failure stay in the list.
bool walkCentralDir(ZipSystem& zip, MemoryData& image, std::uint32_t mappedZipId,
                    const CentralDirLocations& locations, LogBase& log);

}  // namespace od
