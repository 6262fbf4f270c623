// _twErrorLog: the log tree as a stack of open contexts over the root.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/log_entry.h"

class _twErrorLog {
public:
    explicit _twErrorLog(const char* rootName);

    // Deletes the whole tree and starts again with a fresh root.
    void reset(const char* rootName);

    LogEntry2& root() { return *root_; }
    const LogEntry2& root() const { return *root_; }
    LogEntry2& current() { return *stack_.back(); }
    std::size_t openCount() const { return stack_.size(); }

    // Appends a node to the current context; null when it cannot take one.
    LogEntry2* append(std::unique_ptr<LogEntry2> node);
    // Appends a context and makes it current; null when it cannot take one.
    LogEntry2* pushContext(std::unique_ptr<LogEntry2> context);
    // Closes the current context (never the root) and returns it, or null.
    LogEntry2* popContext();

private:
    std::unique_ptr<LogEntry2> root_;
    std::vector<LogEntry2*> stack_;  // root first; the nodes are owned by the tree
};
