// ProgressMonitor: the per-call progress and abort monitor that long
// operations are handed, and ProgressMonitorPtr, the holder a public call
// creates it in (empty when the caller registered no callback).
#pragma once

#include <cstdint>
#include <memory>

#include "base/log_base.h"
#include "base/progress_event.h"

class ProgressMonitor {
public:
    static constexpr std::uint32_t kMarker = 0x62CB09E3;
    static constexpr std::uint32_t kMinScale = 10;
    static constexpr std::uint32_t kMaxScale = 100000;

    // sink may be null (events are then dropped). A negative total counts as 0.
    ProgressMonitor(ProgressEvent* sink, std::uint32_t heartbeatMs, std::uint32_t percentScale,
                    std::int64_t totalAmount, od::TickSource ticks = nullptr);
    ~ProgressMonitor();
    ProgressMonitor(const ProgressMonitor&) = delete;
    ProgressMonitor& operator=(const ProgressMonitor&) = delete;

    bool isValid() const { return marker_ == kMarker; }

    // Counts amount (bytes) as done and raises a percent-done event when the
    // value rose, or a heartbeat when none was due for a while.
    void consumeProgress(std::int64_t amount, LogBase& log);
    // True when the call should stop; consumes the log's abort request.
    bool abortCheck(LogBase& log);

    bool aborted() const { return aborted_; }
    std::int64_t totalAmount() const { return total_; }
    std::int64_t consumedAmount() const { return consumed_; }
    std::uint32_t percentScale() const { return scale_; }
    std::uint32_t lastPercentSent() const { return lastPercent_; }
    std::uint32_t startTick() const { return startTick_; }

    void setNoPercent(bool value) { noPercent_ = value; }
    void setNoHeartbeats(bool value) { noHeartbeats_ = value; }
    // Keeps the final value (equal to the scale) back, for a caller that
    // sends it itself once the whole call has finished.
    void setHoldBackFinal(bool value) { holdBackFinal_ = value; }

    static std::uint32_t normalizedScale(std::uint32_t scale);
    // scale x consumed / total, in 64-bit integers; the scale when total <= 0.
    static std::uint32_t percentValue(std::int64_t consumed, std::int64_t total, std::uint32_t scale);

private:
    std::uint32_t now() const;
    bool heartbeatsOn() const { return heartbeatMs_ != 0 && !noHeartbeats_; }
    bool percentOn() const { return !noPercent_ && total_ > 0; }
    std::uint32_t currentPercent() const;
    bool raiseAbortCheck();

    std::uint32_t marker_ = kMarker;
    ProgressEvent* sink_;
    bool aborted_ = false;
    od::TickSource ticks_;
    std::uint32_t startTick_;
    std::int64_t total_;
    std::int64_t consumed_ = 0;
    std::uint32_t lastPercent_ = 0;
    std::uint32_t lastActivityTick_;
    std::uint32_t lastHeartbeatTick_;
    std::uint32_t heartbeatMs_;
    std::uint32_t scale_;
    bool noPercent_ = false;
    bool noHeartbeats_ = false;
    bool holdBackFinal_ = false;
};

class ProgressMonitorPtr {
public:
    // Holds a monitor only when there is a sink to report to.
    ProgressMonitorPtr(ProgressEvent* sink, std::uint32_t heartbeatMs, std::uint32_t percentScale,
                       std::int64_t totalAmount, od::TickSource ticks = nullptr);
    ~ProgressMonitorPtr();
    ProgressMonitorPtr(const ProgressMonitorPtr&) = delete;
    ProgressMonitorPtr& operator=(const ProgressMonitorPtr&) = delete;

    ProgressMonitor* get() const { return monitor_.get(); }

    void consumeProgress(std::int64_t amount, LogBase& log);
    // Without a monitor only the log's abort request can stop the call.
    bool abortCheck(LogBase& log);

private:
    std::unique_ptr<ProgressMonitor> monitor_;
};
