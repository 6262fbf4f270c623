#include "installer/installer_environment.h"

namespace od::installer {

std::vector<RegistryLocation> SystemInstallRecordLocations() {
    std::vector<RegistryLocation> locations{{HKEY_LOCAL_MACHINE, kInstallRecordsKey, KEY_WOW64_32KEY}};
    BOOL wow64 = FALSE;
    const bool sixtyFourBitWindows =
        sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    if (sixtyFourBitWindows) {
        locations.push_back({HKEY_LOCAL_MACHINE, kInstallRecordsKey, KEY_WOW64_64KEY});
    }
    return locations;
}

std::wstring SystemTempPath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    return std::wstring(buffer, length);
}

}  // namespace od::installer
