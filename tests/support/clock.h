// Days for the virtual clock of the headless terminal.
#pragma once
#include <ctime>

namespace kivo::test {

// Local time of a day at noon, as the clock's epoch seconds.
inline double noonOf(int y, int m, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return double(std::mktime(&tm));
}

}  // namespace kivo::test
