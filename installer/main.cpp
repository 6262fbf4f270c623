// Entry point of the installer program.
#include <windows.h>

#include "installer/odzipexewin_app.h"

CODZipExeWinApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    theApp.SetCurrentHandles(instance, ModuleFilePath(), GetCommandLineW());
    theApp.InitInstance();
    return theApp.m_nExitCode;
}
