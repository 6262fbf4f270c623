// The compression methods besides stored, DEFLATE and Deflate64: bzip2
// (12), LZMA (14), PPMd (98), implode (6) and shrink (1). The dispatch of
// od::mappedInflateToOutput hands them all to decodeOtherMethod.
#pragma once

#include <cstdint>

class DataSource;
class LogBase;
class MemoryData;
class _twOutput;
struct _twIoParams;

namespace od {

struct OtherMethodInput {
    std::uint32_t method = 0;
    std::uint16_t bitFlags = 0;  // bits 1 and 2 choose implode's variant
    DataSource* source = nullptr;  // bzip2, LZMA, PPMd read through it
    MemoryData* image = nullptr;   // implode and shrink read [dataPos, dataPos + dataLength) whole
    std::uint64_t dataPos = 0;
    // Set for an encrypted implode or shrink entry: its data already
    // deciphered, dataLength bytes, to be used instead of the image.
    const std::uint8_t* deciphered = nullptr;
    std::uint64_t dataLength = 0;
    std::uint64_t uncompressedSize = 0;
};

// The log context name of a method of this group, null for any other.
const char* otherMethodContext(std::uint32_t method);

// Implode and shrink: they read the data whole rather than from the source.
bool takesWholeData(std::uint32_t method);

// Decodes into out; false (logged) on failure.
bool decodeOtherMethod(const OtherMethodInput& input, _twOutput& out, _twIoParams& io, LogBase& log);

}  // namespace od
