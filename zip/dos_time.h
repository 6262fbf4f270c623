// TarnwelSysTime: calendar time as the component hands it around, and an
// entry's DOS date and time decoded once, for the entry's answers (with
// repairs of whatever is out of range) and for the file times extraction
// sets.
#pragma once

#include <cstdint>

#include "base/system.h"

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

// The fields of a DOS date and time. Date bits 0-4 day, 5-8 month, 9-15
// year - 1980; time bits 0-4 seconds / 2, 5-10 minute, 11-15 hour. An hour
// above 23, a minute or second above 59 becomes 0; the date fields are as
// stored.
struct DosDateTime {
    int year = 1980;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    explicit DosDateTime(std::uint16_t dosDate, std::uint16_t dosTime);
    // False for a day of 0 or a month outside 1..12: there is no date.
    bool hasDate() const { return day != 0 && month >= 1 && month <= 12; }
};

// The DOS value read as local time of this machine, with the
// daylight-saving rule of its date, as seconds since 1970. No date gives
// the current time instead; a day beyond its month carries into the next
// month.
std::int64_t dosDateTimeToUnixSeconds(std::uint16_t dosDate, std::uint16_t dosTime);

// 0 = Sunday, for a proleptic Gregorian date.
std::uint16_t dayOfWeek(int year, int month, int day);
int daysInMonth(int year, int month);
}  // namespace od
