// The platform primitives behind the portable file routines of file_sys.cpp
// (file_sys_win32.cpp, file_sys_posix.cpp). They take paths already repaired
// and report failures by system error code; the portable side logs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/file_handle.h"
#include "extract/file_sys.h"

namespace od::platform {

// Opens a non-empty path as mode says, clearing a read-only bit in the way
// and trying once more. On failure: null, with the system error, its class
// (FileOpenError) and the path as the system was given it.
std::unique_ptr<TarnwelHandle> openFile(const std::string& path, const FileOpenMode& mode, std::uint32_t& error,
                                        int& errorClass, std::string& systemPath);

// Creates one folder (its parent must exist); false with the system error.
bool makeDirectory(const std::string& path, std::uint32_t& error);

}  // namespace od::platform
