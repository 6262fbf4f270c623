// Test helpers of the installer tests: scratch folders under the temporary
// path, files, registry test keys, folder links, and recorders standing in
// for the log, the console and the progress display.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "installer/installer_environment.h"
#include "installer/installer_log.h"
#include "installer/progress_display.h"

namespace od::installer::test {

// A fresh folder under the temporary path, removed again (links as links)
// by the destructor. path() ends with "\".
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& relative) const { return path_ + relative; }

private:
    std::wstring path_;
};

// Removes a folder tree without following links; true when it is gone.
bool RemoveTree(const std::wstring& folder);

// Writes the bytes, creating the missing folders on the way.
bool WriteFile(const std::wstring& path, const std::string& bytes);
std::string ReadFile(const std::wstring& path);
bool Exists(const std::wstring& path);
bool MakeFolders(const std::wstring& folder);

// Every file and folder below a folder with its content ("<folder>" for a
// folder, "<link>" for a link), for showing that nothing changed there.
std::map<std::wstring, std::string> TreeSnapshot(const std::wstring& folder);

// A link at `link` to the folder `target`: a junction where the system
// supports them, under Wine a host symbolic link (which Wine reports as a
// reparse point). False when neither can be made.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);
// The access list of a file or folder in the system's text form
// ("D:P(A;OICI;FA;;;SY)...").
std::wstring AccessList(const std::wstring& path);

// A symbolic link at `link` to the file `target`, the host's under Wine.
bool MakeFileLink(const std::wstring& link, const std::wstring& target);
// Removes such a link (Wine needs the host's help for its links).
bool RemoveFolderLink(const std::wstring& link);

// A key under HKEY_CURRENT_USER\Software\OdInstallerTests, deleted with its
// values by the destructor. Created unless `create` is false.
class TestRegistryKey {
public:
    explicit TestRegistryKey(const std::wstring& tag, bool create = true);
    ~TestRegistryKey();
    TestRegistryKey(const TestRegistryKey&) = delete;
    TestRegistryKey& operator=(const TestRegistryKey&) = delete;

    void SetString(const std::wstring& name, const std::wstring& value, DWORD type = REG_SZ);
    void SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD size);
    RegistryLocation location() const { return {HKEY_CURRENT_USER, subKey_, 0}; }

private:
    std::wstring subKey_;
};

class RecordingLog final : public InstallerLog {
public:
    void WriteLog(const std::wstring& message) override { lines.push_back(message); }
    bool Has(const std::wstring& line) const;
    std::vector<std::wstring> lines;
};

class RecordingConsole final : public Console {
public:
    void Write(const std::string& text) override { output += text; }
    std::string output;
};

class RecordingDisplay final : public ProgressDisplay {
public:
    void SetHeadingText(const std::wstring& text) override;
    void SetStatusText(const std::wstring& text) override;
    void SetProgressRange(std::int32_t count) override;
    void SetProgressStep() override;
    void StepProgress() override { ++steps; }

    std::vector<std::wstring> headings;
    std::vector<std::wstring> statuses;
    std::vector<std::int32_t> ranges;
    int stepSettings = 0;
    int steps = 0;
};

// An environment over recorders; the install records are the given keys.
struct TestEnvironment {
    explicit TestEnvironment(std::wstring commandLine = L"", std::vector<RegistryLocation> records = {},
                             std::wstring applicationName = L"Zarure Dozoviv");
    RecordingLog log;
    RecordingConsole console;
    InstallerEnvironment environment;
};

}  // namespace od::installer::test
