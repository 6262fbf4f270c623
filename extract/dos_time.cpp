// DOS date and time conversion.
#include "extract/dos_time.h"

#include <ctime>

namespace od {
namespace {

// Converting local time asks the system for its time zone each time (a file
// look-up on some systems); entries of one archive mostly share their date
// and hour, so the start of the last hour is remembered. Time-zone and
// daylight-saving changes fall on whole hours.
struct HourCache {
    std::uint16_t date = 0;
    int hour = -1;
    std::int64_t start = 0;
};
thread_local HourCache lastHour;

std::int64_t localHourStart(std::uint16_t dosDate, int day, int month, int year, int hour) {
    if (lastHour.date == dosDate && lastHour.hour == hour) return lastHour.start;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return -1;
    lastHour = HourCache{dosDate, hour, static_cast<std::int64_t>(t)};
    return lastHour.start;
}

}  // namespace

std::int64_t dosDateTimeToUnixSeconds(std::uint16_t dosDate, std::uint16_t dosTime) {
    const int day = dosDate & 0x1F;
    const int month = (dosDate >> 5) & 0x0F;
    const int year = ((dosDate >> 9) & 0x7F) + 1980;
    if (day == 0 || month == 0 || month > 12) return static_cast<std::int64_t>(std::time(nullptr));

    int hour = dosTime >> 11;
    int minute = (dosTime >> 5) & 0x3F;
    int second = (dosTime & 0x1F) * 2;
    if (hour > 23) hour = 0;
    if (minute > 59) minute = 0;
    if (second > 59) second = 0;

    const std::int64_t start = localHourStart(dosDate, day, month, year, hour);
    if (start < 0) return static_cast<std::int64_t>(std::time(nullptr));
    return start + minute * 60 + second;
}

}  // namespace od
