// CODZipExeWinDlg: the installer's only window, a small always-on-top box
// with a heading line, a status line and a progress bar. Its initialisation
// posts the start message; the handler runs the package and closes the
// dialog. It shows the run's progress through the ProgressDisplay calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "installer/dialog_base.h"
#include "installer/installer_environment.h"
#include "installer/package_run.h"
#include "installer/progress_display.h"

// The private message that starts the package run.
constexpr UINT WM_RUN_INSTALL_UNINSTALL = WM_APP + 1;

class CODZipExeWinDlg : public CDialogBase, public od::installer::ProgressDisplay {
public:
    // What the start message runs (the whole package, synchronously).
    using PackageRun = std::function<void(CODZipExeWinDlg&)>;

    // `environment` must outlive the dialog. The template and the icon are
    // taken from `resources`.
    CODZipExeWinDlg(HINSTANCE resources, od::installer::InstallerEnvironment& environment, PackageRun run,
                    HWND parent = nullptr);
    CODZipExeWinDlg(HINSTANCE resources, od::installer::InstallerEnvironment& environment);
    ~CODZipExeWinDlg() override;

    od::installer::InstallerEnvironment& Environment() { return m_environment; }

    void SetHeadingText(const std::wstring& text) override;
    void SetStatusText(const std::wstring& text) override;
    void SetProgressRange(std::int32_t count) override;
    void SetProgressStep() override;
    void StepProgress() override;

    std::int32_t m_nEntryCount = 0;  // entries of the open package; 0 before
    int m_nRunResult = od::installer::kExitNotRun;  // the run's exit code
    HICON m_hIcon = nullptr;         // group icon 130

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool OnPaint();
    HCURSOR OnQueryDragIcon();
    LRESULT OnRunInstallUninstall(WPARAM wParam, LPARAM lParam);

private:
    od::installer::InstallerEnvironment& m_environment;
    PackageRun m_runPackage;
    HWND m_progress = nullptr;  // IDC_PROGRESS
    HWND m_status = nullptr;    // IDC_STATUS
    HWND m_heading = nullptr;   // IDC_HEADING
};
