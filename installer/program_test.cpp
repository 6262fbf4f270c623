// The installer program itself, started as its own process.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "pe/pe_headers.h"
#include "installer/package_run.h"
#include "installer/test_helpers.h"

namespace od::installer {
namespace {

std::wstring InstallerExe() {
    wchar_t path[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"OD_INSTALLER_EXE", path, MAX_PATH)) return std::wstring();
    std::wstring exe = path;
    for (wchar_t& ch : exe) {
        if (ch == L'/') ch = L'\\';
    }
    return exe;
}

// The program shows its dialog hidden, runs once, closes and ends; its log
// lines go to the fixed log file when that file's folder exists.
TEST(ProgramTest, RunsOnceAndEnds) {
    const std::wstring built = InstallerExe();
    if (built.empty()) GTEST_SKIP() << "OD_INSTALLER_EXE is not set";
    test::ScratchFolder scratch(L"program");
    const std::wstring exe = scratch / L"Zarure Dozoviv.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), exe.c_str(), FALSE));

    const std::wstring logFolder = L"c:\\logs";
    const std::wstring logFile = logFolder + L"\\odzipexe.log";
    const bool madeFolder = CreateDirectoryW(logFolder.c_str(), nullptr) != 0;
    const std::size_t before = test::ReadFile(logFile).size();

    std::wstring commandLine = L"\"" + exe + L"\" silent  language:se";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               scratch.path().c_str(), &startup, &process));
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(exitCode, static_cast<DWORD>(kExitOpenFailed));  // the built program carries no package

    const std::string log = test::ReadFile(logFile).substr(before);
    if (madeFolder) {
        DeleteFileW(logFile.c_str());
        RemoveDirectoryW(logFolder.c_str());
    }
    EXPECT_NE(log.find("] - OnRunInstallUninstall - enter\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] - Commandline: silent  language:se\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] - OnRunInstallUninstall - leave\r\n"), std::string::npos) << log;
}

// Installers are downloaded and run elevated: the shipped program is built
// hardened, as its header says. ASLR needs the relocations kept; a 32-bit
// image has no high-entropy ASLR. The stack canaries cannot be read from
// the header: the handler their check calls is linked in only when code
// was built with them.
TEST(ProgramTest, BuiltHardened) {
    const std::wstring built = InstallerExe();
    if (built.empty()) GTEST_SKIP() << "OD_INSTALLER_EXE is not set";
    const std::string image = test::ReadFile(built);
    const pe::PeBytes bytes{reinterpret_cast<const std::uint8_t*>(image.data()), image.size()};
    pe::PeHeaders headers;
    ASSERT_EQ(pe::parsePeHeaders(bytes, headers), pe::PeHeaderStatus::ok);
    constexpr std::uint32_t kFileCharacteristics = 4 + 18;  // in the NT headers
    constexpr std::uint32_t kOptDllCharacteristics = 70;
    constexpr unsigned kDirBaseRelocations = 5;
    ASSERT_TRUE(bytes.has(headers.optionalHeaderOffset + kOptDllCharacteristics, 2));
    const std::uint16_t dll = bytes.u16(headers.optionalHeaderOffset + kOptDllCharacteristics);
    EXPECT_NE(dll & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
    EXPECT_NE(dll & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);
    EXPECT_EQ(bytes.u16(headers.ntOffset + kFileCharacteristics) & IMAGE_FILE_RELOCS_STRIPPED, 0);
    EXPECT_GT(headers.dataDirectory(kDirBaseRelocations).size, 0u);
    EXPECT_NE(image.find("*** stack smashing detected ***"), std::string::npos);
}

}  // namespace
}  // namespace od::installer
