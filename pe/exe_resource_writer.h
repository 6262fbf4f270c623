// Writing a raw-data resource into a copy of a Windows executable (PE32 or
// PE32+) without the system's resource functions, so installers can be made
// on any platform.
//
// The copy keeps every other resource of the executable byte for byte and
// gets a rebuilt resource section:
// - when the resource section is the last section of the address space it
//   is rebuilt at its own address: in place when its bytes end the file,
//   otherwise appended at the end of the file (the old bytes stay, unused);
// - otherwise a new ".rsrc" section is added after the last one, and the old
//   section stays in the image, no longer referenced (this needs room for one
//   more section header before the first section's data).
// Existing file contents are never moved, so file offsets held elsewhere
// (the symbol table, debug data, data appended to the file) stay valid. The
// resource directory entry, SizeOfImage and SizeOfInitializedData are
// updated, the checksum recomputed. A certificate table is dropped: any
// signature is void once the file changes, and a signed installer is signed
// after it is made.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class LogBase;

// The installer's package resource, and the language it is written with:
// neutral, so the system's language fallback finds it under every locale.
inline constexpr char16_t kInstallerResourceName[] = u"OD_embedded_ZIP";
// The same name as the narrow text the archive objects' lookups take.
inline constexpr char kInstallerResourceNameUtf8[] = "OD_embedded_ZIP";
inline constexpr std::uint16_t kWrittenResourceLanguage = 0;

// Writes data into a copy of stub as the raw-data resource (type 10) of the
// given name, language kWrittenResourceLanguage, replacing a raw-data
// resource of that name (all its languages). Checks the result by reading
// the resource back. Logs the reason and returns false on failure.
bool writeRawDataResource(const std::vector<std::uint8_t>& stub, std::u16string_view name,
                          const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out, LogBase& log);

// The installer maker's step: the package as "OD_embedded_ZIP".
bool writeInstallerImage(const std::vector<std::uint8_t>& stub, const std::vector<std::uint8_t>& package,
                         std::vector<std::uint8_t>& out, LogBase& log);
