// _twLogger: the error log every implementation object owns. It records the
// tree under its own (leaf) lock, renders it, and optionally mirrors each
// step to a debug log file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/crit_sec.h"
#include "base/error_log.h"
#include "base/log_base.h"

class _twLogger : public LogBase, public TarnwelCritSec {
public:
    static constexpr const char* kRootName = "TarnwelLog";

    _twLogger();
    ~_twLogger() override;

    bool GetLogXml(std::string& out) override;
    bool GetLogHtml(std::string& out) override;
    bool GetLogText(std::string& out) override;
    bool SaveLogXml(const char* path) override;

    bool LogError(const char* text) override;
    bool LogInfo(const char* text) override;
    bool LogRawText(const char* text) override;
    bool ClearLog() override;
    bool EnterContext(const char* name, bool flag) override;
    bool LeaveContext() override;
    bool LogData(const char* tag, const char* value) override;
    void DebugLine(const char* text) override;
    void DebugData(const char* tag, const char* value) override;
    void DebugDataLong(const char* tag, std::int32_t value) override;

    // UTF-8 path of a file that every step is also appended to; empty = none.
    void setDebugLogFilePath(const std::string& path);
    std::string debugLogFilePath();

private:
    enum class RenderForm { Text, Xml, Html };
    bool render(std::string& out, RenderForm form);
    _twErrorLog* tree();  // created on first use; null when that failed
    bool appendText(LogEntry2::Kind kind, const char* text);
    bool debugOn() const { return !debugLogPath_.empty(); }
    void debugWrite(const std::string& line);
    std::string debugIndent() const;

    std::unique_ptr<_twErrorLog> tree_;
    std::uint32_t debugDepth_ = 0;
    std::string debugLogPath_;
};
