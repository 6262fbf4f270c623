#include "installer/dll_search.h"

#include <windows.h>

namespace od::installer {

// Looked up by name: SetDefaultDllDirectories is missing on systems without
// the DLL-search update, SetSearchPathMode before Windows 7 SP1.
void LoadDllsFromTheSystemFolderOnly() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetSearchMode = BOOL(WINAPI*)(DWORD);
    if (auto setDefault = reinterpret_cast<SetDefaultDirectories>(
            reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")))) {
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (auto setMode = reinterpret_cast<SetSearchMode>(
            reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetSearchPathMode")))) {
        setMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    }
    SetDllDirectoryW(L"");
}

}  // namespace od::installer
