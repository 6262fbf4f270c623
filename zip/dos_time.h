// TarnwelSysTime: calendar time as the component hands it around, with the
// decoding of an entry's DOS date and time and its repairs.
#pragma once

#include <cstdint>

#include "text/system.h"

struct TarnwelSysTime {
    od::sys::CalendarTime time;
    bool isLocal = true;  // false: UTC

    static TarnwelSysTime localNow();
    static TarnwelSysTime utcNow();

    // Date bits 0-4 day, 5-8 month, 9-15 year - 1980; time bits 0-4
    // seconds / 2, 5-10 minute, 11-15 hour. An impossible date gives the
    // current UTC time; impossible fields are repaired one by one.
    void setFromDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime);
    // The reverse, for the modification-time override (fields clamped into
    // what DOS can hold: years 1980-2107).
    void toDosDateTime(std::uint16_t& dosDate, std::uint16_t& dosTime) const;

    // The same decoding with the "now" supplied, for tests.
    void setFromDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime, const od::sys::CalendarTime& utcNow);
};

namespace od {
// 0 = Sunday, for a proleptic Gregorian date.
std::uint16_t dayOfWeek(int year, int month, int day);
int daysInMonth(int year, int month);
}  // namespace od
