// DOS date and time of an entry to the seconds since 1970 that the file
// routines set as file time.
#pragma once

#include <cstdint>

namespace od {

// The DOS value is read as local time of this machine, with the
// daylight-saving rule of its date. A day of 0 or a month outside 1..12
// gives the current time instead; an hour above 23, a minute or second
// above 59 becomes 0. A day beyond its month carries into the next month.
std::int64_t dosDateTimeToUnixSeconds(std::uint16_t dosDate, std::uint16_t dosTime);

}  // namespace od
