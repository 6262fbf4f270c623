#include "installer/package_installation.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "installer/command_line.h"
#include "installer/wide_string.h"

namespace od::installer {

namespace {

// Where install.inf keeps the user program's description.
constexpr wchar_t kUserProgramSection[] = L"UserProgram";

constexpr DWORD kLanguageBufferSize = 10;
constexpr DWORD kPathNameBufferSize = MAX_PATH;

// The program folder is the path up to the first occurrence of the file
// name in it.
std::wstring ProgramFolderOf(const std::wstring& path, const std::wstring& fileName) {
    return path.substr(0, path.find(fileName));
}

}  // namespace

PackageInstallation::PackageInstallation(const InstallerEnvironment& environment, ProgressDisplay& display,
                                         std::int32_t entryCount)
    : environment_(environment),
      display_(display),
      entryCount_(entryCount),
      files_(environment.log, display, environment.tempPath),
      folders_(environment) {}

bool PackageInstallation::ForceUserData() const {
    return HasCommandWord(environment_.commandLine, L"forceuserdata");
}

void PackageInstallation::Log(const std::wstring& message) const { environment_.log.WriteLog(message); }

std::wstring PackageInstallation::ReadInstallInf(const std::wstring& infPath, const wchar_t* key,
                                                 DWORD bufferSize) const {
    std::vector<wchar_t> buffer(bufferSize, 0);
    const DWORD length =
        GetPrivateProfileStringW(kUserProgramSection, key, L"", buffer.data(), bufferSize, infPath.c_str());
    return std::wstring(buffer.data(), std::min<DWORD>(length, bufferSize - 1));
}

bool PackageInstallation::RunInstallation(const std::wstring& extractionFolder) {
    const bool install = !HasCommandWord(environment_.commandLine, L"uninstall");
    Log(L"RunInstallation...");
    const std::wstring infPath = extractionFolder + L"install.inf";

    std::wstring language = folders_.GetLanguageFromCommandLine();
    if (language.empty()) {
        language = ReadInstallInf(infPath, L"Language", kLanguageBufferSize);
        Log(L"Language extracted from install.inf: " + language);
    }
    std::wstring installFolder;
    if (!folders_.ReadInstallPath(language, installFolder)) {
        // The registry may know the application under another language:
        // take the first install record and its language.
        language.clear();
        if (!folders_.ReadInstallPath(language, installFolder)) {
            environment_.console.Write("...\n");
            return false;
        }
    }

    const std::wstring pathName = ReadInstallInf(infPath, L"PathName", kPathNameBufferSize);
    if (pathName.empty()) {
        Log(L"Missing User program name in ini file, terminate!!!");
        return false;
    }
    const LanguageNames& names = NamesForLanguage(language);
    const std::wstring userProgramPath =
        installFolder + names.programFolder + L"\\" + folders_.ResolvePathName(pathName, language);
    Log(L"User Program name, path name: " + userProgramPath);
    const std::wstring fileName = GetFileNamePart(userProgramPath);
    const std::wstring programFolder = ProgramFolderOf(userProgramPath, fileName);
    Log(L"User Program file name: " + fileName);
    Log(L"User Program path name: " + programFolder);
    if (fileName.empty()) {
        // A path name ending in "\" names no program: every file name below
        // would be an extension alone and the program folder empty text.
        Log(L"Missing User program file name in ini file, terminate!!!");
        return false;
    }

    const std::wstring resourcesFolder = installFolder + names.resourcesFolder;
    Log(L"Create program resources directory (if not exists): " + resourcesFolder);
    CreateDirectoryW(resourcesFolder.c_str(), nullptr);
    const std::wstring resourcesPath = resourcesFolder + L"\\" + ReplaceAll(fileName, L".psn", L".div");

    RemoveUserProgram(GetDeleteVerb(language), userProgramPath);
    if (install) InstallUserProgram(GetCopyVerb(language), extractionFolder, userProgramPath, resourcesPath);
    environment_.console.Write("...\n");
    return true;
}

void PackageInstallation::StartPhase(const std::wstring& verb) {
    display_.SetHeadingText(verb + L" - " + environment_.applicationName + L"...");
    display_.SetProgressRange(entryCount_);
}

void PackageInstallation::DeleteShown(const std::wstring& path) {
    display_.SetStatusText(path);
    Log(L"Delete file: " + path);
    DeleteFileW(path.c_str());
}

void PackageInstallation::RemoveUserProgram(const std::wstring& verb, std::wstring path) {
    StartPhase(verb);
    display_.SetProgressStep();

    // The path walks through the family's extensions; every occurrence in
    // the whole path is replaced at each step. User data goes only when
    // forced, but the bar advances for ".psxml" either way.
    DeleteShown(path);
    display_.StepProgress();

    path = ReplaceAll(path, L".psn", L".psnl");
    DeleteShown(path);
    display_.StepProgress();

    path = ReplaceAll(path, L".psnl", L".psxml");
    if (ForceUserData()) DeleteShown(path);
    display_.StepProgress();

    path = ReplaceAll(path, L".psxml", L".pud");
    if (ForceUserData()) {
        DeleteShown(path);
        display_.StepProgress();
        DeleteShown(ReplaceAll(path, L".pud", L".pudl"));
    }

    const std::wstring previewFolder = GetFolderPart(path) + L"PagePreview";
    if (PathFileExistsW(previewFolder.c_str())) {
        Log(L"PagePreview directory exists, clean up...");
        const std::wstring pattern =
            previewFolder + L"\\" + ReplaceAll(GetFileNamePart(path), L".pud", L"\u00a4*");
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            // Only the first preview is removed per run.
            FindClose(find);
            const std::wstring name = entry.cFileName;
            Log(L"Delete PagePreview file: " + name);
            display_.StepProgress();
            display_.SetStatusText(name);
            DeleteFileW((previewFolder + L"\\" + name).c_str());
        }
        files_.DeleteFolderIfEmpty(previewFolder + L"\\");
    }
    files_.DeleteFolderIfEmpty(GetFolderPart(path));
}

void PackageInstallation::CopyShown(const std::wstring& source, const std::wstring& target) {
    display_.StepProgress();
    display_.SetStatusText(target);
    files_.CopyFileLogged(source, target);
}

void PackageInstallation::InstallUserProgram(const std::wstring& verb, const std::wstring& extractionFolder,
                                             const std::wstring& path, const std::wstring& resourcesPath) {
    StartPhase(verb);
    const std::wstring fileName = GetFileNamePart(path);
    const std::wstring programFolder = ProgramFolderOf(path, fileName);
    const std::wstring baseName = RemoveAll(fileName, L".psn");
    Log(L"Create directory (if not exists): " + programFolder);
    CreateDirectoryW(programFolder.c_str(), nullptr);

    const std::wstring from = AddTrailingBackslash(extractionFolder);
    const std::wstring to = AddTrailingBackslash(programFolder);
    for (const wchar_t* extension : {L".psn", L".psnl"}) {
        CopyShown(from + baseName + extension, to + baseName + extension);
    }
    CopyUserProgramXml(extractionFolder, programFolder, baseName);
    CopyUserData(extractionFolder, programFolder, baseName);

    const std::wstring previewSource = from + L"PagePreview";
    if (PathFileExistsW(previewSource.c_str())) {
        const std::wstring previewTarget = to + L"PagePreview";
        CreateDirectoryW(previewTarget.c_str(), nullptr);
        Log(L"Copy PagePreview <<" + previewSource + L">> to <<" + previewTarget + L">>\n");
        display_.SetStatusText(previewTarget);
        files_.CopyFolder(previewTarget, previewSource);
    }

    const std::wstring resourcesSource = from + baseName + L".div";
    Log(L"Create directory (if not exists): " + resourcesPath);
    Log(L"Copy directory <<" + resourcesSource + L">> to <<" + resourcesPath + L">>\n");
    CreateDirectoryW(resourcesPath.c_str(), nullptr);
    files_.CopyFolder(resourcesPath, resourcesSource);
}

void PackageInstallation::CopyUserProgramXml(const std::wstring& extractionFolder,
                                             const std::wstring& programFolder, const std::wstring& baseName) {
    const std::wstring target = AddTrailingBackslash(programFolder) + baseName + L".psxml";
    if (PathFileExistsW(target.c_str()) && !ForceUserData()) {
        Log(L"Not overwriting existing userprogram xml data as there is no forceuserdata flag set!");
        return;
    }
    CopyShown(AddTrailingBackslash(extractionFolder) + baseName + L".psxml", target);
    Log(L"Userprogram xml data files copied!");
}

void PackageInstallation::CopyUserData(const std::wstring& extractionFolder, const std::wstring& programFolder,
                                       const std::wstring& baseName) {
    const std::wstring to = AddTrailingBackslash(programFolder) + baseName;
    if (PathFileExistsW((to + L".pud").c_str()) && !ForceUserData()) {
        Log(L"Not overwriting existing user data as there is no forceuserdata flag set!");
        return;
    }
    const std::wstring from = AddTrailingBackslash(extractionFolder) + baseName;
    CopyShown(from + L".pud", to + L".pud");
    CopyShown(from + L".pudl", to + L".pudl");
    Log(L"User data files copied!");
}

}  // namespace od::installer
