// The package run end to end: installers made with the installer maker from
// the built installer program and packages built here, run as processes of
// their own with a temporary folder of the test's own (its name outside the
// ANSI code page), install records in the registry, and the log file read
// back and compared line by line.
#include "installer/package_run.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/log_base.h"
#include "installer/test_helpers.h"
#include "installer/wide_string.h"
#include "pe/exe_resource_writer.h"
#include "zip/test_zip_builder.h"

namespace od::installer {
namespace {

using test::Exists;
using test::ReadFile;

std::wstring EnvironmentPath(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(name, path, MAX_PATH)) return std::wstring();
    std::wstring value = path;
    for (wchar_t& ch : value) {
        if (ch == L'/') ch = L'\\';
    }
    return value;
}

std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct PackageFile {
    std::string name;  // UTF-8, "/" between folders
    std::string data;
    bool corrupt = false;  // stored with a CRC-32 that does not match
};

// A stored archive, every name flagged UTF-8.
std::string MakePackage(const std::vector<PackageFile>& files) {
    od::test::TestZipBuilder builder;
    for (const PackageFile& file : files) {
        od::test::TestEntry entry;
        entry.name = file.name;
        entry.data = file.data;
        entry.flags = 0x800;
        entry.crc = Crc32(file.data) ^ (file.corrupt ? 1u : 0u);
        builder.add(entry);
    }
    const od::test::Bytes bytes = builder.build();
    return std::string(bytes.begin(), bytes.end());
}

std::string InstallInf(const std::string& language, const std::string& more = "") {
    return "[UserProgram]\r\nLanguage=" + language +
           "\r\nVersion=1.2.0\r\nPathName=%USERPROGRAMS%\\Apps\\Zarure Dozoviv.psn\r\n\r\n"
           "[Media]\r\nDisks=1\r\nFiles=6\r\n" + more;
}

std::vector<PackageFile> SampleFiles(const std::string& language = "EN", const std::string& version = "1") {
    return {{"install.inf", InstallInf(language)},
            {"Zarure Dozoviv.psn", "program " + version},
            {"Zarure Dozoviv.psnl", "layout " + version},
            {"Zarure Dozoviv.psxml", "xml " + version},
            {"Zarure Dozoviv.pud", "user data " + version},
            {"Zarure Dozoviv.pudl", ""}};
}

// What one run left behind.
struct RunResult {
    int exitCode = -1;
    std::vector<std::wstring> log;  // messages without time stamps
};

bool IsTimeStamp(const std::string& line) {
    // "[dd.mm.yyyy hh::mm::ss,mmm] - "
    const std::size_t end = line.find("] - ");
    return !line.empty() && line[0] == '[' && end != std::string::npos && end >= 24 && end <= 30 &&
           line.compare(3, 1, ".") == 0 && line.find("::") != std::string::npos;
}

// Log lines as messages; a line without a time stamp continues the one
// before (error texts span lines). Bytes above 0x7F are read as UTF-8.
std::vector<std::wstring> LogMessages(const std::string& text) {
    std::vector<std::wstring> messages;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        if (IsTimeStamp(line)) {
            messages.push_back(FromUtf8(line.substr(line.find("] - ") + 4)));
        } else if (!messages.empty()) {
            messages.back() += L"\n" + FromUtf8(line);
        }
    }
    return messages;
}

// Stands for the lines of the installation and folder steps.
const std::wstring kOther = L"<other steps>";

// Compares the run's log with the expected Part-by-Part lines: literal
// lines must follow each other exactly; kOther takes any lines up to the
// next expected one.
void ExpectLog(const std::vector<std::wstring>& actual, const std::vector<std::wstring>& expected) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == kOther) {
            const std::wstring* next = i + 1 < expected.size() ? &expected[i + 1] : nullptr;
            while (at < actual.size() && (!next || actual[at] != *next)) ++at;
            continue;
        }
        ASSERT_LT(at, actual.size()) << "missing: " << ToUtf8(expected[i]);
        EXPECT_EQ(ToUtf8(actual[at]), ToUtf8(expected[i])) << "log line " << at;
        ++at;
    }
    EXPECT_EQ(at, actual.size()) << "more lines than expected";
}

bool HasLine(const std::vector<std::wstring>& log, const std::wstring& line) {
    for (const std::wstring& l : log) {
        if (l == line) return true;
    }
    return false;
}

class PackageRunTest : public testing::Test {
protected:
    void SetUp() override {
        stub_ = EnvironmentPath(L"OD_INSTALLER_EXE");
        if (stub_.empty()) GTEST_SKIP() << "OD_INSTALLER_EXE is not set";
        temp_ = scratch_ / L"temp \u0416\u4E2D\\";
        install_ = scratch_ / L"Orvanta Designer\\";
        ASSERT_TRUE(test::MakeFolders(temp_));
        ASSERT_TRUE(test::MakeFolders(install_ + L"Programs\\"));
        madeLogFolder_ = CreateDirectoryW(L"c:\\logs", nullptr) != 0;
    }

    void TearDown() override {
        for (const std::wstring& name : recordNames_) {
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, name.c_str());
        }
        if (madeLogFolder_) {
            DeleteFileW(kLogFilePath);
            RemoveDirectoryW(L"c:\\logs");
        }
    }

    // An install record: the value name "Orvanta Designer" plus an optional
    // language, holding the test's install folder.
    void AddInstallRecord(const std::wstring& language = L"") {
        const std::wstring name = language.empty() ? L"Orvanta Designer" : L"Orvanta Designer " + language;
        const DWORD bytes = static_cast<DWORD>((install_.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, name.c_str(), REG_SZ, install_.c_str(), bytes),
                  ERROR_SUCCESS);
        recordNames_.push_back(name);
    }

    // The installer program with `package` embedded (none when empty).
    std::wstring MakeInstaller(const std::wstring& appName, const std::string& package) {
        const std::wstring exe = scratch_ / (appName + L".exe");
        const std::string stub = ReadFile(stub_);
        if (package.empty()) {
            EXPECT_TRUE(test::WriteFile(exe, stub));
            return exe;
        }
        std::vector<std::uint8_t> out;
        LogNull log;
        EXPECT_TRUE(writeInstallerImage({stub.begin(), stub.end()}, {package.begin(), package.end()}, out, log));
        EXPECT_TRUE(test::WriteFile(exe, std::string(out.begin(), out.end())));
        return exe;
    }

    std::wstring ExtractionFolder(const std::wstring& appName) const { return temp_ + appName + L"\\"; }
    std::wstring ProgramFolder(const std::wstring& programs = L"Programs") const {
        return install_ + programs + L"\\Apps\\";
    }

    // Runs the installer with the command line and the test's temporary
    // folder; returns its exit code and the lines it logged.
    RunResult Run(const std::wstring& exe, const std::wstring& commandLine) {
        const std::size_t before = ReadFile(kLogFilePath).size();
        std::wstring environment;
        for (const wchar_t* name : {L"TEMP", L"TMP"}) environment += std::wstring(name) + L"=" + temp_ + L'\0';
        LPWCH inherited = GetEnvironmentStringsW();
        for (const wchar_t* var = inherited; *var; var += wcslen(var) + 1) {
            const std::wstring upper = ToUpperAscii(var);
            if (upper.rfind(L"TEMP=", 0) != 0 && upper.rfind(L"TMP=", 0) != 0) environment += std::wstring(var) + L'\0';
        }
        FreeEnvironmentStringsW(inherited);
        environment += L'\0';

        std::wstring fullCommandLine = L"\"" + exe + L"\"" + (commandLine.empty() ? L"" : L" " + commandLine);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        RunResult result;
        if (!CreateProcessW(exe.c_str(), fullCommandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), scratch_.path().c_str(), &startup, &process)) {
            ADD_FAILURE() << "cannot start the installer, error " << GetLastError();
            return result;
        }
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            ADD_FAILURE() << "the installer did not end";
        }
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        result.exitCode = static_cast<int>(exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        result.log = LogMessages(ReadFile(kLogFilePath).substr(before));
        return result;
    }

    // The Part-by-Part lines of a run that got as far as the extraction.
    std::vector<std::wstring> OpenedRunLines(const std::wstring& appName, const std::wstring& commandLine) const {
        std::vector<std::wstring> lines{L"OnRunInstallUninstall - enter"};
        if (!commandLine.empty()) lines.push_back(L"Commandline: " + commandLine);
        lines.insert(lines.end(), {L"DeleteTempDirectory - enter", kOther, L"DeleteTempDirectory - leave",
                                   L"Extract to: " + ExtractionFolder(appName),
                                   L"Check if we have a *.odzip, commandline: " + commandLine, L"zip opened...",
                                   L"ExtractWithFeedBack - enter"});
        return lines;
    }

    std::vector<std::wstring> InstallRunLines(const std::wstring& appName, const std::wstring& commandLine) const {
        std::vector<std::wstring> lines = OpenedRunLines(appName, commandLine);
        lines.insert(lines.end(), {L"ExtractWithFeedBack - leave", L"GetAutoRunExe - enter", L"",
                                   L"GetAutoRunExe - leave", L"RunInstallation...", kOther,
                                   L"DeleteTempDirectory - enter", L"Delete " + ExtractionFolder(appName) + L"...",
                                   kOther, L"DeleteTempDirectory - leave", L"OnRunInstallUninstall - leave"});
        return lines;
    }

    test::ScratchFolder scratch_{L"package-run"};
    std::wstring stub_;
    std::wstring temp_;
    std::wstring install_;
    bool madeLogFolder_ = false;
    std::vector<std::wstring> recordNames_;
};

TEST_F(PackageRunTest, InstallsTheEmbeddedPackage) {
    AddInstallRecord();
    const std::wstring exe = MakeInstaller(L"Zarure Dozoviv", MakePackage(SampleFiles()));
    const RunResult run = Run(exe, L"");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv", L""));
    EXPECT_TRUE(HasLine(run.log, L"Language extracted from install.inf: EN"));
    const std::wstring program = ProgramFolder();
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psn"), "program 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psnl"), "layout 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psxml"), "xml 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 1");
    EXPECT_TRUE(Exists(program + L"Zarure Dozoviv.pudl"));
    EXPECT_TRUE(Exists(install_ + L"Program resources\\Zarure Dozoviv.div"));
    EXPECT_FALSE(Exists(ExtractionFolder(L"Zarure Dozoviv")));
}

// A second installation replaces the program files; the user's files stay
// unless "forceuserdata" is given. Uninstalling keeps them the same way.
TEST_F(PackageRunTest, ReinstallAndUninstall) {
    AddInstallRecord();
    const std::wstring program = ProgramFolder();
    ASSERT_EQ(Run(MakeInstaller(L"Zarure Dozoviv", MakePackage(SampleFiles("EN", "1"))), L"").exitCode, 0);
    const std::wstring second = MakeInstaller(L"Zarure Dozoviv 2", MakePackage(SampleFiles("EN", "2")));

    RunResult run = Run(second, L"");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv 2", L""));
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psn"), "program 2");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psxml"), "xml 1");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 1");

    run = Run(second, L"ForceUserData");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv 2", L"ForceUserData"));
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.psxml"), "xml 2");
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 2");

    run = Run(second, L"uninstall");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    ExpectLog(run.log, InstallRunLines(L"Zarure Dozoviv 2", L"uninstall"));
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.psn"));
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.psnl"));
    EXPECT_EQ(ReadFile(program + L"Zarure Dozoviv.pud"), "user data 2");

    run = Run(second, L"uninstall forceuserdata");
    EXPECT_EQ(run.exitCode, kExitCompleted);
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.pud"));
    EXPECT_FALSE(Exists(program + L"Zarure Dozoviv.psxml"));
    EXPECT_TRUE(Exists(install_ + L"Program resources\\Zarure Dozoviv.div"));
}

// The language comes from the command line, else from install.inf, else
// from the first install record when install.inf's language has none.
TEST_F(PackageRunTest, LanguageSources) {
    struct Case {
        const wchar_t* label;
        const wchar_t* record;
        std::string infLanguage;
        const wchar_t* commandLine;
        const wchar_t* languageLine;  // logged by the run
        const wchar_t* programs;      // the program folder's name
    } cases[] = {
        {L"command line", L"SE", "EN", L"language:se", L"Language from commandline: SE", L"Program"},
        {L"install.inf", L"DK", "DK", L"", L"Language extracted from install.inf: DK", L"Programmer"},
        {L"registry", L"NO", "XX", L"", L"Language extracted from install.inf: XX", L"Programmer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.label));
        AddInstallRecord(c.record);
        ASSERT_TRUE(test::MakeFolders(install_ + c.programs + L"\\"));
        const std::wstring exe = MakeInstaller(L"Language", MakePackage(SampleFiles(c.infLanguage)));
        const RunResult run = Run(exe, c.commandLine);
        EXPECT_EQ(run.exitCode, kExitCompleted);
        ExpectLog(run.log, InstallRunLines(L"Language", c.commandLine));
        EXPECT_TRUE(HasLine(run.log, c.languageLine));
        EXPECT_EQ(ReadFile(ProgramFolder(c.programs) + L"Zarure Dozoviv.psn"), "program 1");
        test::RemoveTree(ProgramFolder(c.programs));
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, (std::wstring(L"Orvanta Designer ") + c.record).c_str());
    }
}

// The autorun program starts in the extraction folder, which stays; the
// next run of the same installer clears it first. The program's name may
// hold characters outside the ANSI code page, in a sub-folder.
TEST_F(PackageRunTest, AutorunProgram) {
    const std::string probe = ReadFile(EnvironmentPath(L"OD_AUTORUN_PROBE"));
    ASSERT_FALSE(probe.empty());
    struct Case {
        std::string entry;  // UTF-8, as stored
        std::wstring exe;   // as install.inf names it
    } cases[] = {
        {"probe.exe", L"probe.exe"},
        {"tools/\xd0\x96\xe4\xb8\xad probe.exe", L"tools\\\u0416\u4E2D probe.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // install.inf in UTF-16 (with its byte-order mark), for the name.
        const std::wstring inf = L"\uFEFF[Autorun]\r\nExe=" + c.exe + L"\r\n";
        const std::string infBytes(reinterpret_cast<const char*>(inf.data()), inf.size() * sizeof(wchar_t));
        const std::wstring exe = MakeInstaller(L"Autorun", MakePackage({{"install.inf", infBytes}, {c.entry, probe}}));
        const std::wstring folder = ExtractionFolder(L"Autorun");
        ASSERT_TRUE(test::MakeFolders(folder));
        ASSERT_TRUE(test::WriteFile(folder + L"left over.txt", "from an earlier run"));

        const RunResult run = Run(exe, L"silent");
        EXPECT_EQ(run.exitCode, kExitCompleted);
        std::vector<std::wstring> expected = OpenedRunLines(L"Autorun", L"silent");
        expected.insert(expected.end(), {L"ExtractWithFeedBack - leave", L"GetAutoRunExe - enter", c.exe,
                                         L"GetAutoRunExe - leave", L"Autorun following exe: " + c.exe,
                                         L"OnRunInstallUninstall - leave"});
        ExpectLog(run.log, expected);
        EXPECT_FALSE(Exists(folder + L"left over.txt"));

        std::string started;
        for (int i = 0; i < 200 && started.empty(); ++i) {
            Sleep(50);
            started = ReadFile(folder + L"started.txt");
        }
        std::wstring folderNoSlash = folder.substr(0, folder.size() - 1);
        EXPECT_EQ(ToLowerAscii(FromUtf8(started)),
                  ToLowerAscii(folderNoSlash + L"\n" + folder + c.exe + L"\n"));
        Sleep(200);  // the probe ends right after writing
    }
}

// An empty package: nothing to extract, no install.inf, so the installation
// step finds no program; the folder is still cleaned up.
TEST_F(PackageRunTest, EmptyPackage) {
    AddInstallRecord();
    const std::wstring exe = MakeInstaller(L"Empty", MakePackage({}));
    const RunResult run = Run(exe, L"");
    EXPECT_EQ(run.exitCode, kExitInstallationFailed);
    ExpectLog(run.log, InstallRunLines(L"Empty", L""));
    EXPECT_TRUE(HasLine(run.log, L"Missing User program name in ini file, terminate!!!"));
    EXPECT_FALSE(Exists(ExtractionFolder(L"Empty")));
}

// An entry that does not extract stops the run: nothing installed, the
// folder kept with what was written, until the next run clears it.
TEST_F(PackageRunTest, CorruptedPackage) {
    AddInstallRecord();
    std::vector<PackageFile> files = SampleFiles();
    files[1].corrupt = true;
    const std::wstring exe = MakeInstaller(L"Corrupt", MakePackage(files));
    const RunResult run = Run(exe, L"");
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    std::vector<std::wstring> expected = OpenedRunLines(L"Corrupt", L"");
    expected.push_back(L"OnRunInstallUninstall - leave");
    ExpectLog(run.log, expected);
    EXPECT_FALSE(Exists(ProgramFolder()));
    EXPECT_TRUE(Exists(ExtractionFolder(L"Corrupt") + L"install.inf"));
    // The next run of an installer of that name clears the folder.
    const std::wstring good = MakeInstaller(L"Corrupt", MakePackage(SampleFiles()));
    EXPECT_EQ(Run(good, L"").exitCode, kExitCompleted);
    EXPECT_FALSE(Exists(ExtractionFolder(L"Corrupt")));
}

// Opening: the installer program without a package, and the stand-alone
// package route (exact lower-case extension, quotes trimmed, the whole
// command line as the path) with its fall-backs to the embedded package.
TEST_F(PackageRunTest, OpeningRoutes) {
    AddInstallRecord();
    const std::wstring exe = MakeInstaller(L"No Package", "");
    const std::wstring package = scratch_ / L"stand alone.odzip";
    const std::wstring upper = scratch_ / L"stand alone UPPER.ODZIP";
    const std::wstring broken = scratch_ / L"broken.odzip";
    ASSERT_TRUE(test::WriteFile(package, MakePackage({})));
    ASSERT_TRUE(test::WriteFile(upper, MakePackage({})));
    ASSERT_TRUE(test::WriteFile(broken, "not an archive"));

    struct Case {
        std::wstring commandLine;
        int exitCode;
        const char* errorContext;  // in the "Failed on OpenMyEmbedded!" text; null when it opened
    } cases[] = {
        {L"", kExitOpenFailed, "OpenMyEmbedded:"},
        {L"\"" + package + L"\"", kExitInstallationFailed, nullptr},
        {L"\"" + upper + L"\"", kExitOpenFailed, "OpenMyEmbedded:"},
        {L"\"" + package + L"\" silent", kExitOpenFailed, "OpenMyEmbedded:"},
        {L"\"" + broken + L"\"", kExitOpenFailed, "OpenZip:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.commandLine));
        const RunResult run = Run(exe, c.commandLine);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (!c.errorContext) {
            ExpectLog(run.log, InstallRunLines(L"No Package", c.commandLine));
            continue;
        }
        std::vector<std::wstring> expected{L"OnRunInstallUninstall - enter"};
        if (!c.commandLine.empty()) expected.push_back(L"Commandline: " + c.commandLine);
        expected.insert(expected.end(), {L"DeleteTempDirectory - enter", kOther, L"DeleteTempDirectory - leave",
                                         L"Extract to: " + ExtractionFolder(L"No Package"),
                                         L"Check if we have a *.odzip, commandline: " + c.commandLine, L"(failure)",
                                         L"OnRunInstallUninstall - leave"});
        // The failure line: its fixed head, the archive's text, the system
        // error code, and its own line end.
        std::size_t failure = 0;
        while (failure < run.log.size() && run.log[failure].rfind(L"Failed on OpenMyEmbedded! ", 0) != 0) ++failure;
        ASSERT_LT(failure, run.log.size());
        const std::wstring& line = run.log[failure];
        EXPECT_EQ(line.rfind(L"Failed on OpenMyEmbedded! LastErrortext: TarnwelLog:\r\n", 0), 0u) << ToUtf8(line);
        EXPECT_NE(line.find(FromUtf8(c.errorContext)), std::wstring::npos) << ToUtf8(line);
        EXPECT_NE(line.find(L"\n--TarnwelLog\r\n, LastError: "), std::wstring::npos) << ToUtf8(line);
        EXPECT_EQ(line.substr(line.size() - 1), L"\n");
        expected[expected.size() - 2] = line;
        ExpectLog(run.log, expected);
    }
}

}  // namespace
}  // namespace od::installer
