// CODZipExeWinApp: start-up of the installer. The process's whole life is
// one modal progress dialog; start-up runs it and then lets the process end.
#pragma once

#include <windows.h>

#include <string>

#include "installer/installer_log.h"

class CODZipExeWinApp {
public:
    CODZipExeWinApp() = default;
    CODZipExeWinApp(const CODZipExeWinApp&) = delete;
    CODZipExeWinApp& operator=(const CODZipExeWinApp&) = delete;

    // What is known before start-up: the instance with the resources, the
    // application name (the executable's base name, so a renamed installer
    // has a new name) and the command line after the program path.
    void SetCurrentHandles(HINSTANCE instance, const std::wstring& modulePath, const std::wstring& fullCommandLine);

    // Registers the common controls, runs the dialog modally (its result is
    // of no interest) and returns FALSE: there is no message loop after it.
    BOOL InitInstance();

    HINSTANCE m_hInstance = nullptr;
    std::wstring m_pszAppName;
    std::wstring m_lpCmdLine;
    int m_nExitCode = 0;  // the package run's exit code, once InitInstance has run

private:
    od::installer::StdoutConsole m_console;
    od::installer::FileInstallerLog m_log;
};

// The full path of the running executable.
std::wstring ModuleFilePath();
