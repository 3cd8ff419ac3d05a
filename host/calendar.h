#pragma once
// The proleptic Gregorian calendar in days since 1970-01-01, for the
// names of history versions (UTC) and of backups (local time) and the
// keeping rules of both. Pure arithmetic, no time zones.

#include <cstdint>

namespace host {

// Days since 1970-01-01 of a civil date (months 1-12).
std::int64_t dayNumber(std::int64_t year, unsigned month, unsigned day);

int daysInMonth(std::int64_t year, unsigned month);

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second, milli;
};
// A moment (milliseconds since 1970 UTC) as a UTC date and time.
CivilTime civilFromMs(std::int64_t unixMs);

}  // namespace host
