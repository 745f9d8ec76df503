#include "core/base/local_time.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tmr {

LocalTime localNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string dashedDate(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buffer;
}

std::string compactStamp(const LocalTime& t) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buffer;
}

std::string dateAndMinute(const LocalTime& t) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return buffer;
}

std::string isoStamp(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  // The same fields read as universal time, less the moment they name here, is the offset.
  std::tm universal = tm;
  const std::time_t local = std::mktime(&tm);
#ifdef _WIN32
  const std::time_t asUniversal = _mkgmtime(&universal);
#else
  const std::time_t asUniversal = timegm(&universal);
#endif
  long offset = local == static_cast<std::time_t>(-1) || asUniversal == static_cast<std::time_t>(-1)
                    ? 0
                    : static_cast<long>(asUniversal - local) / 60;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year,
                t.month, t.day, t.hour, t.minute, t.second, offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return buffer;
}

}  // namespace tmr
