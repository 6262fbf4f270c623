// _twErrorLog: stack of open contexts over the owned tree.
#include "base/error_log.h"

_twErrorLog::_twErrorLog(const char* rootName) { reset(rootName); }

void _twErrorLog::reset(const char* rootName) {
    stack_.clear();
    root_ = LogEntry2::makeContext(rootName);
    stack_.push_back(root_.get());
}

LogEntry2* _twErrorLog::append(std::unique_ptr<LogEntry2> node) { return current().appendChild(std::move(node)); }

LogEntry2* _twErrorLog::pushContext(std::unique_ptr<LogEntry2> context) {
    LogEntry2* stored = append(std::move(context));
    if (stored) stack_.push_back(stored);
    return stored;
}

LogEntry2* _twErrorLog::popContext() {
    if (stack_.size() <= 1) return nullptr;
    LogEntry2* closed = stack_.back();
    stack_.pop_back();
    return closed;
}
