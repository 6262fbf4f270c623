// DOS date and time: the field decoding shared by the entry's calendar value
// (with its repairs) and the file times extraction sets.
#include "zip/dos_time.h"

#include <ctime>

TarnwelSysTime TarnwelSysTime::localNow() {
    TarnwelSysTime t;
    t.time = od::sys::localTimeNow();
    t.isLocal = true;
    return t;
}

TarnwelSysTime TarnwelSysTime::utcNow() {
    TarnwelSysTime t;
    t.time = od::sys::utcTimeNow();
    t.isLocal = false;
    return t;
}

namespace od {

DosDateTime::DosDateTime(std::uint16_t dosDate, std::uint16_t dosTime)
    : year(1980 + (dosDate >> 9)),
      month((dosDate >> 5) & 0x0F),
      day(dosDate & 0x1F),
      hour(dosTime >> 11),
      minute((dosTime >> 5) & 0x3F),
      second((dosTime & 0x1F) * 2) {
    if (hour > 23) hour = 0;
    if (minute > 59) minute = 0;
    if (second > 59) second = 0;
}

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
    const DosDateTime dos(dosDate, dosTime);
    if (!dos.hasDate()) return static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t start = localHourStart(dosDate, dos.day, dos.month, dos.year, dos.hour);
    if (start < 0) return static_cast<std::int64_t>(std::time(nullptr));
    return start + dos.minute * 60 + dos.second;
}

std::uint16_t dayOfWeek(int year, int month, int day) {
    // Sakamoto's method.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12) return 0;
    if (month < 3) year -= 1;
    const int w = (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
    return static_cast<std::uint16_t>(w < 0 ? w + 7 : w);
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

}  // namespace od

void TarnwelSysTime::setFromDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime) {
    setFromDosDateTime(dosDate, dosTime, od::sys::utcTimeNow());
}

void TarnwelSysTime::setFromDosDateTime(std::uint16_t dosDate, std::uint16_t dosTime,
                                        const od::sys::CalendarTime& utcNow) {
    const od::DosDateTime dos(dosDate, dosTime);
    if (!dos.hasDate()) {
        time = utcNow;
        isLocal = false;
    } else {
        time.year = static_cast<std::uint16_t>(dos.year);
        time.month = static_cast<std::uint16_t>(dos.month);
        time.day = static_cast<std::uint16_t>(dos.day);
        time.hour = static_cast<std::uint16_t>(dos.hour);
        time.minute = static_cast<std::uint16_t>(dos.minute);
        time.second = static_cast<std::uint16_t>(dos.second);
        time.milliseconds = 0;
        time.dayOfWeek = od::dayOfWeek(dos.year, dos.month, dos.day);
        isLocal = true;
    }
    // Whatever is still out of range is taken from now.
    if (time.year < 1960 || time.year > 5000) time.year = utcNow.year;
    if (time.month < 1 || time.month > 12) time.month = utcNow.month;
    if (time.dayOfWeek > 6) time.dayOfWeek = utcNow.dayOfWeek;
    if (time.hour > 23) time.hour = utcNow.hour;
    if (time.minute > 59) time.minute = utcNow.minute;
    if (time.second > 59) time.second = utcNow.second;
    if (time.milliseconds > 9999) time.milliseconds = utcNow.milliseconds;
    if (time.day == 0 || time.day > od::daysInMonth(time.year, time.month)) {
        time.day = 1;
        time.dayOfWeek = od::dayOfWeek(time.year, time.month, time.day);
    }
}

void TarnwelSysTime::toDosDateTime(std::uint16_t& dosDate, std::uint16_t& dosTime) const {
    int year = time.year;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    const int month = time.month >= 1 && time.month <= 12 ? time.month : 1;
    const int day = time.day >= 1 && time.day <= 31 ? time.day : 1;
    dosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    const int hour = time.hour <= 23 ? time.hour : 0;
    const int minute = time.minute <= 59 ? time.minute : 0;
    const int second = time.second <= 59 ? time.second : 0;
    dosTime = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}
