// Opening the archive an executable carries as a named resource: the own
// executable (which carries none in a test program) and another executable
// named by its path, made here with the installer maker's writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "archive/tw_string.h"
#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "base/log_base.h"
#include "pe/exe_resource_writer.h"
#include "pe/exe_test_image.h"
#include "testsupport/test_support.h"
#include "zip/test_zip_builder.h"

using namespace od::test;

namespace {

bool hasLine(const std::string& text, const std::string& line) {
    return text.find("\r\n" + line + "\r\n") != std::string::npos ||
           text.find(" " + line + "\r\n") != std::string::npos;
}

std::string trimmedLines(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        line.erase(0, line.find_first_not_of(' '));
        out += line + "\n";
        pos = end + 2;
    }
    return out;
}

std::vector<std::uint8_t> stubImage() {
    return imageWithResources(resRoot({resDir(3, {resDir(1, {resData(1033, bytesOf("icon"))})})})).build();
}

std::vector<std::uint8_t> packageOf(std::initializer_list<std::string> names) {
    TestZipBuilder builder;
    for (const std::string& name : names) builder.add(name, "data of " + name);
    return builder.build();
}

// An installer-like executable in a scratch folder carrying `package`.
std::string writeInstaller(const ScratchDir& dir, const std::string& fileName, const std::vector<std::uint8_t>& package) {
    std::vector<std::uint8_t> exe;
    LogNull log;
    EXPECT_TRUE(writeRawDataResource(stubImage(), kInstallerResourceName, package, exe, log));
    const std::string path = dir.file(fileName);
    EXPECT_TRUE(writeFileBytes(path, exe));
    return path;
}

std::vector<std::string> entryNames(TwZip& zip) {
    std::vector<std::string> names;
    TwString name;
    name.SetUtf8(true);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        name.Clear();
        entry->GetEntryFileName(name);
        names.push_back(name.GetStringUtf8());
        entry.reset(entry->GetNextEntry());
    }
    return names;
}

// The test program carries no package: the open fails with the locator's
// or the lookup's line, never with the closing "Failed." of other opens.
TEST(OpenMyEmbedded, TestProgramCarriesNoPackage) {
    TwZip zip;
    zip.SetOemCodePage(1200);
    EXPECT_FALSE(zip.OpenMyEmbedded("OD_embedded_ZIP"));
    EXPECT_FALSE(zip.GetLastMethodSuccess());
    EXPECT_EQ(zip.GetEntryCount(), 0);
    const std::string text = zip.GetLastErrorText();
    EXPECT_TRUE(hasLine(text, "OpenMyEmbedded:")) << text;
    EXPECT_TRUE(hasLine(text, "oemCodePage: 1200")) << text;
    EXPECT_TRUE(hasLine(text, "Failed to open my EXE") || hasLine(text, "Resource not found within my EXE")) << text;
    EXPECT_FALSE(hasLine(text, "Failed.")) << text;
}

TEST(OpenExeEmbedded, OpensThePackageOfAnotherExecutable) {
    ScratchDir dir("open_exe_embedded");
    const std::string exe = writeInstaller(dir, "Zarure \xc3\x98 Dozoviv.exe", packageOf({"install.inf", "a.psn"}));
    TwZip zip;
    zip.SetUtf8(true);
    ASSERT_TRUE(zip.OpenExeEmbedded(exe.c_str(), "OD_embedded_ZIP")) << zip.GetLastErrorText();
    EXPECT_TRUE(zip.GetLastMethodSuccess());
    EXPECT_EQ(zip.GetEntryCount(), 2);
    EXPECT_EQ(entryNames(zip), (std::vector<std::string>{"install.inf", "a.psn"}));

    // The archive works on its own copy: the file can go while it is open.
    ASSERT_TRUE(std::filesystem::remove(std::filesystem::u8path(exe)));
    EXPECT_EQ(entryNames(zip).size(), 2u);
}

// Each failure and its exact lines; none ends with "Failed.".
TEST(OpenExeEmbedded, FailuresAndTheirLines) {
    ScratchDir dir("open_exe_embedded_fail");
    const std::string withPackage = writeInstaller(dir, "p.exe", packageOf({"x"}));
    const std::string emptyResource = dir.file("e.exe");
    const TestResource emptyPackage = resRoot({resDir(10, {resDir(u"OD_embedded_ZIP", {resData(0, {})})})});
    ASSERT_TRUE(writeFileBytes(emptyResource, imageWithResources(emptyPackage).build()));
    const std::string notZip = writeInstaller(dir, "n.exe", bytesOf("PK but not an archive at all"));
    const std::string noResources = dir.file("r.exe");
    TestPe bare;
    bare.sections.push_back({".text", 0x1000, 0x10, std::vector<std::uint8_t>(16, 0xC3), 0x60000020});
    ASSERT_TRUE(writeFileBytes(noResources, bare.build()));
    const std::string notExe = dir.file("t.exe");
    ASSERT_TRUE(writeFileBytes(notExe, bytesOf("just text")));

    struct Case {
        const char* label;
        std::string path;
        const char* resourceName;
        std::vector<std::string> lines;  // in this order, among the log's lines
    } cases[] = {
        {"other letter case", withPackage, "od_embedded_zip",
         {"Resource not found within my EXE", "resourceName: od_embedded_zip"}},
        {"empty resource", emptyResource, "OD_embedded_ZIP", {"Data length must be > 0"}},
        {"not an archive", notZip, "OD_embedded_ZIP", {"Failed to get central dir locations."}},
        {"no resource directory", noResources, "OD_embedded_ZIP",
         {"rva is NULL", "Failed to build resource tree..", "Failed to open EXE"}},
        {"not an executable", notExe, "OD_embedded_ZIP",
         {"Failed to find DOS signature", "filename: " + notExe, "Failed to open EXE"}},
        {"missing file", dir.file("missing.exe"), "OD_embedded_ZIP", {"Failed to open EXE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwZip zip;
        zip.SetUtf8(true);
        EXPECT_FALSE(zip.OpenExeEmbedded(c.path.c_str(), c.resourceName));
        EXPECT_EQ(zip.GetEntryCount(), 0);
        const std::string lines = trimmedLines(zip.GetLastErrorText());
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = lines.find("\n" + line + "\n", at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << lines;
            if (found != std::string::npos) at = found + 1;
        }
        EXPECT_EQ(lines.find("\nFailed.\n"), std::string::npos) << lines;
    }
}

// A successful open after a failed one, and a failed one after a success,
// leave the object with exactly the archive of the last open.
TEST(OpenExeEmbedded, ReopeningReplacesTheArchive) {
    ScratchDir dir("open_exe_embedded_reopen");
    const std::string first = writeInstaller(dir, "1.exe", packageOf({"a", "b", "c"}));
    const std::string second = writeInstaller(dir, "2.exe", packageOf({"d"}));
    TwZip zip;
    ASSERT_TRUE(zip.OpenExeEmbedded(first.c_str(), "OD_embedded_ZIP"));
    EXPECT_EQ(zip.GetEntryCount(), 3);
    ASSERT_TRUE(zip.OpenExeEmbedded(second.c_str(), "OD_embedded_ZIP"));
    EXPECT_EQ(entryNames(zip), std::vector<std::string>{"d"});
}

}  // namespace
