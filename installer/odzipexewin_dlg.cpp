#include "installer/odzipexewin_dlg.h"

#include <commctrl.h>

#include "installer/command_line.h"
#include "installer/package_run.h"
#include "installer/resource.h"

using od::installer::HasCommandWord;

CODZipExeWinDlg::CODZipExeWinDlg(HINSTANCE resources, od::installer::InstallerEnvironment& environment,
                                 PackageRun run, HWND parent)
    : CDialogBase(resources, IDD_ODZIPEXEWIN_DIALOG, parent),
      m_hIcon(LoadIconW(resources, MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_environment(environment),
      m_runPackage(std::move(run)) {}

CODZipExeWinDlg::CODZipExeWinDlg(HINSTANCE resources, od::installer::InstallerEnvironment& environment)
    : CODZipExeWinDlg(resources, environment, od::installer::RunPackage) {}

CODZipExeWinDlg::~CODZipExeWinDlg() = default;

void CODZipExeWinDlg::DoDataExchange() {
    m_progress = GetDlgItem(m_hWnd, IDC_PROGRESS);
    m_status = GetDlgItem(m_hWnd, IDC_STATUS);
    m_heading = GetDlgItem(m_hWnd, IDC_HEADING);
}

BOOL CODZipExeWinDlg::OnInitDialog() {
    CDialogBase::OnInitDialog();
    const std::wstring& commandLine = m_environment.commandLine;
    if (HasCommandWord(commandLine, L"nontopmost")) {
        // Going to the bottom also ends the always-on-top state of the
        // system-modal template.
        SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    if (HasCommandWord(commandLine, L"silent")) {
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW);
    }
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    SetHeadingText(m_environment.applicationName + L" - Unpacking...");
    PostMessageW(m_hWnd, WM_RUN_INSTALL_UNINSTALL, 0, 0);
    return TRUE;
}

INT_PTR CODZipExeWinDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (OnPaint()) return TRUE;
        break;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    case WM_RUN_INSTALL_UNINSTALL:
        return SetMessageResult(OnRunInstallUninstall(wParam, lParam));
    default:
        break;
    }
    return CDialogBase::HandleMessage(message, wParam, lParam);
}

// Minimised, the dialog shows its icon centred in the client area; otherwise
// the system paints it.
bool CODZipExeWinDlg::OnPaint() {
    if (!IsIconic(m_hWnd)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(m_hWnd, &rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return true;
}

HCURSOR CODZipExeWinDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

LRESULT CODZipExeWinDlg::OnRunInstallUninstall(WPARAM, LPARAM) {
    if (m_runPackage) m_runPackage(*this);
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return 0;
}

// The run pumps no messages, so each change is painted at once.
void CODZipExeWinDlg::SetHeadingText(const std::wstring& text) {
    SetWindowTextW(m_heading, text.c_str());
    UpdateWindow(m_heading);
}

void CODZipExeWinDlg::SetStatusText(const std::wstring& text) {
    SetWindowTextW(m_status, text.c_str());
    UpdateWindow(m_status);
}

void CODZipExeWinDlg::SetProgressRange(std::int32_t count) {
    SendMessageW(m_progress, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(count & 0xFFFF)));
}

void CODZipExeWinDlg::SetProgressStep() { SendMessageW(m_progress, PBM_SETSTEP, 1, 0); }

void CODZipExeWinDlg::StepProgress() {
    SendMessageW(m_progress, PBM_STEPIT, 0, 0);
    UpdateWindow(m_progress);
}
