// The installation step of a package run: given the extraction folder, it
// removes an earlier installation of the package's user program from the
// authoring application's folders and, unless uninstalling, copies the new
// files into place. User data files are kept unless "forceuserdata" is on
// the command line.
#pragma once

#include <cstdint>
#include <string>

#include "installer/file_operations.h"
#include "installer/installer_environment.h"
#include "installer/progress_display.h"
#include "installer/target_folders.h"

namespace od::installer {

enum class InstallResult {
    kDone,          // removed and (unless uninstalling) copied, every file
    kNotInstalled,  // stopped before touching a file (no install folder, no or a bad program path)
    kFilesFailed,   // some file could not be copied or deleted (each logged)
};

class PackageInstallation {
public:
    // `entryCount` is the package's entry count; its low 16 bits are the
    // progress range of the removal and copy phases.
    PackageInstallation(const InstallerEnvironment& environment, ProgressDisplay& display,
                        std::int32_t entryCount);

    // The extraction folder ends with "\". The program path must lead into
    // the install folder.
    InstallResult RunInstallation(const std::wstring& extractionFolder);

    // Deletes the files of an installed user program (path of its ".psn").
    void RemoveUserProgram(const std::wstring& verb, std::wstring path);

    void InstallUserProgram(const std::wstring& verb, const std::wstring& extractionFolder,
                            const std::wstring& path, const std::wstring& resourcesPath);

    // The protected copies: only where the target is missing, or with
    // "forceuserdata".
    void CopyUserProgramXml(const std::wstring& extractionFolder, const std::wstring& programFolder,
                            const std::wstring& baseName);
    void CopyUserData(const std::wstring& extractionFolder, const std::wstring& programFolder,
                      const std::wstring& baseName);

    // Files that could not be copied or deleted so far.
    int FailedFiles() const { return failedFiles_; }

private:
    bool ForceUserData() const;
    void Log(const std::wstring& message) const;
    void StartPhase(const std::wstring& verb);
    void DeleteShown(const std::wstring& path);
    void CopyShown(const std::wstring& source, const std::wstring& target, bool optional = true);
    std::wstring ReadInstallInf(const std::wstring& infPath, const wchar_t* key, DWORD bufferSize) const;
    bool FindInstallFolder(const std::wstring& infPath, std::wstring& language, std::wstring& installFolder);

    const InstallerEnvironment& environment_;
    ProgressDisplay& display_;
    std::int32_t entryCount_;
    FileOperations files_;
    TargetFolderResolver folders_;
    int failedFiles_ = 0;
};

}  // namespace od::installer
