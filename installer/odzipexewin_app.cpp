#include "installer/odzipexewin_app.h"

#include <commctrl.h>

#include <vector>

#include "installer/command_line.h"
#include "installer/installer_environment.h"
#include "installer/odzipexewin_dlg.h"

void CODZipExeWinApp::SetCurrentHandles(HINSTANCE instance, const std::wstring& modulePath,
                                        const std::wstring& fullCommandLine) {
    m_hInstance = instance;
    m_pszAppName = od::installer::ApplicationNameFromModulePath(modulePath);
    m_lpCmdLine = od::installer::CommandLineAfterProgramPath(fullCommandLine);
}

BOOL CODZipExeWinApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    // No profile settings and no look of our own: the manifest asks for the
    // system's visual styles.

    od::installer::InstallerEnvironment environment{m_lpCmdLine, m_pszAppName, m_log, m_console};
    CODZipExeWinDlg dlg(m_hInstance, environment);
    dlg.DoModal();
    m_nExitCode = dlg.m_nRunResult;
    return FALSE;
}

std::wstring ModuleFilePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}
