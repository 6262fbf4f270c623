// Reading the DOS header, NT headers and section table of an executable.
#include "pe/pe_headers.h"

#include <algorithm>
#include <cstring>

namespace od::pe {

bool PeSection::nameStartsWith(const char* prefix) const {
    const std::size_t length = std::strlen(prefix);
    return length <= 8 && std::memcmp(raw.data(), prefix, length) == 0;
}

const PeSection* PeHeaders::sectionForRva(std::uint32_t rva) const {
    for (const PeSection& section : sections) {
        const std::uint64_t end = static_cast<std::uint64_t>(section.virtualAddress) + section.extent();
        if (section.virtualAddress <= rva && rva < end) return &section;
    }
    return nullptr;
}

const PeSection* PeHeaders::firstSectionNamed(const char* prefix) const {
    for (const PeSection& section : sections) {
        if (section.nameStartsWith(prefix)) return &section;
    }
    return nullptr;
}

bool PeHeaders::rvaToFileOffset(std::uint32_t rva, std::uint64_t& offset) const {
    const PeSection* section = sectionForRva(rva);
    if (!section) return false;
    offset = static_cast<std::uint64_t>(rva - section->virtualAddress) + section->pointerToRawData;
    return true;
}

namespace {

// An optional-header field counts only where both the header's declared
// size and the file hold it; a field beyond either reads as 0.
void readOptionalHeader(const PeBytes& file, PeHeaders& out) {
    const std::uint64_t optional = out.optionalHeaderOffset;
    const std::uint64_t available = std::min<std::uint64_t>(out.sizeOfOptionalHeader, file.size - optional);
    auto field16 = [&](std::uint32_t at) -> std::uint16_t {
        return at + 2u <= available ? file.u16(optional + at) : 0;
    };
    auto field32 = [&](std::uint32_t at) -> std::uint32_t {
        return at + 4u <= available ? file.u32(optional + at) : 0;
    };
    out.is64 = field16(0) == kMagicPe32Plus;
    out.sectionAlignment = field32(kOptSectionAlignment);
    out.fileAlignment = field32(kOptFileAlignment);
    out.sizeOfImage = field32(kOptSizeOfImage);
    out.sizeOfHeaders = field32(kOptSizeOfHeaders);

    const std::uint32_t directories = out.is64 ? kOptDataDirectories64 : kOptDataDirectories32;
    std::uint64_t count = std::min<std::uint32_t>(
        field32(out.is64 ? kOptNumberOfRvaAndSizes64 : kOptNumberOfRvaAndSizes32), kMaxDataDirectories);
    const std::uint64_t room = available > directories ? (available - directories) / kDataDirectorySize : 0;
    count = std::min(count, room);
    out.dataDirectoryOffset = static_cast<std::uint32_t>(optional + directories);
    out.dataDirectoryCount = static_cast<std::uint32_t>(count);
    for (std::uint32_t i = 0; i < out.dataDirectoryCount; ++i) {
        out.dataDirectories[i].rva = field32(directories + i * kDataDirectorySize);
        out.dataDirectories[i].size = field32(directories + i * kDataDirectorySize + 4);
    }
}

bool readSectionTable(const PeBytes& file, PeHeaders& out) {
    const std::uint64_t table = static_cast<std::uint64_t>(out.optionalHeaderOffset) + out.sizeOfOptionalHeader;
    if (!file.has(table, static_cast<std::uint64_t>(out.numberOfSections) * kSectionHeaderSize)) return false;
    out.sectionTableOffset = static_cast<std::uint32_t>(table);
    out.sections.resize(out.numberOfSections);
    for (std::uint32_t i = 0; i < out.numberOfSections; ++i) {
        const std::uint64_t at = table + static_cast<std::uint64_t>(i) * kSectionHeaderSize;
        PeSection& section = out.sections[i];
        std::memcpy(section.raw.data(), file.data + at, kSectionHeaderSize);
        section.virtualSize = file.u32(at + kSecVirtualSize);
        section.virtualAddress = file.u32(at + kSecVirtualAddress);
        section.sizeOfRawData = file.u32(at + kSecSizeOfRawData);
        section.pointerToRawData = file.u32(at + kSecPointerToRawData);
    }
    return true;
}

}  // namespace

PeHeaderStatus parsePeHeaders(const PeBytes& file, PeHeaders& out) {
    out = PeHeaders{};
    if (!file.has(0, 2) || file.data[0] != 'M' || file.data[1] != 'Z') return PeHeaderStatus::noDosSignature;
    if (!file.has(0, kDosHeaderSize)) return PeHeaderStatus::noNtHeaders;
    std::memcpy(out.dosHeader.data(), file.data, kDosHeaderSize);

    // The "PE" signature is not compared: the offsets below are all checked,
    // and the resource walk is what decides whether the file is usable.
    const auto ntOffset = static_cast<std::int32_t>(file.u32(kDosNtOffsetField));
    if (ntOffset < 0 || !file.has(static_cast<std::uint64_t>(ntOffset), kNtSignatureSize + kFileHeaderSize))
        return PeHeaderStatus::noNtHeaders;
    out.ntOffset = static_cast<std::uint32_t>(ntOffset);
    const std::uint64_t fileHeader = out.ntOffset + kNtSignatureSize;
    out.numberOfSections = file.u16(fileHeader + kFileNumberOfSections);
    out.sizeOfOptionalHeader = file.u16(fileHeader + kFileSizeOfOptionalHeader);
    out.optionalHeaderOffset = static_cast<std::uint32_t>(fileHeader + kFileHeaderSize);
    readOptionalHeader(file, out);

    out.ntHeader.assign(out.is64 ? kNtHeaders64Size : kNtHeaders32Size, 0);
    const std::size_t copied = std::min<std::size_t>(out.ntHeader.size(), file.size - out.ntOffset);
    std::memcpy(out.ntHeader.data(), file.data + out.ntOffset, copied);
    return readSectionTable(file, out) ? PeHeaderStatus::ok : PeHeaderStatus::sectionTableOutside;
}

std::uint32_t peChecksum(const std::vector<std::uint8_t>& image, std::uint32_t checksumOffset) {
    auto byteAt = [&](std::size_t i) -> std::uint32_t {
        if (i >= image.size()) return 0;
        if (i >= checksumOffset && i - checksumOffset < 4) return 0;
        return image[i];
    };
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        sum += byteAt(i) | (byteAt(i + 1) << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

}  // namespace od::pe
