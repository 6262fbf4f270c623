#include "installer/installer_log.h"

#include <cstdio>

#include "installer/folder_handles.h"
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

// Opens the log file for appending, inside its folder, without following a
// link at the folder or at the file: the log is written by installers
// running elevated, and the folder is one any user may create. A file with
// more than one name (a hard link to some other file) is refused too. The
// folder is never created; a missing file is.
bool OpenLogFile(const std::wstring& path, OpenItem& file) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    OpenRequest folderRequest;
    folderRequest.access = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
    folderRequest.options = FILE_DIRECTORY_FILE;
    OpenItem folder;
    DWORD error = 0;
    if (!OpenPathNoFollow(path.substr(0, slash), folderRequest, folder, error) || folder.IsLink()) return false;

    const std::wstring name = path.substr(slash + 1);
    OpenRequest request;
    request.access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
    request.options = FILE_NON_DIRECTORY_FILE;
    bool opened = OpenInFolder(folder, name, request, file, error);
    if (!opened && IsNotFound(error)) {
        // Created new, so nothing at the name -- a dangling link neither --
        // is opened; another installer may have created it meanwhile.
        request.disposition = FILE_CREATE;
        opened = OpenInFolder(folder, name, request, file, error);
        if (!opened && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
            request.disposition = FILE_OPEN;
            opened = OpenInFolder(folder, name, request, file, error);
        }
    }
    return opened && !file.IsLink() && file.links == 1;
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
    OpenItem file;
    if (!OpenLogFile(path_, file)) return;
    const std::string line = FormatLogLine(clock_(), message);
    DWORD written = 0;
    WriteFile(file.handle.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace od::installer
