// Executables written with a package, checked by the system itself: they
// still start and find their own resources, the resource functions see the
// same bytes as the locator, and the checksum is the one the system computes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/log_base.h"
#include "pe/exe_image.h"
#include "pe/exe_resource_writer.h"
#include "testsupport/test_support.h"

namespace {

std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::vector<std::uint8_t> packageBytes() {
    std::vector<std::uint8_t> out(20000);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return out;
}

// Runs the program with one argument; its exit code, or -1.
long runProgram(const std::string& path, const wchar_t* argument) {
    std::wstring commandLine = L"\"" + wide(path) + L"\" " + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(name);
    return TRUE;
}

std::string systemResource(HMODULE module, WORD id, LPCWSTR type) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return "(missing)";
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(module, found)) : "(unloadable)";
}

std::string locatorResource(const ExeImage& image, WORD type, WORD id) {
    for (const auto& t : image.resourceRoot()->idChildren()) {
        if (t->id() != type) continue;
        for (const auto& n : t->idChildren()) {
            if (n->id() != id || n->idChildren().empty()) continue;
            const ExeResource& language = *n->idChildren().front();
            return std::string(reinterpret_cast<const char*>(language.data()), language.dataSize());
        }
    }
    return "(missing)";
}

TEST(ExeResourceWriterWin32, WrittenExecutablesRunAndTheSystemSeesTheirResources) {
    using MapFileAndCheckSumFn = DWORD(WINAPI*)(PCWSTR, PDWORD, PDWORD);
    HMODULE imagehlp = LoadLibraryW(L"imagehlp.dll");
    ASSERT_NE(imagehlp, nullptr);
    const auto mapFileAndCheckSum =
        reinterpret_cast<MapFileAndCheckSumFn>(reinterpret_cast<void*>(GetProcAddress(imagehlp, "MapFileAndCheckSumW")));
    ASSERT_NE(mapFileAndCheckSum, nullptr);

    od::test::ScratchDir dir("exe-run");
    for (const char* name : {"pe/resource-stub.exe", "pe/resource-stub-rsrc-last.exe"}) {
        SCOPED_TRACE(name);
        const auto stub = od::test::readFileBytes(od::test::testDataPath(name));
        ASSERT_FALSE(stub.empty());
        std::vector<std::uint8_t> out;
        LogNull log;
        ASSERT_TRUE(writeInstallerImage(stub, packageBytes(), out, log));
        const std::string path = dir.file(std::string("installer-") + (name + 3));
        ASSERT_TRUE(od::test::writeFileBytes(path, out));

        EXPECT_EQ(runProgram(od::test::testDataPath(name), L"package"), 32) << "the stub itself has no package";
        EXPECT_EQ(runProgram(path, L"package"), 0);

        DWORD headerSum = 0, computedSum = 0;
        ASSERT_EQ(mapFileAndCheckSum(wide(path).c_str(), &headerSum, &computedSum), 0u);
        EXPECT_EQ(headerSum, computedSum);

        HMODULE module = LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        std::vector<std::wstring> rawNames;
        EnumResourceNamesW(module, reinterpret_cast<LPCWSTR>(RT_RCDATA), collectName, reinterpret_cast<LONG_PTR>(&rawNames));
        EXPECT_NE(std::find(rawNames.begin(), rawNames.end(), L"OD_embedded_ZIP"), rawNames.end());
        auto image = ExeImage::openExe(path, log);
        ASSERT_TRUE(image);
        const struct {
            WORD type;
            WORD id;
        } resources[] = {{5, 102}, {14, 130}, {16, 1}, {24, 1}};
        for (const auto& r : resources) {
            SCOPED_TRACE(r.type);
            EXPECT_EQ(systemResource(module, r.id, MAKEINTRESOURCEW(r.type)), locatorResource(*image, r.type, r.id));
        }
        FreeLibrary(module);
    }
    FreeLibrary(imagehlp);
}

}  // namespace
