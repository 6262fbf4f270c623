// The installer's log: one time-stamped line per step, appended to a fixed
// file only when its folder exists, and the console that receives the two
// standard-output diagnostics.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace od::installer {

// Where every installer step writes its line.
class InstallerLog {
public:
    virtual ~InstallerLog() = default;
    virtual void WriteLog(const std::wstring& message) = 0;
};

// The standard output stream of the process (diagnostics only).
class Console {
public:
    virtual ~Console() = default;
    virtual void Write(const std::string& text) = 0;
};

class StdoutConsole final : public Console {
public:
    void Write(const std::string& text) override;
};

using LocalClock = std::function<SYSTEMTIME()>;
SYSTEMTIME SystemLocalTime();

inline constexpr wchar_t kLogFilePath[] = L"c:\\logs\\odzipexe.log";

// "[dd.mm.yyyy hh::mm::ss,mmm] - message" and the line end as the file gets
// them: every LF becomes CR LF, characters up to U+00FF one byte each, those
// above as UTF-8.
std::string FormatLogLine(const SYSTEMTIME& time, const std::wstring& message);

class FileInstallerLog final : public InstallerLog {
public:
    explicit FileInstallerLog(std::wstring path = kLogFilePath, LocalClock clock = SystemLocalTime);

    // Opens the file for appending (never creating its folder, never through
    // a link at the folder or the file), writes the line in one call and
    // closes it again; any failure or refusal drops the line.
    void WriteLog(const std::wstring& message) override;

private:
    std::wstring path_;
    LocalClock clock_;
};

}  // namespace od::installer
