// The package run: extraction folder, opening the embedded or stand-alone
// package, extraction with the dialog counting entries, then the autorun
// program or the installation step and the clean-up.
//
// Paths cross into the archive component as UTF-8 with its UTF-8 switch on,
// so temporary paths and entry names outside the ANSI code page work.
#include "installer/package_run.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "archive/tw_string.h"
#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "installer/command_line.h"
#include "installer/file_operations.h"
#include "installer/odzipexewin_dlg.h"
#include "installer/package_installation.h"
#include "installer/wide_string.h"

namespace od::installer {
namespace {

std::wstring EntryName(TwZipEntry& entry) {
    TwString name;
    entry.GetEntryFileName(name);
    const char16_t* text = name.GetUnicode();
    return std::wstring(reinterpret_cast<const wchar_t*>(text));
}

}  // namespace

PackageRun::PackageRun(const InstallerEnvironment& environment, ProgressDisplay& display, std::int32_t& entryCount)
    : environment_(environment), display_(display), entryCount_(entryCount) {}

int PackageRun::OnRunInstallUninstall() {
    const std::wstring& commandLine = environment_.commandLine;
    Log(L"OnRunInstallUninstall - enter");
    if (!commandLine.empty()) Log(L"Commandline: " + commandLine);

    int result = kExitCompleted;
    const std::wstring tempPath = environment_.tempPath();
    if (tempPath.empty()) {
        // A relative extraction folder would land wherever the program was
        // started from, and could never be cleaned up.
        Log(L"No temporary path available, terminate!!!");
        result = kExitNoTempPath;
    } else {
        const std::wstring folder = tempPath + environment_.applicationName + L"\\";
        FileOperations(environment_.log, display_, environment_.tempPath).DeleteTempDirectory(folder);
        Log(L"Extract to: " + folder);
        entryCount_ = 0;

        TwZip zip;
        zip.SetOemCodePage(1200);
        zip.SetUtf8(true);
        if (!OpenPackage(zip)) {
            result = kExitOpenFailed;
        } else {
            Log(L"zip opened...");
            entryCount_ = zip.GetEntryCount();
            if (!ExtractWithFeedBack(zip, folder)) {
                result = kExitExtractionFailed;
            } else {
                const std::wstring exe = GetAutoRunExe(folder);
                if (!exe.empty()) {
                    Log(L"Autorun following exe: " + exe);
                    if (!StartAutoRun(folder, exe)) result = kExitAutorunFailed;
                } else {
                    result = InstallAndCleanUp(folder);
                }
            }
        }
    }
    Log(L"OnRunInstallUninstall - leave");
    return result;
}

bool PackageRun::OpenPackage(TwZip& zip) {
    const std::wstring& commandLine = environment_.commandLine;
    Log(L"Check if we have a *.odzip, commandline: " + commandLine);
    std::wstring packagePath;
    const bool opened = FindStandalonePackage(commandLine, packagePath)
                            ? zip.OpenZip(ToUtf8(packagePath).c_str())
                            : zip.OpenMyEmbedded(kEmbeddedPackageResource);
    if (opened) return true;
    const std::wstring errorText = FromUtf8(zip.GetLastErrorText());
    const DWORD lastError = GetLastError();
    // The same line on both routes; it carries its own line end.
    Log(L"Failed on OpenMyEmbedded! LastErrortext: " + errorText + L", LastError: " +
        Number(static_cast<std::int32_t>(lastError)) + L"\n");
    return false;
}

bool PackageRun::ExtractWithFeedBack(TwZip& zip, const std::wstring& folder) {
    Log(L"ExtractWithFeedBack - enter");
    display_.SetProgressRange(zip.GetEntryCount());
    display_.SetProgressStep();
    const std::string folderUtf8 = ToUtf8(folder);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        display_.StepProgress();
        display_.SetStatusText(EntryName(*entry));
        if (!entry->Extract(folderUtf8.c_str())) return false;
        entry.reset(entry->GetNextEntry());
    }
    Log(L"ExtractWithFeedBack - leave");
    return true;
}

std::wstring PackageRun::GetAutoRunExe(const std::wstring& folder) {
    Log(L"GetAutoRunExe - enter");
    wchar_t value[MAX_PATH] = {};
    GetPrivateProfileStringW(L"Autorun", L"Exe", L"", value, MAX_PATH, (folder + L"install.inf").c_str());
    Log(value);
    Log(L"GetAutoRunExe - leave");
    return value;
}

// Started from the extraction folder, which stays: the program runs from it.
bool PackageRun::StartAutoRun(const std::wstring& folder, const std::wstring& exe) {
    const std::wstring file = folder + exe;
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = 0;
    request.hwnd = nullptr;
    request.lpVerb = nullptr;
    request.lpFile = file.c_str();
    request.lpParameters = nullptr;
    request.lpDirectory = folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&request)) return true;
    const DWORD error = GetLastError();
    Log(L"Autorun program could not be started, error: " + Number(static_cast<std::int32_t>(error)));
    return false;
}

int PackageRun::InstallAndCleanUp(const std::wstring& folder) {
    PackageInstallation installation(environment_, display_, entryCount_);
    const bool installed = installation.RunInstallation(folder);
    FileOperations(environment_.log, display_, environment_.tempPath).DeleteTempDirectory(folder);
    return installed ? kExitCompleted : kExitInstallationFailed;
}

void RunPackage(CODZipExeWinDlg& dialog) {
    PackageRun run(dialog.Environment(), dialog, dialog.m_nEntryCount);
    dialog.m_nRunResult = run.OnRunInstallUninstall();
}

}  // namespace od::installer
