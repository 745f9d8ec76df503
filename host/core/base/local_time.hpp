#pragma once
// Local calendar time as the file names and texts of the store write it.

#include <functional>
#include <string>

namespace tmr {

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

using Clock = std::function<LocalTime()>;

// The system's local time now.
LocalTime localNow();

std::string dashedDate(const LocalTime& t);     // 2026-01-05
std::string compactStamp(const LocalTime& t);   // 20260105-130405
std::string dateAndMinute(const LocalTime& t);  // 2026-01-05 13:04
// ISO 8601 with the system time zone's offset at that moment: 2026-01-05T13:04:05+09:00
std::string isoStamp(const LocalTime& t);

}  // namespace tmr
