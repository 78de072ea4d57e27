/*
 * Turns date serials into YYYY-MM-DD text and back, leaving the calendar to dates.h and accepting
 * a text only when its serial formats to the same text again.
 */
#include "runtime/base/isodate.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/base/dates.h"

namespace kivo {

std::string isoDate(int32_t serial) {
  int y = 0, m = 0, d = 0;
  serialToDate(serial, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::optional<int32_t> parseIsoDate(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  // atoi would also take a sign or a blank, so "+027-01-03" has to stop here.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const int y = std::atoi(t.substr(0, 4).c_str()), m = std::atoi(t.substr(5, 2).c_str()),
            d = std::atoi(t.substr(8, 2).c_str());
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  const int32_t s = dateSerial(y, m, d);
  if (isoDate(s) != t) return std::nullopt;  // 2027-02-30 and the like
  return s;
}

int32_t todayForChecks() {
  // A value that does not parse is passed over, and TODAY() counts.
  if (const char* v = std::getenv("KIVO_TODAY"))
    if (auto s = parseIsoDate(v)) return *s;
  return TODAY();
}

}  // namespace kivo
