// The sink write of _twOutput: byte count, Adler-32, raw-write failure and
// the progress monitor's abort.
#include "codec/output.h"

#include <gtest/gtest.h>

#include "base/progress_monitor.h"
#include "codec/inflate_test_support.h"

namespace od::test {
namespace {

// Asks to abort at every event.
struct AbortingCallback : TwProgressCallback {
    int events = 0;
    void PercentDone(int, bool& abort) override {
        ++events;
        abort = true;
    }
    void AbortCheck(bool& abort) override {
        ++events;
        abort = true;
    }
};

TEST(Output, CountsBytesAndComputesAdler32) {
    VectorOutput out;
    RecordingLog log;
    _twIoParams io;
    out.setComputeAdler32(true);
    EXPECT_TRUE(out.writeBytes("Wiki", 4, io, log));
    EXPECT_TRUE(out.writeBytes("pedia", 5, io, log));
    EXPECT_TRUE(out.writeBytes(nullptr, 0, io, log));
    EXPECT_EQ(out.bytesWritten(), 9u);
    EXPECT_EQ(out.adler32(), 0x11E60398u);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Output, FailedRawWriteIsLoggedAndRemembered) {
    FailingOutput out;
    RecordingLog log;
    _twIoParams io;
    EXPECT_FALSE(out.writeBytes("x", 1, io, log));
    EXPECT_TRUE(out.writeFailed());
    EXPECT_EQ(out.bytesWritten(), 0u);
    EXPECT_EQ(log.lines, std::vector<std::string>{"E:Failed to write bytes."});
}

TEST(Output, ProgressAbortStopsTheWrite) {
    for (bool reportBytes : {true, false}) {
        SCOPED_TRACE(reportBytes);
        AbortingCallback callback;
        PevCallbackRouter router(&callback, PevCallbackRouter::kKindProgressCallback);
        ProgressMonitor monitor(&router, 0, 100, 8);  // 4 bytes: 50 %
        VectorOutput out;
        out.setReportBytes(reportBytes);
        RecordingLog log;
        if (!reportBytes) log.requestAbort();  // only the abort check sees it
        _twIoParams io;
        io.progressMonitor = &monitor;
        EXPECT_FALSE(out.writeBytes("data", 4, io, log));
        EXPECT_TRUE(out.writeFailed());
        EXPECT_TRUE(log.has("E:Output aborted by application callback."));
        EXPECT_EQ(monitor.consumedAmount(), reportBytes ? 4 : 0);
    }
}

}  // namespace
}  // namespace od::test
