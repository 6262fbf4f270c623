#include "installer/odzipexewin_dlg.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "installer/package_installation.h"
#include "installer/resource.h"
#include "installer/test_helpers.h"

namespace od::installer {
namespace {

std::wstring ControlText(HWND dialog, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

// What the run saw of its dialog.
struct Observed {
    int runs = 0;
    bool visible = false;
    bool topmost = false;
    bool active = false;
    std::wstring heading;
};

// Runs the dialog modally with `commandLine`; the run records the window's
// state and then calls `more`.
Observed RunDialog(const std::wstring& commandLine, const std::function<void(CODZipExeWinDlg&)>& more = {}) {
    test::TestEnvironment env(commandLine);
    Observed seen;
    CODZipExeWinDlg dlg(GetModuleHandleW(nullptr), env.environment, [&](CODZipExeWinDlg& dialog) {
        const HWND window = dialog.GetSafeHwnd();
        ++seen.runs;
        seen.visible = IsWindowVisible(window) != 0;
        seen.topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        seen.active = GetActiveWindow() == window;
        seen.heading = ControlText(window, IDC_HEADING);
        if (more) more(dialog);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    return seen;
}

TEST(DialogTest, CommandLineWordsSetVisibilityTopmostAndActivation) {
    // Another program's window, active before each dialog appears.
    HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        const wchar_t* commandLine;
        bool visible;
        bool topmost;
    } cases[] = {
        {L"", true, true},
        {L"SILENT", false, true},
        {L"NonTopMost", true, false},
        {L"nontopmost silent language:se", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "<" << c.commandLine << ">");
        SetActiveWindow(other);
        const Observed seen = RunDialog(c.commandLine);
        EXPECT_EQ(seen.runs, 1);
        EXPECT_EQ(seen.visible, c.visible);
        EXPECT_EQ(seen.topmost, c.topmost);
        // Only the plain dialog takes the activation.
        EXPECT_EQ(seen.active, c.visible && c.topmost);
        EXPECT_EQ(seen.heading, L"Zarure Dozoviv - Unpacking...");
    }
    DestroyWindow(other);
}

TEST(DialogTest, IconIsTheApplicationIcon) {
    RunDialog(L"silent", [](CODZipExeWinDlg& dialog) {
        const HWND window = dialog.GetSafeHwnd();
        ASSERT_NE(dialog.m_hIcon, nullptr);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_QUERYDRAGICON, 0, 0)), dialog.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), dialog.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), dialog.m_hIcon);
    });
}

// The headings of the removal and copy phases, the status line and the bar
// as the real controls show them.
TEST(DialogTest, PhasesShowTheirHeadingStatusAndProgress) {
    test::ScratchFolder scratch(L"dialog");
    const std::wstring extraction = scratch / L"extract\\";
    const std::wstring program = scratch / L"Program\\Apps\\Zarure Dozoviv.psn";
    ASSERT_TRUE(test::WriteFile(extraction + L"Zarure Dozoviv.psn", "x"));
    ASSERT_TRUE(test::MakeFolders(scratch / L"Program"));

    RunDialog(L"silent forceuserdata", [&](CODZipExeWinDlg& dialog) {
        const HWND window = dialog.GetSafeHwnd();
        const HWND bar = GetDlgItem(window, IDC_PROGRESS);
        dialog.m_nEntryCount = 65536 + 9;  // the range keeps the low 16 bits
        PackageInstallation installation(dialog.Environment(), dialog, dialog.m_nEntryCount);

        installation.RemoveUserProgram(GetDeleteVerb(L"SE"), program);
        EXPECT_EQ(ControlText(window, IDC_HEADING), L"Raderar - Zarure Dozoviv...");
        EXPECT_EQ(ControlText(window, IDC_STATUS), scratch / L"Program\\Apps\\Zarure Dozoviv.pudl");
        EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 9);
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 4);

        installation.InstallUserProgram(GetCopyVerb(L"DK"), extraction, program, scratch / L"Resources");
        EXPECT_EQ(ControlText(window, IDC_HEADING), L"Kopierer - Zarure Dozoviv...");
        EXPECT_EQ(ControlText(window, IDC_STATUS), scratch / L"Program\\Apps\\Zarure Dozoviv.pudl");
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 9);  // at most the range
        EXPECT_EQ(test::ReadFile(scratch / L"Program\\Apps\\Zarure Dozoviv.psn"), "x");
    });
}

}  // namespace
}  // namespace od::installer
