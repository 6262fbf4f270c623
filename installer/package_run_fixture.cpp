#include "installer/package_run_fixture.h"

#include <initializer_list>

#include "pe/exe_resource_writer.h"
#include "base/log_base.h"
#include "installer/installer_environment.h"
#include "installer/installer_log.h"
#include "installer/wide_string.h"
#include "zip/test_zip_builder.h"

namespace od::installer::test {
namespace {

std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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

}  // namespace

const std::wstring kOther = L"<other steps>";

std::wstring EnvironmentPath(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(name, path, MAX_PATH)) return std::wstring();
    std::wstring value = path;
    for (wchar_t& ch : value) {
        if (ch == L'/') ch = L'\\';
    }
    return value;
}

std::string MakePackage(const std::vector<PackageFile>& files) {
    od::test::TestZipBuilder builder;
    for (const PackageFile& file : files) {
        od::test::TestEntry entry;
        entry.name = file.name;
        entry.data = file.data;
        entry.flags = 0x800;
        entry.crc = Crc32(file.data) ^ (file.corrupt ? 1u : 0u);
        entry.externalAttr = file.externalAttr;
        builder.add(entry);
    }
    const od::test::Bytes bytes = builder.build();
    return std::string(bytes.begin(), bytes.end());
}

std::string InstallInf(const std::string& language, const std::string& more, const std::string& pathName) {
    return "[UserProgram]\r\nLanguage=" + language + "\r\nVersion=1.2.0\r\nPathName=" + pathName +
           "\r\n\r\n[Media]\r\nDisks=1\r\nFiles=6\r\n" + more;
}

std::vector<PackageFile> SampleFiles(const std::string& language, const std::string& version) {
    return {{"install.inf", InstallInf(language)},
            {"Zarure Dozoviv.psn", "program " + version},
            {"Zarure Dozoviv.psnl", "layout " + version},
            {"Zarure Dozoviv.psxml", "xml " + version},
            {"Zarure Dozoviv.pud", "user data " + version},
            {"Zarure Dozoviv.pudl", ""}};
}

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

void PackageRunTest::SetUp() {
    stub_ = EnvironmentPath(L"OD_INSTALLER_EXE");
    if (stub_.empty()) GTEST_SKIP() << "OD_INSTALLER_EXE is not set";
    temp_ = scratch_ / L"temp \u0416\u4E2D\\";
    install_ = scratch_ / L"Orvanta Designer\\";
    ASSERT_TRUE(MakeFolders(temp_));
    ASSERT_TRUE(MakeFolders(install_ + L"Programs\\"));
    madeLogFolder_ = CreateDirectoryW(L"c:\\logs", nullptr) != 0;
}

void PackageRunTest::TearDown() {
    for (const std::wstring& name : recordNames_) {
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, name.c_str());
    }
    if (madeLogFolder_) {
        DeleteFileW(kLogFilePath);
        RemoveDirectoryW(L"c:\\logs");
    }
}

void PackageRunTest::AddInstallRecord(const std::wstring& language) {
    const std::wstring name = language.empty() ? L"Orvanta Designer" : L"Orvanta Designer " + language;
    const DWORD bytes = static_cast<DWORD>((install_.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kInstallRecordsKey, name.c_str(), REG_SZ, install_.c_str(), bytes),
              ERROR_SUCCESS);
    recordNames_.push_back(name);
}

std::wstring PackageRunTest::MakeInstaller(const std::wstring& appName, const std::string& package) {
    const std::wstring exe = scratch_ / (appName + L".exe");
    const std::string stub = ReadFile(stub_);
    if (package.empty()) {
        EXPECT_TRUE(WriteFile(exe, stub));
        return exe;
    }
    std::vector<std::uint8_t> out;
    LogNull log;
    EXPECT_TRUE(writeInstallerImage({stub.begin(), stub.end()}, {package.begin(), package.end()}, out, log));
    EXPECT_TRUE(WriteFile(exe, std::string(out.begin(), out.end())));
    return exe;
}

RunResult PackageRunTest::Run(const std::wstring& exe, const std::wstring& commandLine, DWORD timeoutMs) {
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
    result.ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!result.ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
        ADD_FAILURE() << "the installer did not end within " << timeoutMs << " ms";
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    result.exitCode = static_cast<int>(exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result.log = LogMessages(ReadFile(kLogFilePath).substr(before));
    return result;
}

std::vector<std::wstring> PackageRunTest::OpenedRunLines(const std::wstring& appName,
                                                         const std::wstring& commandLine) const {
    std::vector<std::wstring> lines{L"OnRunInstallUninstall - enter"};
    if (!commandLine.empty()) lines.push_back(L"Commandline: " + commandLine);
    lines.insert(lines.end(), {L"DeleteTempDirectory - enter", kOther, L"DeleteTempDirectory - leave",
                               L"Extract to: " + ExtractionFolder(appName),
                               L"Check if we have a *.odzip, commandline: " + commandLine, L"zip opened...",
                               L"ExtractWithFeedBack - enter"});
    return lines;
}

std::vector<std::wstring> PackageRunTest::InstallRunLines(const std::wstring& appName,
                                                          const std::wstring& commandLine) const {
    std::vector<std::wstring> lines = OpenedRunLines(appName, commandLine);
    lines.insert(lines.end(), {L"ExtractWithFeedBack - leave", L"GetAutoRunExe - enter", L"",
                               L"GetAutoRunExe - leave", L"RunInstallation...", kOther,
                               L"DeleteTempDirectory - enter", L"Delete " + ExtractionFolder(appName) + L"...",
                               kOther, L"DeleteTempDirectory - leave", L"OnRunInstallUninstall - leave"});
    return lines;
}

}  // namespace od::installer::test
