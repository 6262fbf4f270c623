// The package run: what the progress dialog does with its start message,
// from opening the package to cleaning up. The dialog closes when it
// returns; the run's outcome becomes the process's exit code.
#pragma once

#include <cstdint>
#include <string>

#include "installer/installer_environment.h"
#include "installer/progress_display.h"

class CODZipExeWinDlg;
class TwZip;

namespace od::installer {

// Exit codes of the installer process.
enum RunExitCode : int {
    kExitCompleted = 0,           // autorun program started, or installation (or uninstall) done
    kExitOpenFailed = 1,          // the package could not be opened
    kExitExtractionFailed = 2,    // an entry could not be extracted; nothing started or installed
    kExitInstallationFailed = 3,  // nothing installed (no install folder, no or a bad program path), or
                                  // a file could not be copied or deleted (extraction folder kept)
    kExitAutorunFailed = 4,       // the autorun program could not be started, or is not in the package
    kExitNoTempPath = 5,          // the system gave no temporary path; nothing done
    kExitNotRun = 6,              // the dialog could not be shown, so nothing ran
    kExitExtractionFolder = 7,    // the extraction folder could not be cleared or made afresh; nothing done
};

// The extraction folder's name under the temporary path: the application
// name without the trailing dots and spaces the system would drop, or a
// fixed name when nothing else is left (an installer named "..exe").
std::wstring ExtractionFolderName(const std::wstring& applicationName);

// The resource the installer's package is stored under.
inline constexpr char kEmbeddedPackageResource[] = "OD_embedded_ZIP";

class PackageRun {
public:
    // `entryCount` is the dialog's entry count, read by later phases.
    PackageRun(const InstallerEnvironment& environment, ProgressDisplay& display, std::int32_t& entryCount);

    // The whole run; returns its exit code.
    int OnRunInstallUninstall();

    // Extracts every entry into the folder, counting them on the display;
    // stops at the first entry that fails.
    bool ExtractWithFeedBack(TwZip& zip, const std::wstring& folder);

    // install.inf's "Autorun" program (relative to the folder), or empty.
    std::wstring GetAutoRunExe(const std::wstring& folder);

private:
    bool OpenPackage(TwZip& zip);
    int ExtractAndRun(TwZip& zip, const std::wstring& folder);
    int RunAutoRun(const std::wstring& folder, const std::wstring& exe);
    bool StartAutoRun(const std::wstring& folder, const std::wstring& exe);
    int InstallAndCleanUp(const std::wstring& folder);
    void Log(const std::wstring& message) const { environment_.log.WriteLog(message); }

    const InstallerEnvironment& environment_;
    ProgressDisplay& display_;
    std::int32_t& entryCount_;
};

// The dialog's start message: runs the package and records the exit code
// in the dialog.
void RunPackage(CODZipExeWinDlg& dialog);

}  // namespace od::installer
