// _twLogger: recording, rendering and the debug log file.
#include "base/tw_logger.h"

#include <filesystem>
#include <fstream>
#include <new>

namespace {

// Writes bytes to a file named by UTF-8 text; appends when asked. Reports
// false when the file cannot be opened or written.
bool writeFileUtf8Path(const std::string& path, const std::string& bytes, bool append) {
    try {
        const std::filesystem::path fsPath(std::u8string(path.begin(), path.end()));
        std::ofstream file(fsPath, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        if (!file) return false;
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(file);
    } catch (const std::exception&) {
        return false;  // a path the platform cannot represent
    }
}

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tags become single tokens: outer white space dropped, inner spaces "_".
std::string cleanTag(const char* tag) {
    std::string s(tag ? tag : "");
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isTrimmed(s[begin])) ++begin;
    while (end > begin && isTrimmed(s[end - 1])) --end;
    s = s.substr(begin, end - begin);
    for (char& c : s) {
        if (c == ' ') c = '_';
    }
    return s;
}

}  // namespace

_twLogger::_twLogger() = default;
_twLogger::~_twLogger() = default;

_twErrorLog* _twLogger::tree() {
    if (!tree_) {
        try {
            tree_ = std::make_unique<_twErrorLog>(kRootName);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return tree_.get();
}

bool _twLogger::render(std::string& out, RenderForm form) {
    CritSecExitor lock(this);
    out.clear();
    _twErrorLog* log = tree();
    if (!log) return false;
    switch (form) {
        case RenderForm::Text:
            log->root().renderText(out, 0);
            break;
        case RenderForm::Xml:
            log->root().renderXml(out, 0);
            break;
        case RenderForm::Html:
            out += "<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\"><title>";
            out += kRootName;
            out += "</title></head>\r\n<body>\r\n<ul>\r\n";
            log->root().renderHtml(out, 0);
            out += "</ul>\r\n</body>\r\n</html>\r\n";
            break;
    }
    return true;
}

bool _twLogger::GetLogText(std::string& out) { return render(out, RenderForm::Text); }
bool _twLogger::GetLogXml(std::string& out) { return render(out, RenderForm::Xml); }
bool _twLogger::GetLogHtml(std::string& out) { return render(out, RenderForm::Html); }

bool _twLogger::SaveLogXml(const char* path) {
    if (!path) return false;
    std::string xml;
    if (!GetLogXml(xml)) return false;
    return writeFileUtf8Path(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + xml, false);
}

bool _twLogger::appendText(LogEntry2::Kind kind, const char* text) {
    if (suppress_ || !text) return true;
    CritSecExitor lock(this);
    _twErrorLog* log = tree();
    if (!log) return false;
    log->append(LogEntry2::makeText(kind, text));
    if (kind != LogEntry2::Kind::RawText && debugOn()) debugWrite(debugIndent() + text + "\n");
    return true;
}

bool _twLogger::LogError(const char* text) { return appendText(LogEntry2::Kind::Error, text); }
bool _twLogger::LogInfo(const char* text) { return appendText(LogEntry2::Kind::Info, text); }
bool _twLogger::LogRawText(const char* text) { return appendText(LogEntry2::Kind::RawText, text); }

bool _twLogger::ClearLog() {
    CritSecExitor lock(this);
    debugDepth_ = 0;
    _twErrorLog* log = tree();
    if (!log) return false;
    try {
        log->reset(kRootName);
    } catch (const std::bad_alloc&) {
        tree_.reset();
        return false;
    }
    return true;
}

bool _twLogger::EnterContext(const char* name, bool /*flag*/) {
    if (suppress_) return true;
    CritSecExitor lock(this);
    _twErrorLog* log = tree();
    if (!log) return false;
    if (log->current().canTakeChild()) {
        auto context = LogEntry2::makeContext(name);
        if (verbose()) context->setStartTick(tickNow());
        log->pushContext(std::move(context));
    }
    if (debugOn()) debugWrite(debugIndent() + (name ? name : "") + ":\n");
    ++debugDepth_;
    return true;
}

bool _twLogger::LeaveContext() {
    if (suppress_) return true;
    CritSecExitor lock(this);
    _twErrorLog* log = tree();
    if (!log) return false;
    if (debugDepth_ > 0) --debugDepth_;
    LogEntry2* closed = log->popContext();
    if (closed && verbose()) closed->finishDuration(tickNow());
    if (debugOn()) {
        const bool timed = closed && closed->durationValid();
        debugWrite(debugIndent() + (timed ? "(leaveContext " + std::to_string(closed->durationMs()) + "ms)\n"
                                          : std::string("(leaveContext)\n")));
    }
    // A nested step that recorded nothing leaves no trace; the method's own
    // context (directly under the root) always stays.
    if (closed && log->openCount() > 1) log->current().removeEmptyLastContext();
    return true;
}

bool _twLogger::LogData(const char* tag, const char* value) {
    if (suppress_) return true;
    const std::string cleaned = cleanTag(tag);
    if (cleaned.empty()) return false;
    const char* stored = value ? value : "(NULL)";
    CritSecExitor lock(this);
    _twErrorLog* log = tree();
    if (!log) return false;
    log->append(LogEntry2::makeTagValue(cleaned.c_str(), stored));
    if (debugOn()) debugWrite(debugIndent() + cleaned + ": " + stored + "\r\n");
    return true;
}

void _twLogger::DebugLine(const char* text) {
    CritSecExitor lock(this);
    if (!text || !debugOn()) return;
    debugWrite(debugIndent() + text + "\n");
}

void _twLogger::DebugData(const char* tag, const char* value) {
    CritSecExitor lock(this);
    if (!tag || !debugOn()) return;
    debugWrite(debugIndent() + tag + ": " + (value ? value : "(NULL)") + "\r\n");
}

void _twLogger::DebugDataLong(const char* tag, std::int32_t value) {
    DebugData(tag, std::to_string(value).c_str());
}

void _twLogger::setDebugLogFilePath(const std::string& path) {
    CritSecExitor lock(this);
    debugLogPath_ = path;
}

std::string _twLogger::debugLogFilePath() {
    CritSecExitor lock(this);
    return debugLogPath_;
}

std::string _twLogger::debugIndent() const { return std::string(4 * static_cast<std::size_t>(debugDepth_), ' '); }

void _twLogger::debugWrite(const std::string& line) {
    // Opened and closed per line so the file survives a crash mid-call.
    writeFileUtf8Path(debugLogPath_, line, true);
}
