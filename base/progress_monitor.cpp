// ProgressMonitor: percent computation, progress consumption, heartbeats
// and the abort check.
#include "base/progress_monitor.h"

#include <limits>

#include "base/system.h"

namespace {

// Totals above this are scaled down first so scale x consumed fits easily.
constexpr std::int64_t kPercentTotalLimit = 1000000;

}  // namespace

ProgressMonitor::ProgressMonitor(ProgressEvent* sink, std::uint32_t heartbeatMs, std::uint32_t percentScale,
                                 std::int64_t totalAmount, od::TickSource ticks)
    : sink_(sink),
      ticks_(ticks),
      startTick_(now()),
      total_(totalAmount < 0 ? 0 : totalAmount),
      lastActivityTick_(startTick_),
      lastHeartbeatTick_(startTick_),
      heartbeatMs_(heartbeatMs),
      scale_(normalizedScale(percentScale)) {}

ProgressMonitor::~ProgressMonitor() { marker_ = 0; }

std::uint32_t ProgressMonitor::now() const { return ticks_ ? ticks_() : od::sys::tickCount(); }

std::uint32_t ProgressMonitor::normalizedScale(std::uint32_t scale) {
    if (scale < kMinScale) return 100;
    return scale > kMaxScale ? kMaxScale : scale;
}

std::uint32_t ProgressMonitor::percentValue(std::int64_t consumed, std::int64_t total, std::uint32_t scale) {
    if (total <= 0) return scale;
    // Out-of-range amounts would overflow the product; they mean 0 or all.
    if (consumed < 0) consumed = 0;
    if (consumed > total) consumed = total;
    while (total > kPercentTotalLimit) {
        total /= 10;
        consumed /= 10;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(scale) * consumed / total);
}

std::uint32_t ProgressMonitor::currentPercent() const { return percentValue(consumed_, total_, scale_); }

void ProgressMonitor::consumeProgress(std::int64_t amount, LogBase& log) {
    if (!isValid()) return;
    if (amount < 0) amount = 0;
    std::uint32_t before = 0;
    if (percentOn()) {
        before = currentPercent();
        const std::int64_t room = std::numeric_limits<std::int64_t>::max() - consumed_;
        consumed_ = amount > room ? std::numeric_limits<std::int64_t>::max() : consumed_ + amount;
        if (consumed_ > total_) {
            if (log.progressDetail()) {
                log.LogInfo("Amount consumed is greater than the total.");
                log.LogDataInt64("m_consumed64", consumed_);
                log.LogDataInt64("m_totalAmount64", total_);
            }
            consumed_ = total_;
        }
    }
    const std::uint32_t value = percentOn() ? currentPercent() : 0;
    if (!sink_) return;

    bool abort = false;
    if (percentOn() && value > before && value > lastPercent_) {
        lastActivityTick_ = now();
        if (!(holdBackFinal_ && value == scale_)) {
            lastPercent_ = value;
            if (log.progressDetail()) log.LogDataUint32("percentDoneCB", value);
            sink_->raisePercentDone(value, abort);
        }
    } else if (heartbeatsOn()) {
        const std::uint32_t t = now();
        if (t - lastActivityTick_ > heartbeatMs_) {
            lastActivityTick_ = t;
            lastHeartbeatTick_ = t;
            sink_->raiseAbortCheck(abort);
        }
    }
    if (abort) aborted_ = true;
}

bool ProgressMonitor::abortCheck(LogBase& log) {
    if (!isValid()) {
        log.LogError("Invalid ProgressMonitor Object!");
        return true;
    }
    if (log.abortRequested()) {
        aborted_ = true;
        log.clearAbortRequest();
        return true;
    }
    if (aborted_) return true;
    if (sink_ && sink_->isValidEvent() && sink_->abortFlag()) return true;
    if (!heartbeatsOn()) return false;

    const std::uint32_t t = now();
    if (t <= lastHeartbeatTick_) {
        lastHeartbeatTick_ = t;  // the counter wrapped: start measuring again
        return false;
    }
    if (t - lastHeartbeatTick_ < heartbeatMs_) return false;
    lastHeartbeatTick_ = t;
    lastActivityTick_ = t;
    return raiseAbortCheck();
}

bool ProgressMonitor::raiseAbortCheck() {
    if (!sink_) return false;
    bool abort = false;
    sink_->raiseAbortCheck(abort);
    if (abort) aborted_ = true;
    return abort;
}

ProgressMonitorPtr::ProgressMonitorPtr(ProgressEvent* sink, std::uint32_t heartbeatMs, std::uint32_t percentScale,
                                       std::int64_t totalAmount, od::TickSource ticks) {
    if (sink) monitor_ = std::make_unique<ProgressMonitor>(sink, heartbeatMs, percentScale, totalAmount, ticks);
}

ProgressMonitorPtr::~ProgressMonitorPtr() = default;

void ProgressMonitorPtr::consumeProgress(std::int64_t amount, LogBase& log) {
    if (monitor_) monitor_->consumeProgress(amount, log);
}

bool ProgressMonitorPtr::abortCheck(LogBase& log) {
    if (monitor_) return monitor_->abortCheck(log);
    if (!log.abortRequested()) return false;
    log.clearAbortRequest();
    return true;
}
