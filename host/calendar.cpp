/*
 * Converts dates to day counts and moments to dates by whole arithmetic, without tables of years.
 * Both directions work in eras of 400 years (146097 days) and let the year begin in March, so the
 * leap day comes last.
 */
#include "calendar.h"

namespace host {

std::int64_t dayNumber(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here; for 2024-03-01 this is 0, and the result is 19783.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, as it indexes the table.
int daysInMonth(std::int64_t y, unsigned m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

CivilTime civilFromMs(std::int64_t ms) {
  // Rounds down before 1970 too: -1 ms is day -1 at 23:59:59.999, so `rest` is never negative.
  std::int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  std::int64_t rest = ms - days * 86400000;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  CivilTime c{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d, 0, 0, 0, 0};
  c.hour = static_cast<unsigned>(rest / 3600000);
  rest %= 3600000;
  c.minute = static_cast<unsigned>(rest / 60000);
  rest %= 60000;
  c.second = static_cast<unsigned>(rest / 1000);
  c.milli = static_cast<unsigned>(rest % 1000);
  return c;
}

}  // namespace host
