// The error log: text layout, tag cleaning, context pruning, suppression,
// durations, limits, value helpers, the debug file and the markup forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/cls_base.h"
#include "base/log_entry.h"
#include "base/tw_logger.h"
#include "testsupport/test_support.h"

namespace {

std::uint32_t g_fakeNow = 0;
std::uint32_t fakeTick() { return g_fakeNow; }

std::string textOf(LogBase& log) {
    std::string text;
    log.GetLogText(text);
    return text;
}

// The head every public method writes, at method depth (four spaces).
std::string standardLines(bool verbose) {
    return std::string("    DllDate: Jul 24 2019\r\n") +
           "    TarnwelVersion: 9.5.0.79\r\n"
           "    Architecture: " + od::build::architecture() + "\r\n"
           "    VerboseLogging: " + (verbose ? "1" : "0") + "\r\n";
}

class TestObject : public ClsBase {};

TEST(LogText, FailedEmbeddedOpenRendersByteForByte) {
    TestObject object;
    {
        LogContextExitor method(&object, "OpenMyEmbedded");
        object.log().LogDataLong("oemCodePage", 1200);
        object.log().LogError("Resource not found within my EXE");
        object.log().LogData("resourceName", "OD_embedded_ZIP");
    }
    std::string expected =
        "TarnwelLog:\r\n"
        "  OpenMyEmbedded:\r\n"
        "    DllDate: Jul 24 2019\r\n"
        "    TarnwelVersion: 9.5.0.79\r\n"
        "    Architecture: Little Endian; 32-bit\r\n"
        "    VerboseLogging: 0\r\n"
        "    oemCodePage: 1200\r\n"
        "    Resource not found within my EXE\r\n"
        "    resourceName: OD_embedded_ZIP\r\n"
        "  --OpenMyEmbedded\r\n"
        "--TarnwelLog\r\n";
    // The architecture line names the build's real pointer width.
    if (sizeof(void*) == 8) expected.replace(expected.find("32-bit"), 6, "64-bit");
    EXPECT_EQ(textOf(object.log()), expected);
}

TEST(LogText, SuccessfulOpenEndsWithNestedCloserAndSuccess) {
    TestObject object;
    {
        LogContextExitor method(&object, "OpenZip");
        {
            LogContextExitor inner(object.log(), "openZip");
            object.log().LogData("zipPath", "a.zip");
        }
        object.logSuccessFailure(true);
    }
    const std::string text = textOf(object.log());
    EXPECT_EQ(text.substr(text.size() - 56), "    --openZip\r\n    Success.\r\n  --OpenZip\r\n--TarnwelLog\r\n");
}

TEST(LogText, EachMethodStartClearsThePreviousLog) {
    TestObject object;
    object.enterContextBase("First");
    object.log().LogError("old");
    object.log().requestAbort();
    object.enterContextBase("Second");
    object.log().LeaveContext();
    EXPECT_EQ(textOf(object.log()), "TarnwelLog:\r\n  Second:\r\n" + standardLines(false) + "  --Second\r\n--TarnwelLog\r\n");
    EXPECT_FALSE(object.log().abortRequested());
}

TEST(LogText, TagsAreCleanedAndEmptyTagsRefused) {
    struct Case {
        const char* tag;
        const char* line;  // null: nothing recorded
    };
    const Case cases[] = {
        {" zip Path ", "  zip_Path: v\r\n"},
        {"\t\r\nkey\r\n", "  key: v\r\n"},
        {"a  b", "  a__b: v\r\n"},
        {"in\tner", "  in\tner: v\r\n"},
        {"", nullptr},
        {" \t\r\n", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag ? c.tag : "(null)");
        _twLogger log;
        EXPECT_EQ(log.LogData(c.tag, "v"), c.line != nullptr);
        EXPECT_EQ(textOf(log), std::string("TarnwelLog:\r\n") + (c.line ? c.line : "") + "--TarnwelLog\r\n");
    }
}

TEST(LogText, AbsentTextsAndValues) {
    _twLogger log;
    log.LogError(nullptr);
    log.LogData("v", nullptr);
    log.LogRawText("raw");
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  v: (NULL)\r\n  raw\r\n--TarnwelLog\r\n");
}

TEST(LogText, EmptyNestedContextVanishesButMethodContextStays) {
    _twLogger log;
    log.EnterContext("Method", true);
    log.EnterContext("outer", true);
    log.EnterContext("empty", true);
    log.LeaveContext();
    log.LeaveContext();  // now empty itself, so it goes too
    log.EnterContext("kept", true);
    log.LogInfo("x");
    log.LeaveContext();
    log.LeaveContext();
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  Method:\r\n    kept:\r\n      x\r\n    --kept\r\n  --Method\r\n--TarnwelLog\r\n");
}

TEST(LogText, ExtraLeaveNeverClosesTheRoot) {
    _twLogger log;
    EXPECT_TRUE(log.LeaveContext());
    log.LogInfo("still recorded");
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  still recorded\r\n--TarnwelLog\r\n");
}

TEST(LogLimits, TenThousandAndFirstChildIsDropped) {
    _twLogger log;
    log.EnterContext("M", true);
    for (int i = 0; i < 10000; ++i) log.LogInfo("i");
    log.LogInfo("overflow");
    // A context that cannot be created is not pushed: its leave closes M.
    log.EnterContext("refused", true);
    log.LeaveContext();
    log.LogInfo("at root");
    const std::string text = textOf(log);
    EXPECT_EQ(text.find("overflow"), std::string::npos);
    EXPECT_EQ(text.find("refused"), std::string::npos);
    EXPECT_NE(text.find("  --M\r\n  at root\r\n--TarnwelLog"), std::string::npos);
}

TEST(LogSuppress, PushPopAndDepthLimit) {
    _twLogger log;
    log.PushSuppress(true);
    EXPECT_TRUE(log.isSuppressed());
    EXPECT_TRUE(log.LogError("hidden"));
    EXPECT_TRUE(log.EnterContext("hidden", true));
    EXPECT_TRUE(log.LogDataLong("hidden", 1));
    log.PushSuppress(false);
    log.LogInfo("shown");
    log.PopSuppress();
    EXPECT_TRUE(log.isSuppressed());
    log.PopSuppress();
    log.PopSuppress();  // empty stack: ignored
    EXPECT_FALSE(log.isSuppressed());
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  shown\r\n--TarnwelLog\r\n");

    // 64 values are kept; the 65th push changes nothing.
    for (int i = 0; i < 64; ++i) log.PushSuppress(i % 2 == 0);
    EXPECT_FALSE(log.isSuppressed());
    log.PushSuppress(true);
    EXPECT_FALSE(log.isSuppressed());
    for (int i = 63; i >= 1; --i) {
        log.PopSuppress();
        EXPECT_EQ(log.isSuppressed(), i % 2 == 1) << i;
    }
}

TEST(LogVerbose, ContextsCarryNonZeroDurations) {
    TestObject object;
    _twLogger& log = object.log();
    log.setTickSource(fakeTick);
    log.setVerbose(true);
    g_fakeNow = 1000;
    object.enterContextBase("Extract");
    log.EnterContext("slow", true);
    log.LogInfo("work");
    g_fakeNow = 1250;
    log.LeaveContext();
    log.EnterContext("instant", true);
    log.LogInfo("work");
    log.LeaveContext();
    g_fakeNow = 1300;
    log.LeaveContext();
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  Extract(300ms):\r\n" + standardLines(true) +
                               "    slow(250ms):\r\n      work\r\n    --slow\r\n"
                               "    instant:\r\n      work\r\n    --instant\r\n"
                               "  --Extract\r\n--TarnwelLog\r\n");

    // A clock that went backwards gives 0, shown as no duration.
    log.ClearLog();
    log.EnterContext("back", true);
    g_fakeNow = 5;
    log.LeaveContext();
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  back:\r\n  --back\r\n--TarnwelLog\r\n");

    // Without the verbose flag nothing is measured.
    log.setVerbose(false);
    log.ClearLog();
    log.EnterContext("quiet", true);
    g_fakeNow = 9000;
    log.LeaveContext();
    EXPECT_EQ(textOf(log), "TarnwelLog:\r\n  quiet:\r\n  --quiet\r\n--TarnwelLog\r\n");
}

TEST(LogValues, HelpersFormatTheirValues) {
    _twLogger log;
    log.setTickSource(fakeTick);
    g_fakeNow = 5000;
    log.LogDataLong("long", -7);
    log.LogDataInt64("int64", 5000000000LL);
    log.LogDataUint32("u32", 4000000000u);
    log.LogDataHex("hex", 0xAB39F277u);
    log.LogDataStr("str", "s t");
    log.LogMemoryFailure("inflate", 1ull << 33);
    log.LogWindowsError(5);
    const std::string text = textOf(log);
    EXPECT_TRUE(text.starts_with(
              "TarnwelLog:\r\n  long: -7\r\n  int64: 5000000000\r\n  u32: 4000000000\r\n  hex: 0xab39f277\r\n"
              "  str: s t\r\n  Memory allocation failed.\r\n  failurePoint: inflate\r\n  numBytes: 8589934592\r\n  WindowsError: ")) << text;
    EXPECT_NE(text.find("\r\n  WindowsErrorCode: 0x5\r\n"), std::string::npos);
}

TEST(LogValues, ElapsedMsRules) {
    struct Case {
        std::uint32_t start, now;
        const char* line;  // null: nothing recorded
    };
    const Case cases[] = {
        {100, 100, "  t: Elapsed time: 0 millisec\r\n"},
        {100, 1600, "  t: Elapsed time: 1500 millisec\r\n"},
        {0, 899999999, "  t: Elapsed time: 899999999 millisec\r\n"},
        {0, 900000000, nullptr},
        {200, 100, nullptr},  // clock below the start (wrapped)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        _twLogger log;
        log.setTickSource(fakeTick);
        g_fakeNow = c.now;
        log.LogElapsedMs("t", c.start);
        EXPECT_EQ(textOf(log), std::string("TarnwelLog:\r\n") + (c.line ? c.line : "") + "--TarnwelLog\r\n");
    }
}

TEST(LogDebugFile, MirrorsEachStep) {
    od::test::ScratchDir dir("logdebug");
    const std::string path = dir.file("debug.log");
    _twLogger log;
    log.setTickSource(fakeTick);
    log.setDebugLogFilePath(path);
    g_fakeNow = 10;
    log.EnterContext("Outer", true);
    log.LogError("bad");
    log.LogData("key", "value");
    log.setVerbose(true);
    log.EnterContext("inner", true);
    log.LogInfo("note");
    g_fakeNow = 17;
    log.LeaveContext();
    log.setVerbose(false);
    log.LeaveContext();
    const std::vector<std::uint8_t> bytes = od::test::readFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "Outer:\n"
              "    bad\n"
              "    key: value\r\n"
              "    inner:\n"
              "        note\n"
              "    (leaveContext 7ms)\n"
              "(leaveContext)\n");
}

// Checks that elements nest properly and that text holds no raw '<' or '&'
// outside an entity: enough to catch a missed escape or a missing closer.
bool wellFormed(const std::string& doc) {
    std::vector<std::string> open;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (doc[i] == '&') {
            const std::size_t semi = doc.find(';', i);
            const std::string entity = doc.substr(i, semi == std::string::npos ? 0 : semi - i + 1);
            if (entity != "&lt;" && entity != "&gt;" && entity != "&amp;" && entity != "&quot;" && entity != "&apos;")
                return false;
            continue;
        }
        if (doc[i] != '<') continue;
        const std::size_t close = doc.find('>', i);
        if (close == std::string::npos) return false;
        const std::string tag = doc.substr(i + 1, close - i - 1);
        if (tag.find('<') != std::string::npos) return false;
        i = close;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!' || tag.back() == '/') continue;
        const std::string name = tag.substr(tag[0] == '/' ? 1 : 0, tag.find(' ') - (tag[0] == '/' ? 1 : 0));
        if (tag[0] != '/') {
            if (name != "meta") open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return false;
        } else {
            open.pop_back();
        }
    }
    return open.empty();
}

TEST(LogMarkup, XmlAndHtmlEscapeAndNest) {
    _twLogger log;
    log.EnterContext("A<&>\"B", true);
    log.LogData("t<ag", "v&l>ue");
    log.LogError("bad <x> & \x01 'q'");
    log.EnterContext("empty-but-method-level", true);
    log.LeaveContext();
    log.LeaveContext();
    std::string xml;
    std::string html;
    ASSERT_TRUE(log.GetLogXml(xml));
    ASSERT_TRUE(log.GetLogHtml(html));
    EXPECT_TRUE(wellFormed(xml)) << xml;
    EXPECT_TRUE(wellFormed(html)) << html;
    EXPECT_NE(xml.find("<error>bad &lt;x&gt; &amp; ? &apos;q&apos;</error>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"A&lt;&amp;&gt;&quot;B\""), std::string::npos) << xml;
    EXPECT_NE(html.find("v&amp;l&gt;ue"), std::string::npos) << html;

    od::test::ScratchDir dir("logxml");
    ASSERT_TRUE(log.SaveLogXml(dir.file("log.xml").c_str()));
    const std::vector<std::uint8_t> saved = od::test::readFileBytes(dir.file("log.xml"));
    EXPECT_TRUE(wellFormed(std::string(saved.begin(), saved.end())));
}

TEST(LogNullLog, DiscardsEverything) {
    LogNull log;
    EXPECT_TRUE(log.ClearLog());
    EXPECT_TRUE(log.LeaveContext());
    EXPECT_TRUE(log.LogError("x"));
    std::string text = "stale";
    EXPECT_FALSE(log.GetLogText(text));
    EXPECT_EQ(text, "");
    LogContextExitor scope(log, "ctx");
}

}  // namespace
