// The package run: what the progress dialog does with its start message,
// from opening the package to cleaning up. The dialog closes when it
// returns.
#pragma once

class CODZipExeWinDlg;

namespace od::installer {

void RunPackage(CODZipExeWinDlg& dialog);

}  // namespace od::installer
