/*
 * Turns calendar dates into day serials and back, and reads today's date and the time of day from
 * one clock that a test can fix. Dates pass through a day count from 1970, from which the count of
 * the serials' own day zero is taken. Times are hundredths of a second since midnight plus 1, and
 * the formatters take that 1 off first.
 */
#include "runtime/base/dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kivo {
namespace {
// Negative means the system clock is used; from 0 up it is the fixed time in seconds since 1970.
double g_virtual = -1;

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  // Years run from March here, so January and February count to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2));
}
// Serial 0 is 28 December 1800, which makes 1 January 1801 serial 4.
const int64_t kEpoch = daysFromCivil(1800, 12, 28);

std::tm localNow() {
  double s = nowSeconds();
  std::time_t t = std::time_t(s);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

int32_t dateSerial(int year, int month, int day) {
  return int32_t(daysFromCivil(year, unsigned(month), unsigned(day)) - kEpoch);
}
void serialToDate(int32_t serial, int& year, int& month, int& day) {
  civilFromDays(int64_t(serial) + kEpoch, year, month, day);
}

void setClockForTests(double epochSeconds) { g_virtual = epochSeconds; }

double nowSeconds() {
  if (g_virtual >= 0) return g_virtual;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

int32_t TODAY() {
  std::tm tm = localNow();
  return dateSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t CLOCK() {
  double s = nowSeconds();
  std::tm tm = localNow();
  double frac = s - double(int64_t(s));
  // Midnight is 1 and the last hundredth of the day 8640000, so 0 is never returned.
  return int32_t((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 100 + int(frac * 100)) + 1;
}

std::string longDate(int32_t serial) {
  static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
  int y, m, d;
  serialToDate(serial, y, m, d);
  return std::string(months[m - 1]) + " " + std::to_string(d) + ", " + std::to_string(y);
}

std::string shortTime(int32_t clock) {
  int cs = clock - 1;
  int h = cs / 360000, mi = (cs / 6000) % 60;
  // Hours 0 and 12 both show as 12: clock 4710001 is 13:05 and gives "1:05PM".
  int h12 = h % 12 == 0 ? 12 : h % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d%s", h12, mi, h < 12 ? "AM" : "PM");
  return buf;
}

std::string timeHMS(int32_t clock) {
  int cs = clock - 1;
  int h = cs / 360000, mi = (cs / 6000) % 60, s = (cs / 100) % 60;
  char buf[16];
  // The hour is padded with a blank, which keeps times aligned: " 9:05:07".
  std::snprintf(buf, sizeof buf, "%2d:%02d:%02d", h, mi, s);
  return buf;
}

}  // namespace kivo
