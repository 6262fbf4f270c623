// LogEntry2: one node of the error log tree (a context with its children, an
// error, an information line, raw text or a tag/value pair) and its three
// renderings. All text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LogEntry2 {
public:
    static constexpr std::uint32_t kMarker = 0x62CB09E3;
    // A runaway loop that logs per item must not grow the tree without bound.
    static constexpr std::size_t kMaxChildren = 10000;

    enum class Kind : char { Context = 'C', Error = 'E', Info = 'I', RawText = 'X', TagValue = 'T' };

    // A missing tag or value (null) makes a node that the renderings skip.
    static std::unique_ptr<LogEntry2> makeContext(const char* tag);
    static std::unique_ptr<LogEntry2> makeText(Kind kind, const char* value);
    static std::unique_ptr<LogEntry2> makeTagValue(const char* tag, const char* value);

    ~LogEntry2();
    LogEntry2(const LogEntry2&) = delete;
    LogEntry2& operator=(const LogEntry2&) = delete;

    bool isValid() const { return marker_ == kMarker; }
    Kind kind() const { return kind_; }
    bool isContext() const { return kind_ == Kind::Context; }
    const std::vector<std::unique_ptr<LogEntry2>>& children() const { return children_; }

    bool canTakeChild() const { return isContext() && children_.size() < kMaxChildren; }
    // Appends when the node can take a child; returns the stored node or null.
    LogEntry2* appendChild(std::unique_ptr<LogEntry2> child);
    // Drops the last child when it is a context with no children.
    void removeEmptyLastContext();

    // Duration measurement: a start tick, later turned into milliseconds.
    void setStartTick(std::uint32_t tick);
    void finishDuration(std::uint32_t nowTick);
    bool durationValid() const { return durationValid_; }
    std::uint32_t durationMs() const { return durationValid_ ? tickOrDuration_ : 0; }

    // Renders this node at the given depth (two spaces per level), CR LF lines.
    void renderText(std::string& out, unsigned depth) const;
    void renderXml(std::string& out, unsigned depth) const;
    void renderHtml(std::string& out, unsigned depth) const;

private:
    LogEntry2(Kind kind, const char* tag, const char* value);

    std::uint32_t marker_ = kMarker;
    std::vector<std::unique_ptr<LogEntry2>> children_;
    std::uint32_t tickOrDuration_ = 0;
    bool durationValid_ = false;
    bool startRecorded_ = false;
    Kind kind_;
    std::optional<std::string> tag_;
    std::optional<std::string> value_;
};
