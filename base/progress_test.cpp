// Progress monitor: percent values, consumption, heartbeats, the abort check
// and routing of events to the caller's callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/progress_monitor.h"
#include "base/tw_logger.h"

namespace {

std::uint32_t g_now = 0;
std::uint32_t fakeTick() { return g_now; }

// Records what reached the caller and answers with a preset abort.
struct RecordingCallback : TwProgressCallback {
    std::vector<int> percents;
    int abortChecks = 0;
    int abortAtPercent = -1;  // abort when this value arrives
    bool abortOnCheck = false;

    void PercentDone(int pct, bool& abort) override {
        percents.push_back(pct);
        if (pct == abortAtPercent) abort = true;
    }
    void AbortCheck(bool& abort) override {
        ++abortChecks;
        abort = abortOnCheck;
    }
};

struct Fixture {
    RecordingCallback callback;
    PevCallbackRouter router{&callback, PevCallbackRouter::kKindProgressCallback};
    LogNull log;
};

TEST(ProgressPercent, ValuesAndScales) {
    struct Case {
        std::int64_t consumed, total;
        std::uint32_t scale, expected;
    };
    const Case cases[] = {
        {1500000, 3000000, 100, 50},
        {1, 3, 100, 33},
        {0, 0, 100, 100},  // nothing to do counts as done
        {5, -7, 250, 250},
        {9, 10, 1000, 900},
        {5, 10, 100000, 50000},
        {5000000000LL, 10000000000LL, 100000, 50000},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 100000, 100000},
        {std::numeric_limits<std::int64_t>::max(), 10, 100, 100},  // beyond the total is all
        {-5, 10, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.consumed);
        EXPECT_EQ(ProgressMonitor::percentValue(c.consumed, c.total, c.scale), c.expected);
    }
    const std::uint32_t scales[][2] = {{5, 100}, {9, 100}, {10, 10}, {100000, 100000}, {250000, 100000}};
    for (const auto& s : scales) EXPECT_EQ(ProgressMonitor::normalizedScale(s[0]), s[1]) << s[0];
}

TEST(ProgressConsume, ReportsRisingPercentsAndCapsAtTotal) {
    Fixture f;
    _twLogger log;
    log.setProgressDetail(true);
    ProgressMonitor monitor(&f.router, 0, 100, 1000, fakeTick);
    monitor.consumeProgress(5, log);  // 0% still: no event
    monitor.consumeProgress(245, log);
    monitor.consumeProgress(-40, log);  // counts as 0
    monitor.consumeProgress(5000, log);
    monitor.consumeProgress(10, log);  // already at 100: no event
    EXPECT_EQ(f.callback.percents, (std::vector<int>{25, 100}));
    EXPECT_EQ(monitor.consumedAmount(), 1000);
    EXPECT_FALSE(monitor.aborted());
    std::string text;
    log.GetLogText(text);
    EXPECT_NE(text.find("  Amount consumed is greater than the total.\r\n  m_consumed64: 5250\r\n"
                        "  m_totalAmount64: 1000\r\n  percentDoneCB: 100\r\n"),
              std::string::npos)
        << text;
}

TEST(ProgressConsume, FlagsAndAbortFromPercent) {
    Fixture held;
    ProgressMonitor holdBack(&held.router, 0, 100, 100, fakeTick);
    holdBack.setHoldBackFinal(true);
    holdBack.consumeProgress(50, held.log);
    holdBack.consumeProgress(50, held.log);
    EXPECT_EQ(held.callback.percents, (std::vector<int>{50}));

    Fixture quiet;
    ProgressMonitor noPercent(&quiet.router, 0, 100, 100, fakeTick);
    noPercent.setNoPercent(true);
    noPercent.consumeProgress(50, quiet.log);
    EXPECT_TRUE(quiet.callback.percents.empty());
    EXPECT_EQ(noPercent.consumedAmount(), 0);

    Fixture stop;
    stop.callback.abortAtPercent = 40;
    ProgressMonitor monitor(&stop.router, 0, 100, 10, fakeTick);
    monitor.consumeProgress(4, stop.log);
    EXPECT_TRUE(monitor.aborted());
    EXPECT_TRUE(monitor.abortCheck(stop.log));
}

TEST(ProgressConsume, HeartbeatWhenPercentStands) {
    Fixture f;
    g_now = 1000;
    ProgressMonitor monitor(&f.router, 100, 100, 0, fakeTick);  // total 0: no percents
    g_now = 1100;
    monitor.consumeProgress(1, f.log);  // exactly the interval: not yet
    EXPECT_EQ(f.callback.abortChecks, 0);
    g_now = 1101;
    monitor.consumeProgress(1, f.log);
    EXPECT_EQ(f.callback.abortChecks, 1);
    g_now = 1150;
    monitor.consumeProgress(1, f.log);
    EXPECT_EQ(f.callback.abortChecks, 1);
    EXPECT_TRUE(f.callback.percents.empty());
}

TEST(ProgressAbort, WithoutMonitorOnlyTheLogRequestCounts) {
    LogNull log;
    ProgressMonitorPtr holder(nullptr, 100, 100, 1000);
    EXPECT_EQ(holder.get(), nullptr);
    holder.consumeProgress(10, log);
    EXPECT_FALSE(holder.abortCheck(log));
    log.requestAbort();
    EXPECT_TRUE(holder.abortCheck(log));
    EXPECT_FALSE(log.abortRequested());
    EXPECT_FALSE(holder.abortCheck(log));
}

TEST(ProgressAbort, LogRequestAbortsForGood) {
    Fixture f;
    ProgressMonitorPtr holder(&f.router, 0, 100, 1000, fakeTick);
    ASSERT_NE(holder.get(), nullptr);
    EXPECT_FALSE(holder.abortCheck(f.log));  // heartbeats off
    f.log.requestAbort();
    EXPECT_TRUE(holder.abortCheck(f.log));
    EXPECT_FALSE(f.log.abortRequested());
    EXPECT_TRUE(holder.get()->aborted());
    EXPECT_TRUE(holder.abortCheck(f.log));
}

TEST(ProgressAbort, HeartbeatSteps) {
    Fixture f;
    g_now = 5000;
    ProgressMonitor monitor(&f.router, 200, 100, 1000, fakeTick);
    struct Step {
        std::uint32_t now;
        bool abortOnCheck;
        int expectedChecks;
        bool expectedAbort;
    };
    const Step steps[] = {
        {5100, false, 0, false},  // interval not reached
        {5200, false, 1, false},  // heartbeat, callback says go on
        {5300, false, 1, false},
        {100, false, 1, false},   // clock wrapped: restart from here
        {299, true, 1, false},
        {300, true, 2, true},     // heartbeat, callback says stop
        {301, false, 2, true},    // stays aborted without asking again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        g_now = s.now;
        f.callback.abortOnCheck = s.abortOnCheck;
        EXPECT_EQ(monitor.abortCheck(f.log), s.expectedAbort);
        EXPECT_EQ(f.callback.abortChecks, s.expectedChecks);
    }
}

TEST(ProgressAbort, SinkAbortFlagStopsLaterChecks) {
    Fixture f;
    f.callback.abortAtPercent = 100;
    ProgressMonitor first(&f.router, 0, 100, 10, fakeTick);
    first.consumeProgress(10, f.log);
    EXPECT_TRUE(f.router.abortFlag());
    // A second monitor on the same call's router sees the caller's answer.
    ProgressMonitor second(&f.router, 0, 100, 10, fakeTick);
    EXPECT_FALSE(second.aborted());
    EXPECT_TRUE(second.abortCheck(f.log));
}

TEST(ProgressRouter, ForwardsOnlyForKnownKinds) {
    RecordingCallback callback;
    callback.abortOnCheck = true;
    PevCallbackRouter unknown(&callback, 77);
    bool abort = false;
    unknown.raisePercentDone(10, abort);
    unknown.raiseAbortCheck(abort);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(callback.percents.empty());
    EXPECT_EQ(callback.abortChecks, 0);

    PevCallbackRouter router(&callback, PevCallbackRouter::kKindProgressCallback);
    router.raisePercentDone(42, abort);
    EXPECT_FALSE(abort);
    EXPECT_FALSE(router.abortFlag());
    router.raiseAbortCheck(abort);
    EXPECT_TRUE(abort);
    EXPECT_TRUE(router.abortFlag());
    EXPECT_EQ(callback.percents, (std::vector<int>{42}));

    PevCallbackRouter empty(nullptr, PevCallbackRouter::kKindProgressCallback);
    bool untouched = false;
    empty.raiseAbortCheck(untouched);
    EXPECT_FALSE(untouched);
}

}  // namespace
