// What one installer run is given from outside: its command line and name,
// its log and console, where the authoring application's install records
// are and how the temporary path is found. The program fills it from the
// process; tests fill it with their own folders, keys and recorders.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "installer/installer_log.h"

namespace od::installer {

// One registry key to search for install records, with its registry view.
struct RegistryLocation {
    HKEY root;
    std::wstring subKey;
    REGSAM view;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
};

inline constexpr wchar_t kInstallRecordsKey[] = L"SOFTWARE\\Orvanta\\Install";

// The install-record keys in search order: the 32-bit registry view first
// (where a 32-bit installer has always looked, and where a 32-bit authoring
// application records itself), then, on 64-bit Windows only, the 64-bit
// view, where a 64-bit authoring application records itself. On 32-bit
// Windows there is one view and one key.
std::vector<RegistryLocation> SystemInstallRecordLocations();

// The temporary path with its trailing backslash, or empty text when the
// system cannot give one.
using TempPathQuery = std::function<std::wstring()>;
std::wstring SystemTempPath();

struct InstallerEnvironment {
    std::wstring commandLine;      // the text after the program path
    std::wstring applicationName;  // the executable's base name
    InstallerLog& log;
    Console& console;
    std::vector<RegistryLocation> installRecords = SystemInstallRecordLocations();
    TempPathQuery tempPath = SystemTempPath;
};

}  // namespace od::installer
