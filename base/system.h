// The few facts of the running system the component needs: clocks, the
// process code pages and the last system error. Win32 in system_win32.cpp,
// POSIX counterparts in system_posix.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace od::sys {

// Milliseconds since some fixed start, wrapping at 2^32 like GetTickCount.
std::uint32_t tickCount();

// Calendar time with the fields of a Win32 SYSTEMTIME.
struct CalendarTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;      // 1-12
    std::uint16_t dayOfWeek = 0;  // 0 = Sunday
    std::uint16_t day = 0;        // 1-31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

CalendarTime localTimeNow();
CalendarTime utcTimeNow();

// The process code pages (Windows numbering). On POSIX the ANSI page is
// UTF-8 (65001) and the OEM page is 437.
std::uint32_t ansiCodePage();
std::uint32_t oemCodePage();

// The calling thread's last system error code (GetLastError / errno) and the
// system's message text for a code, as UTF-8 without a trailing line break.
std::uint32_t lastErrorCode();
std::string errorMessage(std::uint32_t code);

}  // namespace od::sys
