// Field offsets and sizes of the Windows executable (PE/COFF) structures the
// resource reader and writer touch, and bounded little-endian access to them.
// Every read of an untrusted offset goes through PeBytes::has first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace od::pe {

// IMAGE_DOS_HEADER
inline constexpr std::uint32_t kDosHeaderSize = 64;
inline constexpr std::uint32_t kDosNtOffsetField = 60;  // e_lfanew, signed 32-bit

// IMAGE_NT_HEADERS: "PE\0\0", IMAGE_FILE_HEADER, optional header
inline constexpr std::uint32_t kNtSignatureSize = 4;
inline constexpr std::uint32_t kFileHeaderSize = 20;
inline constexpr std::uint32_t kFileNumberOfSections = 2;         // from the file header
inline constexpr std::uint32_t kFileSizeOfOptionalHeader = 16;    // from the file header
inline constexpr std::uint32_t kNtHeaders32Size = 248;            // with 16 data directories
inline constexpr std::uint32_t kNtHeaders64Size = 264;

// Optional header, offsets from its start; equal for PE32 and PE32+ unless named.
inline constexpr std::uint16_t kMagicPe32 = 0x10B;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20B;
inline constexpr std::uint32_t kOptSizeOfInitializedData = 8;
inline constexpr std::uint32_t kOptSectionAlignment = 32;
inline constexpr std::uint32_t kOptFileAlignment = 36;
inline constexpr std::uint32_t kOptSizeOfImage = 56;
inline constexpr std::uint32_t kOptSizeOfHeaders = 60;
inline constexpr std::uint32_t kOptCheckSum = 64;
inline constexpr std::uint32_t kOptNumberOfRvaAndSizes32 = 92;
inline constexpr std::uint32_t kOptNumberOfRvaAndSizes64 = 108;
inline constexpr std::uint32_t kOptDataDirectories32 = 96;
inline constexpr std::uint32_t kOptDataDirectories64 = 112;
inline constexpr std::uint32_t kDataDirectorySize = 8;  // VirtualAddress, Size
inline constexpr std::uint32_t kMaxDataDirectories = 16;
inline constexpr unsigned kDirSecurity = 4;     // file offset, not an RVA
inline constexpr unsigned kDirResource = 2;
inline constexpr unsigned kDirBoundImport = 11;  // lives in the header padding

// IMAGE_SECTION_HEADER
inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kSecVirtualSize = 8;
inline constexpr std::uint32_t kSecVirtualAddress = 12;
inline constexpr std::uint32_t kSecSizeOfRawData = 16;
inline constexpr std::uint32_t kSecPointerToRawData = 20;
inline constexpr std::uint32_t kSecCharacteristics = 36;
inline constexpr std::uint32_t kScnInitializedDataRead = 0x40000040;  // CNT_INITIALIZED_DATA | MEM_READ

// Resource directory: IMAGE_RESOURCE_DIRECTORY (16 bytes) followed by its
// named entries, then its id entries (IMAGE_RESOURCE_DIRECTORY_ENTRY, 8 bytes:
// Name/Id, OffsetToData); leaves are IMAGE_RESOURCE_DATA_ENTRY (16 bytes:
// OffsetToData as an RVA, Size, CodePage, Reserved). Names are
// IMAGE_RESOURCE_DIR_STRING_U: a 16-bit count of UTF-16 units, no terminator.
inline constexpr std::uint32_t kResDirectorySize = 16;
inline constexpr std::uint32_t kResDirNumberOfNamed = 12;
inline constexpr std::uint32_t kResDirNumberOfIds = 14;
inline constexpr std::uint32_t kResEntrySize = 8;
inline constexpr std::uint32_t kResDataEntrySize = 16;
inline constexpr std::uint32_t kResHighBit = 0x80000000u;  // named entry / subdirectory
inline constexpr std::uint16_t kResTypeRcData = 10;

// A bounded view of bytes with little-endian reads.
struct PeBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // True when [offset, offset + count) lies inside the view; never overflows.
    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= size && count <= size - offset;
    }
    // Callers check has(offset, 2 or 4) first.
    std::uint16_t u16(std::uint64_t offset) const {
        return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
    }
    std::uint32_t u32(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(data[offset + 3]) << 24);
    }
};

inline void putU16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t alignUp(std::uint64_t value, std::uint32_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace od::pe
