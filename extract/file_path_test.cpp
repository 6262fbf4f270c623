// Path text rules: root prefixes, joins, Windows repairs and the output
// path of an entry, including names that try to leave the target folder.
#include "extract/file_path.h"

#include <gtest/gtest.h>

#include <string>

#include "base/tw_logger.h"

namespace {

std::string logText(_twLogger& log) {
    std::string text;
    log.GetLogText(text);
    return text;
}

TEST(StripRootPrefix, DropsEveryKindOfRoot) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b", "a\\b"},
        {"/etc/x", "etc\\x"},
        {"///x", ""},  // a UNC root with an empty server name
        {"C:", ""},
        {"C:/x", "x"},
        {"C:x", "C:x"},  // no separator: not a drive, repaired as a name later
        {"E:\\\\etc/x", "etc\\x"},
        {"\\\\server\\share\\x\\y", "x\\y"},
        {"//server/share/x", "x"},
        {"\\\\server\\share", ""},
        {"\\\\server", ""},
        {"\\\\?\\UNC\\srv\\sh\\a\\b", "a\\b"},
        {"\\\\?\\C:\\a", "a"},
        {"\\\\.\\C:\\a", "a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(od::stripRootPrefix(c.in), c.out);
    }
}

TEST(CombinePath, JoinsBaseAndRelativeName) {
    struct Case {
        const char* base;
        const char* name;
        const char* out;
    } cases[] = {
        {"D:\\x", "a/b/f.txt", "D:\\x\\a\\b\\f.txt"},
        {" D:/x/ \r\n", "f", "D:\\x\\f"},
        {"D:\\x", "/etc/x", "D:\\x\\etc\\x"},
        {"D:\\x", "E:/etc/x", "D:\\x\\etc\\x"},
        {"D:\\x", ".", "D:\\x"},
        {"", "a/b", "a\\b"},
        {"", "..", ""},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.name);
        EXPECT_EQ(od::combinePath(c.base, c.name), c.out);
    }
}

TEST(CleanWindowsPath, RepairsCharactersAndDeviceNames) {
    struct Case {
        const char* in;
        bool devices;
        const char* out;
    } cases[] = {
        {"E:\\a\\b:x|y.txt", true, "E:\\a\\b_x_y.txt"},
        {"E:\\a\\con.txt", true, "E:\\a\\_con.txt"},
        {"E:\\a\\con.txt", false, "E:\\a\\con.txt"},
        {"E:\\a\\LPT1.log", true, "E:\\a\\_LPT1.log"},
        {"E:/a/Clock$.x", true, "E:/a/_Clock$.x"},
        {"com1.txt", true, "_com1.txt"},
        {"E:\\a\\con", true, "E:\\a\\_con"},
        {"E:\\a\\CONIN$", true, "E:\\a\\_CONIN$"},
        {"E:\\a\\nul .txt", true, "E:\\a\\_nul .txt"},
        {"E:\\a\\coM\xC2\xB9.x", true, "E:\\a\\_coM\xC2\xB9.x"},
        {"E:\\a\\com0", true, "E:\\a\\com0"},
        {"E:\\a\\consoles", true, "E:\\a\\consoles"},
        {"a\x01" "b\x1F", false, "a_b_"},
        {"E:\\a\\com.txt", true, "E:\\a\\com.txt"},
        {"E:\\a\\comx.txt", true, "E:\\a\\comx.txt"},
        {"E:\\a\\icon.txt", true, "E:\\a\\icon.txt"},
        {"\\\\?\\C:\\a?b:c", true, "\\\\?\\C:\\a_b_c"},
        {"a*b<c>d\"e", false, "a_b_c_d_e"},
        {"a\r\nb", false, "ab"},
        {":x:y", false, ":x:y"},
        {"abcdefgh:x", false, "abcdefgh_x"},
        {"abcdefg:x:y", false, "abcdefg:x_y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string path = c.in;
        od::cleanWindowsPath(path, c.devices, nullptr);
        EXPECT_EQ(path, c.out);
    }
}

TEST(CleanWindowsPath, LogsEachRepairWhenGivenALog) {
    _twLogger log;
    std::string path = "E:\\a\\b:x|y?.txt";
    od::cleanWindowsPath(path, true, &log);
    const std::string text = logText(log);
    EXPECT_NE(text.find("The : character is not allowed in Windows filenames."), std::string::npos);
    EXPECT_NE(text.find("modifiedFilename"), std::string::npos);
    EXPECT_NE(text.find("The | character is not allowed in Windows filenames."), std::string::npos);
    EXPECT_NE(text.find("The ? character is not allowed in Windows filenames."), std::string::npos);
}

TEST(ParentSegment, DotsAndSpacesThatResolveUpwards) {
    EXPECT_TRUE(od::isParentSegment(".."));
    EXPECT_TRUE(od::isParentSegment("..."));
    EXPECT_TRUE(od::isParentSegment(".. "));
    EXPECT_TRUE(od::isParentSegment(". ."));
    EXPECT_FALSE(od::isParentSegment("."));
    EXPECT_FALSE(od::isParentSegment(""));
    EXPECT_FALSE(od::isParentSegment("..a"));
    EXPECT_FALSE(od::isParentSegment("a.."));
}

TEST(BuildOutputPath, KeepsEveryNameInsideTheTargetFolder) {
    struct Case {
        const char* name;
        bool discard;
        const char* out;  // null: refused
    } cases[] = {
        {"a/b/f.txt", false, "T\\a\\b\\f.txt"},
        {"a/b/f.txt", true, "T\\f.txt"},
        {"/etc/x", false, "T\\etc\\x"},
        {"C:/x", false, "T\\x"},
        {"E:/etc/x", false, "T\\etc\\x"},
        {"\\\\server\\share\\x", false, "T\\x"},
        {"//server/share/x", false, "T\\x"},
        {"a:b.txt", false, "T\\a_b.txt"},
        {"CON.txt", false, "T\\_CON.txt"},
        {"d/nul.x", false, "T\\d\\_nul.x"},
        {"a/..b/c..", false, "T\\a\\..b\\c"},
        {"a/./b", false, "T\\a\\b"},
        {"a//b. . /c ", false, "T\\a\\b\\c"},
        {"COM1", false, "T\\_COM1"},
        {"nul/con/aux.txt", false, "T\\_nul\\_con\\_aux.txt"},
        {"lpt9. .log", false, "T\\_lpt9. .log"},
        {"CONOUT$...", false, "T\\_CONOUT$"},
        {"x\x07y", false, "T\\x_y"},
        {".", false, "T"},
        {"\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.txt", false, "T\\\xc3\xa9t\xc3\xa9\\\xe6\x97\xa5.txt"},
        {"../x", false, nullptr},
        {"a/../../x", false, nullptr},
        {"a/..", false, nullptr},
        {"..", false, nullptr},
        {"..", true, nullptr},
        {"x/..", true, nullptr},
        {"..\\x", false, nullptr},
        {"C:../x", false, "T\\C_\\x"},
        {"/../x", false, nullptr},
        {"a/.. /x", false, nullptr},
        {"a/.../x", false, nullptr},
        {".\n./x", false, nullptr},
        {"\r/../x", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _twLogger log;
        std::string out;
        const bool ok = od::buildOutputPath(c.name, c.discard, "T", out, log);
        if (c.out) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out, c.out);
        } else {
            EXPECT_FALSE(ok) << out;
            EXPECT_NE(logText(log).find("Refusing entry name that leaves the target folder."), std::string::npos);
        }
    }
}

TEST(BuildOutputPath, EmptyBaseStillStripsTheRoot) {
    LogNull log;
    std::string out;
    ASSERT_TRUE(od::buildOutputPath("/etc/passwd", false, "", out, log));
    EXPECT_EQ(out, "etc\\passwd");
}

}  // namespace
