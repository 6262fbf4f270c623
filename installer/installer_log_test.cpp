#include "installer/installer_log.h"

#include <gtest/gtest.h>

#include "installer/test_helpers.h"

namespace od::installer {
namespace {

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

TEST(InstallerLogTest, LineLayoutAndEncoding) {
    const SYSTEMTIME t = Time(2026, 12, 5, 9, 4, 7, 31);
    struct Case {
        std::wstring message;
        std::string bytes;
    } cases[] = {
        {L"zip opened...", "[05.12.2026 09::04::07,031] - zip opened...\r\n"},
        // A message ending with a newline leaves an empty line after it.
        {L"Copy PagePreview <<a>> to <<b>>\n", "[05.12.2026 09::04::07,031] - Copy PagePreview <<a>> to <<b>>\r\n\r\n"},
        {L"", "[05.12.2026 09::04::07,031] - \r\n"},
        // Up to U+00FF one byte each; above as UTF-8.
        {L"F\u00e4ltbank \u00a4", "[05.12.2026 09::04::07,031] - F\xe4ltbank \xa4\r\n"},
        {L"\u20ac \u4e2d\u00ff", "[05.12.2026 09::04::07,031] - \xe2\x82\xac \xe4\xb8\xad\xff\r\n"},
        {L"\U0001F600", "[05.12.2026 09::04::07,031] - \xf0\x9f\x98\x80\r\n"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "[05.12.2026 09::04::07,031] - \xef\xbf\xbdx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes);
        EXPECT_EQ(FormatLogLine(t, c.message), c.bytes);
    }
    EXPECT_EQ(FormatLogLine(Time(987, 1, 31, 23, 59, 59, 999), L"x"), "[31.01.987 23::59::59,999] - x\r\n");
}

TEST(InstallerLogTest, AppendsToTheFileWithAStampPerLine) {
    test::ScratchFolder scratch(L"log");
    const std::wstring path = scratch / L"logs\\odzipexe.log";
    ASSERT_TRUE(test::WriteFile(path, "earlier run\r\n"));
    // The clock is read per line, so a run may span midnight.
    SYSTEMTIME times[] = {Time(2026, 12, 31, 23, 59, 59, 998), Time(2027, 1, 1, 0, 0, 0, 2)};
    int next = 0;
    FileInstallerLog log(path, [&] { return times[next++]; });
    log.WriteLog(L"first");
    log.WriteLog(L"second\n");
    EXPECT_EQ(test::ReadFile(path),
              "earlier run\r\n"
              "[31.12.2026 23::59::59,998] - first\r\n"
              "[01.01.2027 00::00::00,002] - second\r\n\r\n");
}

TEST(InstallerLogTest, NoFileWithoutTheFolder) {
    test::ScratchFolder scratch(L"log");
    FileInstallerLog log(scratch / L"logs\\odzipexe.log", [] { return SYSTEMTIME{}; });
    log.WriteLog(L"dropped");
    EXPECT_FALSE(test::Exists(scratch / L"logs"));
}

// The log is written by installers running elevated, in a folder any user
// may create: a link at the folder or at the file, dangling or not, or a
// second name of some other file, gets no line -- and nothing is created
// through it.
TEST(InstallerLogTest, NeverWritesThroughALink) {
    test::ScratchFolder scratch(L"log");
    const std::wstring outside = scratch / L"outside\\";
    ASSERT_TRUE(test::WriteFile(outside + L"odzipexe.log", "victim\r\n"));
    ASSERT_TRUE(test::WriteFile(outside + L"victim.txt", "victim\r\n"));
    struct Case {
        const char* label;
        const wchar_t* folder;
        bool (*make)(const std::wstring& folder, const std::wstring& outside);
    } cases[] = {
        {"folder link", L"logs1", [](const std::wstring& f, const std::wstring& o) {
             return test::MakeFolderLink(f, o);
         }},
        {"file link", L"logs2", [](const std::wstring& f, const std::wstring& o) {
             return test::MakeFolders(f) && test::MakeFileLink(f + L"\\odzipexe.log", o + L"victim.txt");
         }},
        {"dangling file link", L"logs3", [](const std::wstring& f, const std::wstring& o) {
             return test::MakeFolders(f) && test::MakeFileLink(f + L"\\odzipexe.log", o + L"created.txt");
         }},
        {"hard link", L"logs4", [](const std::wstring& f, const std::wstring& o) {
             return test::MakeFolders(f) &&
                    CreateHardLinkW((f + L"\\odzipexe.log").c_str(), (o + L"victim.txt").c_str(), nullptr) != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring folder = scratch / c.folder;
        if (!c.make(folder, outside)) continue;  // no such link here
        const auto before = test::TreeSnapshot(outside);
        FileInstallerLog log(folder + L"\\odzipexe.log", [] { return SYSTEMTIME{}; });
        log.WriteLog(L"not for that file");
        EXPECT_EQ(test::TreeSnapshot(outside), before);
    }
    for (const wchar_t* link : {L"logs1", L"logs2\\odzipexe.log", L"logs3\\odzipexe.log"}) {
        EXPECT_TRUE(test::RemoveFolderLink(scratch / link));
    }
}

}  // namespace
}  // namespace od::installer
