// LogEntry2: tree node bookkeeping and the text, XML and HTML renderings.
#include "base/log_entry.h"

namespace {

void indent(std::string& out, unsigned depth) { out.append(2 * static_cast<std::size_t>(depth), ' '); }

// Escapes text for XML and HTML content and attribute values. Control
// characters that XML 1.0 cannot carry at all become '?', so the output
// stays well-formed whatever an archive put into a logged name.
void appendEscaped(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: {
                const auto u = static_cast<unsigned char>(c);
                out += (u < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : c;
            }
        }
    }
}

const char* xmlElementName(LogEntry2::Kind kind) {
    switch (kind) {
        case LogEntry2::Kind::Error: return "error";
        case LogEntry2::Kind::Info: return "info";
        case LogEntry2::Kind::RawText: return "text";
        case LogEntry2::Kind::TagValue: return "data";
        case LogEntry2::Kind::Context: break;
    }
    return "context";
}

}  // namespace

LogEntry2::LogEntry2(Kind kind, const char* tag, const char* value) : kind_(kind) {
    if (tag) tag_.emplace(tag);
    if (value) value_.emplace(value);
}

LogEntry2::~LogEntry2() { marker_ = 0; }

std::unique_ptr<LogEntry2> LogEntry2::makeContext(const char* tag) {
    return std::unique_ptr<LogEntry2>(new LogEntry2(Kind::Context, tag, nullptr));
}

std::unique_ptr<LogEntry2> LogEntry2::makeText(Kind kind, const char* value) {
    return std::unique_ptr<LogEntry2>(new LogEntry2(kind, nullptr, value));
}

std::unique_ptr<LogEntry2> LogEntry2::makeTagValue(const char* tag, const char* value) {
    return std::unique_ptr<LogEntry2>(new LogEntry2(Kind::TagValue, tag, value));
}

LogEntry2* LogEntry2::appendChild(std::unique_ptr<LogEntry2> child) {
    if (!child || !canTakeChild()) return nullptr;
    children_.push_back(std::move(child));
    return children_.back().get();
}

void LogEntry2::removeEmptyLastContext() {
    if (children_.empty()) return;
    const LogEntry2& last = *children_.back();
    if (last.isContext() && last.children_.empty()) children_.pop_back();
}

void LogEntry2::setStartTick(std::uint32_t tick) {
    tickOrDuration_ = tick;
    startRecorded_ = true;
    durationValid_ = false;
}

void LogEntry2::finishDuration(std::uint32_t nowTick) {
    if (!startRecorded_) return;
    tickOrDuration_ = nowTick > tickOrDuration_ ? nowTick - tickOrDuration_ : 0;
    startRecorded_ = false;
    durationValid_ = true;
}

void LogEntry2::renderText(std::string& out, unsigned depth) const {
    switch (kind_) {
        case Kind::Context:
            if (!tag_) return;
            indent(out, depth);
            out += *tag_;
            // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) on
            // "(" + std::to_string(...), wrongly.
            if (durationMs() != 0) {
                out += '(';
                out += std::to_string(durationMs());
                out += "ms)";
            }
            out += ":\r\n";
            for (const auto& child : children_) child->renderText(out, depth + 1);
            indent(out, depth);
            out += "--" + *tag_ + "\r\n";
            return;
        case Kind::TagValue:
            if (!tag_ || !value_) return;
            indent(out, depth);
            out += *tag_ + ": " + *value_ + "\r\n";
            return;
        case Kind::Error:
        case Kind::Info:
        case Kind::RawText:
            if (!value_) return;
            indent(out, depth);
            out += *value_ + "\r\n";
            return;
    }
}

void LogEntry2::renderXml(std::string& out, unsigned depth) const {
    const bool needsTag = kind_ == Kind::Context || kind_ == Kind::TagValue;
    const bool needsValue = kind_ != Kind::Context;
    if ((needsTag && !tag_) || (needsValue && !value_)) return;
    indent(out, depth);
    out += '<';
    out += xmlElementName(kind_);
    if (needsTag) {
        out += " name=\"";
        appendEscaped(out, *tag_);
        out += '"';
    }
    if (kind_ == Kind::Context) {
        if (durationMs() != 0) out += " ms=\"" + std::to_string(durationMs()) + "\"";
        if (children_.empty()) {
            out += "/>\r\n";
            return;
        }
        out += ">\r\n";
        for (const auto& child : children_) child->renderXml(out, depth + 1);
        indent(out, depth);
        out += "</context>\r\n";
        return;
    }
    out += '>';
    appendEscaped(out, *value_);
    out += "</";
    out += xmlElementName(kind_);
    out += ">\r\n";
}

void LogEntry2::renderHtml(std::string& out, unsigned depth) const {
    switch (kind_) {
        case Kind::Context:
            if (!tag_) return;
            indent(out, depth);
            out += "<li><b>";
            appendEscaped(out, *tag_);
            out += "</b>";
            if (durationMs() != 0) out += " (" + std::to_string(durationMs()) + "ms)";
            if (!children_.empty()) {
                out += "\r\n";
                indent(out, depth);
                out += "<ul>\r\n";
                for (const auto& child : children_) child->renderHtml(out, depth + 1);
                indent(out, depth);
                out += "</ul>";
            }
            out += "</li>\r\n";
            return;
        case Kind::TagValue:
            if (!tag_ || !value_) return;
            indent(out, depth);
            out += "<li><i>";
            appendEscaped(out, *tag_);
            out += "</i>: ";
            appendEscaped(out, *value_);
            out += "</li>\r\n";
            return;
        case Kind::Error:
        case Kind::Info:
        case Kind::RawText:
            if (!value_) return;
            indent(out, depth);
            out += kind_ == Kind::Error ? "<li class=\"error\">" : "<li>";
            appendEscaped(out, *value_);
            out += "</li>\r\n";
            return;
    }
}
