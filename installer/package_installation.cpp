#include "installer/package_installation.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "installer/command_line.h"
#include "installer/folder_handles.h"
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

bool PackageInstallation::FindInstallFolder(const std::wstring& infPath, std::wstring& language,
                                            std::wstring& installFolder) {
    language = folders_.GetLanguageFromCommandLine();
    if (language.empty()) {
        language = ReadInstallInf(infPath, L"Language", kLanguageBufferSize);
        Log(L"Language extracted from install.inf: " + language);
    }
    if (!folders_.ReadInstallPath(language, installFolder)) {
        // The registry may know the application under another language:
        // take the first install record and its language.
        language.clear();
        if (!folders_.ReadInstallPath(language, installFolder)) {
            Log(L"No " + std::wstring(kApplicationBaseName) + L" install folder found, terminate!!!");
            environment_.console.Write("...\n");
            return false;
        }
    }
    if (!FolderExists(installFolder)) {
        // Creating the program folder with its parents would otherwise build
        // an installation where there is none.
        Log(L"Install folder <<" + installFolder + L">> does not exist, terminate!!!");
        return false;
    }
    return true;
}

InstallResult PackageInstallation::RunInstallation(const std::wstring& extractionFolder) {
    const bool install = !HasCommandWord(environment_.commandLine, L"uninstall");
    Log(L"RunInstallation...");
    const std::wstring infPath = extractionFolder + L"install.inf";
    std::wstring language;
    std::wstring installFolder;
    if (!FindInstallFolder(infPath, language, installFolder)) return InstallResult::kNotInstalled;

    const std::wstring pathName = ReadInstallInf(infPath, L"PathName", kPathNameBufferSize);
    if (pathName.empty()) {
        Log(L"Missing User program name in ini file, terminate!!!");
        return InstallResult::kNotInstalled;
    }
    const LanguageNames& names = NamesForLanguage(language);
    const std::wstring resolved = folders_.ResolvePathName(pathName, language);
    const std::wstring userProgramPath = installFolder + names.programFolder + L"\\" + resolved;
    Log(L"User Program name, path name: " + userProgramPath);
    const std::wstring fileName = GetFileNamePart(userProgramPath);
    const std::wstring programFolder = ProgramFolderOf(userProgramPath, fileName);
    Log(L"User Program file name: " + fileName);
    Log(L"User Program path name: " + programFolder);
    if (fileName.empty()) {
        // A path name ending in "\" names no program: every file name below
        // would be an extension alone and the program folder empty text.
        Log(L"Missing User program file name in ini file, terminate!!!");
        return InstallResult::kNotInstalled;
    }
    if (!IsPlainRelativePath(resolved) || !IsInsideFolder(userProgramPath, installFolder)) {
        // A package may only place its program below the install folder:
        // "..", a rooted path or a drive would let it replace and delete
        // files anywhere the installer may write.
        Log(L"User program path <<" + resolved + L">> does not lead into the install folder <<" + installFolder +
            L">>, terminate!!!");
        return InstallResult::kNotInstalled;
    }

    const std::wstring resourcesFolder = installFolder + names.resourcesFolder;
    Log(L"Create program resources directory (if not exists): " + resourcesFolder);
    CreateDirectoryW(LongPath(resourcesFolder).c_str(), nullptr);
    const std::wstring resourcesPath = resourcesFolder + L"\\" + ReplaceAll(fileName, L".psn", L".div");

    RemoveUserProgram(GetDeleteVerb(language), userProgramPath);
    if (install) InstallUserProgram(GetCopyVerb(language), extractionFolder, userProgramPath, resourcesPath);
    environment_.console.Write("...\n");
    if (failedFiles_ > 0) {
        Log(L"Installation failed: " + Number(failedFiles_) + L" files could not be copied or deleted!");
        return InstallResult::kFilesFailed;
    }
    return InstallResult::kDone;
}

void PackageInstallation::StartPhase(const std::wstring& verb) {
    display_.SetHeadingText(verb + L" - " + environment_.applicationName + L"...");
    display_.SetProgressRange(entryCount_);
}

void PackageInstallation::DeleteShown(const std::wstring& path) {
    display_.SetStatusText(path);
    Log(L"Delete file: " + path);
    if (files_.DeleteFileLogged(path) != 0) ++failedFiles_;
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
    if (PathExists(previewFolder)) {
        Log(L"PagePreview directory exists, clean up...");
        const std::wstring pattern =
            previewFolder + L"\\" + ReplaceAll(GetFileNamePart(path), L".pud", L"\u00a4*");
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(LongPath(pattern).c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            // Only the first preview is removed per run.
            FindClose(find);
            const std::wstring name = entry.cFileName;
            Log(L"Delete PagePreview file: " + name);
            display_.StepProgress();
            display_.SetStatusText(name);
            if (files_.DeleteFileLogged(previewFolder + L"\\" + name) != 0) ++failedFiles_;
        }
        files_.DeleteFolderIfEmpty(previewFolder + L"\\");
    }
    files_.DeleteFolderIfEmpty(GetFolderPart(path));
}

// A file the package does not carry is no failure unless it is required
// (the program itself); any other failed copy is.
void PackageInstallation::CopyShown(const std::wstring& source, const std::wstring& target, bool optional) {
    display_.StepProgress();
    display_.SetStatusText(target);
    const DWORD error = files_.CopyFileLogged(source, target);
    if (error != 0 && !(optional && IsNotFound(error) && !PathExists(source))) ++failedFiles_;
}

void PackageInstallation::InstallUserProgram(const std::wstring& verb, const std::wstring& extractionFolder,
                                             const std::wstring& path, const std::wstring& resourcesPath) {
    StartPhase(verb);
    const std::wstring fileName = GetFileNamePart(path);
    const std::wstring programFolder = ProgramFolderOf(path, fileName);
    const std::wstring baseName = RemoveAll(fileName, L".psn");
    Log(L"Create directory (if not exists): " + programFolder);
    // With every missing folder above it: the copies below would all fail.
    if (const DWORD error = files_.CreateFolderTree(programFolder); error != 0) {
        Log(L"Not able to create directory " + programFolder + L"! Error: " + Number(error));
    }

    const std::wstring from = AddTrailingBackslash(extractionFolder);
    const std::wstring to = AddTrailingBackslash(programFolder);
    CopyShown(from + baseName + L".psn", to + baseName + L".psn", false);
    CopyShown(from + baseName + L".psnl", to + baseName + L".psnl");
    CopyUserProgramXml(extractionFolder, programFolder, baseName);
    CopyUserData(extractionFolder, programFolder, baseName);

    const std::wstring previewSource = from + L"PagePreview";
    if (PathExists(previewSource)) {
        const std::wstring previewTarget = to + L"PagePreview";
        CreateDirectoryW(LongPath(previewTarget).c_str(), nullptr);
        Log(L"Copy PagePreview <<" + previewSource + L">> to <<" + previewTarget + L">>\n");
        display_.SetStatusText(previewTarget);
        failedFiles_ += files_.CopyFolder(previewTarget, previewSource);
    }

    const std::wstring resourcesSource = from + baseName + L".div";
    Log(L"Create directory (if not exists): " + resourcesPath);
    Log(L"Copy directory <<" + resourcesSource + L">> to <<" + resourcesPath + L">>\n");
    CreateDirectoryW(LongPath(resourcesPath).c_str(), nullptr);
    failedFiles_ += files_.CopyFolder(resourcesPath, resourcesSource);
}

void PackageInstallation::CopyUserProgramXml(const std::wstring& extractionFolder,
                                             const std::wstring& programFolder, const std::wstring& baseName) {
    const std::wstring target = AddTrailingBackslash(programFolder) + baseName + L".psxml";
    if (PathExists(target) && !ForceUserData()) {
        Log(L"Not overwriting existing userprogram xml data as there is no forceuserdata flag set!");
        return;
    }
    CopyShown(AddTrailingBackslash(extractionFolder) + baseName + L".psxml", target);
    Log(L"Userprogram xml data files copied!");
}

void PackageInstallation::CopyUserData(const std::wstring& extractionFolder, const std::wstring& programFolder,
                                       const std::wstring& baseName) {
    const std::wstring to = AddTrailingBackslash(programFolder) + baseName;
    if (PathExists(to + L".pud") && !ForceUserData()) {
        Log(L"Not overwriting existing user data as there is no forceuserdata flag set!");
        return;
    }
    const std::wstring from = AddTrailingBackslash(extractionFolder) + baseName;
    CopyShown(from + L".pud", to + L".pud");
    CopyShown(from + L".pudl", to + L".pudl");
    Log(L"User data files copied!");
}

}  // namespace od::installer
