// The package run: extraction folder, opening the embedded or stand-alone
// package, extraction with the dialog counting entries, then the autorun
// program or the installation step and the clean-up.
//
// Paths cross into the archive component as UTF-8 with its UTF-8 switch on,
// so temporary paths and entry names outside the ANSI code page work.
#include "installer/package_run.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <memory>

#include "archive/tw_string.h"
#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "installer/command_line.h"
#include "installer/file_operations.h"
#include "installer/folder_handles.h"
#include "installer/odzipexewin_dlg.h"
#include "installer/package_installation.h"
#include "installer/wide_string.h"

namespace od::installer {
namespace {

// The extraction folder of an installer whose name leaves none.
constexpr wchar_t kFallbackFolderName[] = L"ODZipExeWin";
// How long a visible dialog shows why the autorun program did not start.
constexpr DWORD kFailureShownMs = 3000;

std::wstring EntryName(TwZipEntry& entry) {
    TwString name;
    entry.GetEntryFileName(name);
    const char16_t* text = name.GetUnicode();
    return std::wstring(reinterpret_cast<const wchar_t*>(text));
}

}  // namespace

std::wstring ExtractionFolderName(const std::wstring& applicationName) {
    std::wstring name = applicationName;
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    return name.empty() ? kFallbackFolderName : name;
}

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
        const std::wstring name = ExtractionFolderName(environment_.applicationName);
        const std::wstring folder = tempPath + name + L"\\";
        FileOperations(environment_.log, display_, environment_.tempPath).DeleteTempDirectory(folder);
        if (PathExists(tempPath + name)) {
            // Extracting into what is left would run or install an earlier
            // run's files -- or anyone's -- as if they were the package's.
            Log(L"Extraction folder <<" + folder + L">> could not be cleared, terminate!!!");
            result = kExitExtractionFolder;
        } else {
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
                result = ExtractAndRun(zip, folder);
            }
        }
    }
    Log(L"OnRunInstallUninstall - leave");
    return result;
}

int PackageRun::ExtractAndRun(TwZip& zip, const std::wstring& folder) {
    // Made here, new and private, so that nothing another user put in the
    // temporary folder is extracted into or started from.
    const DWORD error = FileOperations(environment_.log, display_, environment_.tempPath).CreatePrivateFolder(folder);
    if (error != 0) {
        Log(L"Extraction folder <<" + folder + L">> cannot be created afresh, error: " + Number(error) +
            L", terminate!!!");
        return kExitExtractionFolder;
    }
    if (!ExtractWithFeedBack(zip, folder)) return kExitExtractionFailed;
    const std::wstring exe = GetAutoRunExe(folder);
    if (!exe.empty()) return RunAutoRun(folder, exe);
    return InstallAndCleanUp(folder);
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
        const std::wstring name = EntryName(*entry);
        display_.SetStatusText(name);
        if (!entry->Extract(folderUtf8.c_str())) {
            Log(L"Not able to extract <<" + name + L">>! LastErrortext: " + FromUtf8(entry->GetLastErrorText()));
            return false;
        }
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

// The program must be a file of the package: a name leading out of the
// extraction folder would start whatever lies there.
int PackageRun::RunAutoRun(const std::wstring& folder, const std::wstring& exe) {
    Log(L"Autorun following exe: " + exe);
    if (!IsPlainRelativePath(exe) || !IsInsideFolder(folder + exe, folder)) {
        Log(L"Autorun program <<" + exe + L">> is not inside the extraction folder, terminate!!!");
        return kExitAutorunFailed;
    }
    return StartAutoRun(folder, exe) ? kExitCompleted : kExitAutorunFailed;
}

// Started from the extraction folder, which stays: the program runs from it.
// The shell may hand the start over to COM objects, which want an
// apartment; SEE_MASK_NOASYNC makes it finish that hand-over before it
// returns, as the process ends right after. It never shows a message box
// (a silent run would wait for it forever): a failure goes to the log and
// to the dialog.
bool PackageRun::StartAutoRun(const std::wstring& folder, const std::wstring& exe) {
    const std::wstring file = folder + exe;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.hwnd = nullptr;
    request.lpVerb = nullptr;
    request.lpFile = file.c_str();
    request.lpParameters = nullptr;
    request.lpDirectory = folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    const BOOL started = ShellExecuteExW(&request);
    const DWORD error = started ? 0 : GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    if (started) return true;
    Log(L"Autorun program could not be started, error: " + Number(static_cast<std::int32_t>(error)));
    display_.SetStatusText(L"Cannot start " + exe + L", error: " + Number(static_cast<std::int32_t>(error)));
    if (!HasCommandWord(environment_.commandLine, L"silent")) Sleep(kFailureShownMs);
    return false;
}

int PackageRun::InstallAndCleanUp(const std::wstring& folder) {
    PackageInstallation installation(environment_, display_, entryCount_);
    const InstallResult installed = installation.RunInstallation(folder);
    if (installed == InstallResult::kFilesFailed) {
        // What the installation worked from stays for diagnosis, as after a
        // failed extraction; the next run clears it.
        Log(L"Extraction folder kept: " + folder);
        return kExitInstallationFailed;
    }
    FileOperations(environment_.log, display_, environment_.tempPath).DeleteTempDirectory(folder);
    return installed == InstallResult::kDone ? kExitCompleted : kExitInstallationFailed;
}

void RunPackage(CODZipExeWinDlg& dialog) {
    PackageRun run(dialog.Environment(), dialog, dialog.m_nEntryCount);
    dialog.m_nRunResult = run.OnRunInstallUninstall();
}

}  // namespace od::installer
