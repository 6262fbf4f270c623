// The headers of a Windows executable held in memory: DOS header, NT headers
// (PE32 or PE32+) and the section table, read with every offset checked
// against the bytes there are, and the section lookup that turns an RVA into
// a file offset.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pe/pe_format.h"

namespace od::pe {

struct PeSection {
    std::array<std::uint8_t, kSectionHeaderSize> raw{};  // the header as stored
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t sizeOfRawData = 0;
    std::uint32_t pointerToRawData = 0;

    // The part of the address space the section claims: VirtualSize, or
    // SizeOfRawData when VirtualSize is 0 (some linkers leave it so).
    std::uint32_t extent() const { return virtualSize != 0 ? virtualSize : sizeOfRawData; }
    bool nameStartsWith(const char* prefix) const;
};

struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

enum class PeHeaderStatus {
    ok,
    noDosSignature,     // no "MZ"
    noNtHeaders,        // e_lfanew outside the file, or the file header cut off
    sectionTableOutside,
};

struct PeHeaders {
    std::array<std::uint8_t, kDosHeaderSize> dosHeader{};
    std::vector<std::uint8_t> ntHeader;  // 248 (PE32) or 264 (PE32+) bytes; zero past the end of the file
    std::uint32_t ntOffset = 0;
    bool is64 = false;
    std::uint16_t numberOfSections = 0;
    std::uint16_t sizeOfOptionalHeader = 0;
    std::uint32_t optionalHeaderOffset = 0;  // file offsets
    std::uint32_t sectionTableOffset = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t sizeOfImage = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint32_t dataDirectoryOffset = 0;  // file offset of data directory 0
    std::uint32_t dataDirectoryCount = 0;   // how many the header really holds (at most 16)
    std::array<DataDirectory, kMaxDataDirectories> dataDirectories{};
    std::vector<PeSection> sections;

    // The directory, or an empty one when the optional header does not hold it.
    DataDirectory dataDirectory(unsigned index) const {
        return index < dataDirectoryCount ? dataDirectories[index] : DataDirectory{};
    }
    // First section, in table order, with VirtualAddress <= rva < VirtualAddress + extent.
    const PeSection* sectionForRva(std::uint32_t rva) const;
    const PeSection* firstSectionNamed(const char* prefix) const;
    // File offset of an RVA through its section; false when no section holds it.
    // The offset is not checked against the file size.
    bool rvaToFileOffset(std::uint32_t rva, std::uint64_t& offset) const;
};

PeHeaderStatus parsePeHeaders(const PeBytes& file, PeHeaders& out);

// The PE checksum of a whole image, the checksum field itself counted as 0.
std::uint32_t peChecksum(const std::vector<std::uint8_t>& image, std::uint32_t checksumOffset);

}  // namespace od::pe
