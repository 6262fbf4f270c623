// LogBase defaults (record nothing), its value helpers and suppression
// stack, and LogContextExitor.
#include "base/log_base.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/cls_base.h"
#include "base/system.h"

namespace {

// Elapsed times at or above this are taken as a clock mix-up, not a duration.
constexpr std::uint32_t kMaxElapsedMs = 900000000;

}  // namespace

LogBase::~LogBase() = default;

std::uint32_t LogBase::tickNow() const { return tickSource_ ? tickSource_() : od::sys::tickCount(); }

bool LogBase::GetLogXml(std::string& out) {
    out.clear();
    return false;
}

bool LogBase::GetLogHtml(std::string& out) {
    out.clear();
    return false;
}

bool LogBase::GetLogText(std::string& out) {
    out.clear();
    return false;
}

bool LogBase::SaveLogXml(const char*) { return false; }
bool LogBase::LogError(const char*) { return true; }
bool LogBase::LogInfo(const char*) { return true; }
bool LogBase::LogRawText(const char*) { return true; }
bool LogBase::ClearLog() { return false; }
bool LogBase::EnterContext(const char*, bool) { return true; }
bool LogBase::LeaveContext() { return false; }
bool LogBase::LogData(const char*, const char*) { return true; }
void LogBase::DebugLine(const char*) {}
void LogBase::DebugData(const char*, const char*) {}
void LogBase::DebugDataLong(const char*, std::int32_t) {}

bool LogBase::LogDataLong(const char* tag, std::int32_t value) {
    if (suppress_) return true;
    return LogData(tag, std::to_string(value).c_str());
}

bool LogBase::LogDataInt64(const char* tag, std::int64_t value) {
    if (suppress_) return true;
    return LogData(tag, std::to_string(value).c_str());
}

bool LogBase::LogDataUint32(const char* tag, std::uint32_t value) {
    if (suppress_) return true;
    return LogData(tag, std::to_string(value).c_str());
}

bool LogBase::LogDataStr(const char* tag, const std::string& value) {
    if (suppress_) return true;
    return LogData(tag, value.c_str());
}

bool LogBase::LogDataHex(const char* tag, std::uint32_t value) {
    if (suppress_) return true;
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, value);
    return LogData(tag, text);
}

bool LogBase::LogElapsedMs(const char* tag, std::uint32_t startTick) {
    if (suppress_) return true;
    const std::uint32_t now = tickNow();
    if (now < startTick) return true;
    const std::uint32_t elapsed = now - startTick;
    if (elapsed >= kMaxElapsedMs) return true;
    char text[48];
    std::snprintf(text, sizeof text, "Elapsed time: %" PRIu32 " millisec", elapsed);
    return LogData(tag, text);
}

bool LogBase::LogLastWindowsError() {
    // Read the code before anything else can overwrite it.
    const std::uint32_t code = od::sys::lastErrorCode();
    return LogWindowsError(code);
}

bool LogBase::LogWindowsError(std::uint32_t code) {
    if (suppress_) return true;
    LogData("WindowsError", od::sys::errorMessage(code).c_str());
    return LogDataHex("WindowsErrorCode", code);
}

bool LogBase::LogMemoryFailure(const char* failurePoint, std::uint64_t numBytes) {
    if (suppress_) return true;
    LogError("Memory allocation failed.");
    LogData("failurePoint", failurePoint);
    return LogData("numBytes", std::to_string(numBytes).c_str());
}

void LogBase::PushSuppress(bool value) {
    if (savedCount_ >= kMaxSavedSuppress) return;
    savedSuppress_[savedCount_++] = suppress_;
    suppress_ = value;
}

void LogBase::PopSuppress() {
    if (savedCount_ == 0) return;
    suppress_ = savedSuppress_[--savedCount_];
}

LogContextExitor::LogContextExitor(LogBase* log, const char* name) : log_(log) {
    if (log_) log_->EnterContext(name, true);
}

LogContextExitor::LogContextExitor(ClsBase* object, const char* methodName) {
    if (!object) return;
    object->enterContextBase(methodName);
    log_ = &object->log();
}

LogContextExitor::~LogContextExitor() {
    if (marker_ != kMarker) return;
    if (log_) log_->LeaveContext();
    marker_ = 0;
}
