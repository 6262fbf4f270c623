// Entry point of the installer program.
#include <windows.h>

#include "installer/dll_search.h"
#include "installer/odzipexewin_app.h"

CODZipExeWinApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    od::installer::LoadDllsFromTheSystemFolderOnly();
    theApp.SetCurrentHandles(instance, ModuleFilePath(), GetCommandLineW());
    theApp.InitInstance();
    return theApp.m_nExitCode;
}
