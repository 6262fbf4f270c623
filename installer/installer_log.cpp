#include "installer/installer_log.h"

#include <cstdio>

#include "installer/wide_string.h"

namespace od::installer {

void StdoutConsole::Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

SYSTEMTIME SystemLocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

namespace {

std::wstring TimeStamp(const SYSTEMTIME& t) {
    return Number(t.wDay, 2) + L"." + Number(t.wMonth, 2) + L"." + Number(t.wYear) + L" " +
           Number(t.wHour, 2) + L"::" + Number(t.wMinute, 2) + L"::" + Number(t.wSecond, 2) + L"," +
           Number(t.wMilliseconds, 3);
}

// Text-mode bytes of a line: LF as CR LF, Latin-1 characters as single
// bytes so existing readers of the log see no change, anything above U+00FF
// as UTF-8 (readable by any support tool) instead of being lost.
void AppendLineBytes(const std::wstring& text, std::string& out) {
    std::size_t runStart = 0;
    auto flushWide = [&](std::size_t end) {
        if (end > runStart) out += ToUtf8(text.substr(runStart, end - runStart));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (static_cast<std::uint16_t>(ch) > 0xFF) continue;  // part of a wide run
        flushWide(i);
        runStart = i + 1;
        if (ch == L'\n') {
            out += "\r\n";
        } else {
            out += static_cast<char>(static_cast<unsigned char>(ch));
        }
    }
    flushWide(text.size());
}

}  // namespace

std::string FormatLogLine(const SYSTEMTIME& time, const std::wstring& message) {
    std::string line;
    AppendLineBytes(L"[" + TimeStamp(time) + L"] - " + message + L"\n", line);
    return line;
}

FileInstallerLog::FileInstallerLog(std::wstring path, LocalClock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {}

void FileInstallerLog::WriteLog(const std::wstring& message) {
    // Append-only access makes each write land at the end of the file as one
    // piece, so installers running at once interleave whole lines.
    HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string line = FormatLogLine(clock_(), message);
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace od::installer
