// Win32 system facts.
#include "base/system.h"

#include <windows.h>

namespace od::sys {
namespace {

CalendarTime fromSystemTime(const SYSTEMTIME& st) {
    CalendarTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.dayOfWeek = st.wDayOfWeek;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.milliseconds = st.wMilliseconds;
    return t;
}

}  // namespace

std::uint32_t tickCount() { return GetTickCount(); }

CalendarTime localTimeNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return fromSystemTime(st);
}

CalendarTime utcTimeNow() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return fromSystemTime(st);
}

std::uint32_t ansiCodePage() { return GetACP(); }
std::uint32_t oemCodePage() { return GetOEMCP(); }

std::uint32_t lastErrorCode() { return GetLastError(); }

std::string errorMessage(std::uint32_t code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            result.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), bytes, nullptr, nullptr);
        }
    }
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

}  // namespace od::sys
