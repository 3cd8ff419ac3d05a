// The one calendar the history's version names and the backups' keeping
// rule share: day numbers, month lengths and UTC dates of a moment.
#include "calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Calendar, DayNumbersMonthLengthsAndDatesOfMoments) {
  struct Day {
    std::int64_t year;
    unsigned month, day;
    std::int64_t number;
  };
  const Day days[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},    {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
      {1900, 3, 1, -25508},  {2024, 12, 31, 20088}, {2026, 12, 16, 20803}, {1600, 1, 1, -135140},
  };
  for (const auto& d : days) {
    EXPECT_EQ(host::dayNumber(d.year, d.month, d.day), d.number) << d.year << "-" << d.month << "-" << d.day;
    const host::CivilTime back = host::civilFromMs(d.number * 86400000 + 12 * 3600000 + 34 * 60000 + 56 * 1000 + 789);
    EXPECT_EQ(back.year, d.year);
    EXPECT_EQ(back.month, d.month);
    EXPECT_EQ(back.day, d.day);
    EXPECT_EQ(back.hour, 12u);
    EXPECT_EQ(back.minute, 34u);
    EXPECT_EQ(back.second, 56u);
    EXPECT_EQ(back.milli, 789u);
  }
  // The last millisecond before 1970 is still 31 December 1969.
  const host::CivilTime before = host::civilFromMs(-1);
  EXPECT_EQ(before.year, 1969);
  EXPECT_EQ(before.day, 31u);
  EXPECT_EQ(before.hour, 23u);
  EXPECT_EQ(before.milli, 999u);

  struct Month {
    std::int64_t year;
    unsigned month;
    int days;
  };
  const Month months[] = {{2024, 2, 29}, {2025, 2, 28}, {1900, 2, 28}, {2000, 2, 29},
                          {2026, 4, 30}, {2026, 12, 31}, {2026, 1, 31}, {2026, 11, 30}};
  for (const auto& m : months) EXPECT_EQ(host::daysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;
}

}  // namespace
