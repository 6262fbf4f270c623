// DOS date and time conversion.
#include "extract/dos_time.h"

#include <ctime>

namespace od {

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

    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return static_cast<std::int64_t>(std::time(nullptr));
    return static_cast<std::int64_t>(t);
}

}  // namespace od
