// The ZIP records the reader touches: signatures, fixed lengths, the offsets
// of the fields read by position, general-purpose flags, methods and extra
// field ids. Fields read in order go through a ByteCursor instead.
#pragma once

#include <cstdint>

namespace od::zipfmt {

// End of central directory record: 22 bytes + comment.
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kEndRecordLen = 22;
inline constexpr std::uint32_t kEndThisDiskField = 4;      // u16: number of this disk (part)
inline constexpr std::uint32_t kEndDirDiskField = 6;       // u16: disk where the central directory starts
inline constexpr std::uint32_t kEndDiskEntriesField = 8;   // u16: entries on this disk
inline constexpr std::uint32_t kEndDirSizeField = 12;      // u32: size of the central directory
inline constexpr std::uint32_t kEndDirOffsetField = 16;    // u32: offset of the central directory
inline constexpr std::uint32_t kEndCommentLenField = 20;   // u16: archive comment length
// The end record lies in the last 64 KiB (the longest comment) + 1 KiB.
inline constexpr std::uint32_t kEndSearchSpan = 0x10400;

// Zip64 end of central directory locator: 20 bytes, just before the end
// record.
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr std::uint32_t kZip64LocatorLen = 20;
inline constexpr std::uint32_t kZip64LocatorRecordOffsetField = 8;  // u64: where the Zip64 end record is
inline constexpr std::uint32_t kZip64LocatorDisksField = 16;        // u32: total number of disks (parts)

// Zip64 end of central directory record: 56 fixed bytes (the part read) +
// extensible data.
inline constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t kZip64EndRecordLen = 56;
inline constexpr std::uint32_t kZip64EndThisDiskField = 16;   // u32: number of this disk
inline constexpr std::uint32_t kZip64EndDirDiskField = 20;    // u32: disk where the central directory starts
inline constexpr std::uint32_t kZip64EndEntriesField = 32;    // u64: total entries
inline constexpr std::uint32_t kZip64EndDirSizeField = 40;    // u64: size of the central directory
inline constexpr std::uint32_t kZip64EndDirOffsetField = 48;  // u64: offset of the central directory

// Central directory header: 46 bytes + name + extra + comment.
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t kCentralHeaderLen = 46;
inline constexpr std::uint32_t kCentralNameLenField = 28;     // u16
inline constexpr std::uint32_t kCentralExtraLenField = 30;    // u16
inline constexpr std::uint32_t kCentralCommentLenField = 32;  // u16

// Local file header: 30 bytes + name + extra, then the data.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t kLocalHeaderLen = 30;

// The component's own 20-byte local extra field that marks an encrypted
// entry.
inline constexpr std::uint32_t kLocalMarkerExtraLen = 20;
inline constexpr std::uint32_t kLocalMarker = 0xAB39F277;
inline constexpr std::uint32_t kLocalMarkerEncryptionField = 8;  // u32: encryption kind
inline constexpr std::uint32_t kLocalMarkerKeyLengthField = 12;  // u32: key length in bits

// General-purpose flags, methods, attributes and extra field ids.
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;
inline constexpr std::uint16_t kMethodAes = 99;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint16_t kExtraZip64 = 0x0001;
inline constexpr std::uint16_t kExtraStrongEncryption = 0x0017;
inline constexpr std::uint16_t kExtraUnicodePath = 0x7075;
inline constexpr std::uint8_t kUnicodePathVersion = 1;  // the only version of the 0x7075 record
inline constexpr std::uint16_t kExtraWinZipAes = 0x9901;

}  // namespace od::zipfmt
