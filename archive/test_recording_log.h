// Test helper: a log that keeps what it is given as lines, "E:" for errors,
// "I:" for information, "tag=value" for named values and "<name>" / "</>"
// for contexts, so tests can compare a failure's lines exactly.
#pragma once

#include <string>
#include <vector>

#include "archive/log_base.h"

namespace od::test {

class RecordingLog : public LogBase {
public:
    bool LogError(const char* text) override { return add(std::string("E:") + text); }
    bool LogInfo(const char* text) override { return add(std::string("I:") + text); }
    bool LogData(const char* tag, const char* value) override {
        return add(std::string(tag) + "=" + (value ? value : "(NULL)"));
    }
    bool EnterContext(const char* name, bool) override { return add(std::string("<") + name + ">"); }
    bool LeaveContext() override { return add("</>"); }
    bool ClearLog() override {
        lines.clear();
        return true;
    }

    // The lines without the context markers.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.empty() || (line.front() != '<')) out.push_back(line);
        return out;
    }

    std::vector<std::string> lines;

private:
    bool add(std::string line) {
        if (isSuppressed()) return true;
        lines.push_back(std::move(line));
        return true;
    }
};

}  // namespace od::test
