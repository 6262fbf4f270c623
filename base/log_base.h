// LogBase: the log every component function receives as its last argument,
// LogNull that discards everything, and LogContextExitor, the scope object
// that opens a named context and closes it again.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>

class ClsBase;

namespace od {
// A millisecond tick counter that wraps at 2^32. Logs and progress monitors
// read od::sys::tickCount() unless a test hands them another source.
using TickSource = std::uint32_t (*)();
}  // namespace od

class LogBase {
public:
    LogBase() = default;
    virtual ~LogBase();
    LogBase(const LogBase&) = delete;
    LogBase& operator=(const LogBase&) = delete;

    // Renderings of the tree; the text form is the last-error text. All of
    // them produce UTF-8 and report false when there is nothing to render.
    virtual bool GetLogXml(std::string& out);
    virtual bool GetLogHtml(std::string& out);
    virtual bool GetLogText(std::string& out);
    virtual bool SaveLogXml(const char* path);

    virtual bool LogError(const char* text);
    virtual bool LogInfo(const char* text);
    virtual bool LogRawText(const char* text);
    virtual bool ClearLog();
    virtual bool EnterContext(const char* name, bool flag);
    virtual bool LeaveContext();
    virtual bool LogData(const char* tag, const char* value);
    virtual void DebugLine(const char* text);
    virtual void DebugData(const char* tag, const char* value);
    virtual void DebugDataLong(const char* tag, std::int32_t value);

    // Value helpers: each returns at once (reporting success) while the log is
    // suppressed, then records through LogData or LogError.
    bool LogDataLong(const char* tag, std::int32_t value);
    bool LogDataInt64(const char* tag, std::int64_t value);
    bool LogDataUint32(const char* tag, std::uint32_t value);
    // The log speaks UTF-8: the text types above it hand over their UTF-8
    // form (XString through getUtf8, StringBuffer through data).
    template <class Text>
        requires requires(const Text& t) { { t.getUtf8() } -> std::convertible_to<const char*>; }
    bool LogDataX(const char* tag, const Text& value) {
        if (isSuppressed()) return true;
        return LogData(tag, value.getUtf8());
    }
    template <class Text>
        requires requires(const Text& t) { { t.data() } -> std::convertible_to<const char*>; }
    bool LogDataSb(const char* tag, const Text& value) {
        if (isSuppressed()) return true;
        return LogData(tag, value.data());
    }
    bool LogDataStr(const char* tag, const std::string& value);
    bool LogDataHex(const char* tag, std::uint32_t value);
    bool LogElapsedMs(const char* tag, std::uint32_t startTick);
    bool LogLastWindowsError();
    bool LogWindowsError(std::uint32_t code);
    bool LogMemoryFailure(const char* failurePoint, std::uint64_t numBytes);

    // Suppression: while set, recording operations do nothing.
    void PushSuppress(bool value);
    void PopSuppress();
    bool isSuppressed() const { return suppress_; }

    bool verbose() const { return verbose_; }
    void setVerbose(bool value) { verbose_ = value; }

    // The clock behind durations and elapsed times (null: the system's).
    void setTickSource(od::TickSource source) { tickSource_ = source; }
    std::uint32_t tickNow() const;

    // Extra detail of the progress monitor (off unless a caller asks for it).
    bool progressDetail() const { return progressDetail_; }
    void setProgressDetail(bool value) { progressDetail_ = value; }

    // Abort request: set by a caller from any thread, consumed by the abort
    // check of the running operation and cleared at each public method's start.
    void requestAbort() { abortRequest_.store(true); }
    bool abortRequested() const { return abortRequest_.load(); }
    void clearAbortRequest() { abortRequest_.store(false); }

protected:
    bool suppress_ = false;

private:
    static constexpr unsigned kMaxSavedSuppress = 64;
    std::array<bool, kMaxSavedSuppress> savedSuppress_{};
    unsigned savedCount_ = 0;
    bool verbose_ = false;
    bool progressDetail_ = false;
    std::atomic<bool> abortRequest_{false};
    od::TickSource tickSource_ = nullptr;
};

// Discards everything; clear and leave report true.
class LogNull : public LogBase {
public:
    bool ClearLog() override { return true; }
    bool LeaveContext() override { return true; }
};

// Opens a context for the lifetime of the scope.
class LogContextExitor {
public:
    static constexpr std::uint32_t kMarker = 0xCC38A8B8;

    // EnterContext(name, true) on the log, unless it is absent.
    LogContextExitor(LogBase* log, const char* name);
    LogContextExitor(LogBase& log, const char* name) : LogContextExitor(&log, name) {}
    // enterContextBase on the object's own log: clears it, opens the
    // method's context and writes the standard lines.
    LogContextExitor(ClsBase* object, const char* methodName);
    ~LogContextExitor();
    LogContextExitor(const LogContextExitor&) = delete;
    LogContextExitor& operator=(const LogContextExitor&) = delete;

private:
    std::uint32_t marker_ = kMarker;
    LogBase* log_ = nullptr;
};
