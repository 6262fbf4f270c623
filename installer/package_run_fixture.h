// The package run end to end, shared by its tests: installers made from the
// built installer program with packages built here, run as processes of
// their own with a temporary folder of the test's own (its name outside the
// ANSI code page), install records in the registry, and the log file read
// back line by line.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "installer/test_helpers.h"

namespace od::installer::test {

// A path handed to the tests in the environment ("/" read as "\").
std::wstring EnvironmentPath(const wchar_t* name);

struct PackageFile {
    std::string name;  // UTF-8, "/" between folders
    std::string data;
    bool corrupt = false;            // stored with a CRC-32 that does not match
    std::uint32_t externalAttr = 0;  // 1: read-only
};

// A stored archive, every name flagged UTF-8.
std::string MakePackage(const std::vector<PackageFile>& files);

std::string InstallInf(const std::string& language, const std::string& more = "",
                       const std::string& pathName = "%USERPROGRAMS%\\Apps\\Zarure Dozoviv.psn");

// install.inf and the five files of the user program "Zarure Dozoviv".
std::vector<PackageFile> SampleFiles(const std::string& language = "EN", const std::string& version = "1");

// What one run left behind.
struct RunResult {
    int exitCode = -1;
    bool ended = false;
    std::vector<std::wstring> log;  // messages without time stamps
};

// Stands for the lines of the installation and folder steps.
extern const std::wstring kOther;

// Compares the run's log with the expected lines: literal lines must follow
// each other exactly; kOther takes any lines up to the next expected one.
void ExpectLog(const std::vector<std::wstring>& actual, const std::vector<std::wstring>& expected);
bool HasLine(const std::vector<std::wstring>& log, const std::wstring& line);

class PackageRunTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An install record: the value name "Orvanta Designer" plus an optional
    // language, holding the test's install folder.
    void AddInstallRecord(const std::wstring& language = L"");

    // The installer program with `package` embedded (none when empty).
    std::wstring MakeInstaller(const std::wstring& appName, const std::string& package);

    std::wstring ExtractionFolder(const std::wstring& appName) const { return temp_ + appName + L"\\"; }
    std::wstring ProgramFolder(const std::wstring& programs = L"Programs") const {
        return install_ + programs + L"\\Apps\\";
    }

    // Runs the program with the command line and the test's temporary
    // folder; returns its exit code and the lines it logged. A run that does
    // not end within `timeoutMs` is ended and reported.
    RunResult Run(const std::wstring& exe, const std::wstring& commandLine, DWORD timeoutMs = 60000);

    // The lines of a run that got as far as the extraction.
    std::vector<std::wstring> OpenedRunLines(const std::wstring& appName, const std::wstring& commandLine) const;
    std::vector<std::wstring> InstallRunLines(const std::wstring& appName, const std::wstring& commandLine) const;

    ScratchFolder scratch_{L"package-run"};
    std::wstring stub_;
    std::wstring temp_;
    std::wstring install_;
    bool madeLogFolder_ = false;
    std::vector<std::wstring> recordNames_;
};

}  // namespace od::installer::test
