// A stand-in for the installer's start-up in the DLL search test: with
// "restricted" first on its command line it restricts the DLL search as
// the installer does, then loads the DLL named after it by name. Exit code:
// 0 when that came from the system folder, 1 when it came from elsewhere,
// 2 when it did not load.
#include <windows.h>

#include <string>

#include "installer/dll_search.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    std::wstring arguments = commandLine;
    const std::size_t space = arguments.find(L' ');
    if (space == std::wstring::npos) return 2;
    if (arguments.substr(0, space) == L"restricted") od::installer::LoadDllsFromTheSystemFolderOnly();
    HMODULE dll = LoadLibraryW(arguments.substr(space + 1).c_str());
    if (!dll) return 2;
    wchar_t loaded[MAX_PATH] = {};
    wchar_t system[MAX_PATH] = {};
    GetModuleFileNameW(dll, loaded, MAX_PATH);
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return CompareStringOrdinal(loaded, static_cast<int>(length), system, static_cast<int>(length), TRUE) ==
                   CSTR_EQUAL
               ? 0
               : 1;
}
