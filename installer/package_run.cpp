#include "installer/package_run.h"

#include "installer/odzipexewin_dlg.h"

namespace od::installer {

void RunPackage(CODZipExeWinDlg& dialog) {
    InstallerEnvironment& environment = dialog.Environment();
    environment.log.WriteLog(L"OnRunInstallUninstall - enter");
    if (!environment.commandLine.empty()) environment.log.WriteLog(L"Commandline: " + environment.commandLine);

    // Not yet here: opening the package (embedded or stand-alone), its
    // extraction under the temporary path, the autorun program, and the
    // installation step (PackageInstallation::RunInstallation) followed by
    // FileOperations::DeleteTempDirectory on the extraction folder.

    environment.log.WriteLog(L"OnRunInstallUninstall - leave");
}

}  // namespace od::installer
