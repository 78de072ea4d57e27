// Dates and times of the run time.
//
// A date is a serial: days counted from 28 December 1800 as day 0 (a Sunday),
// so serial % 7 is 1 on Mondays ... 6 on Saturdays and 0 on Sundays.
// A time of day is hundredths of a second since midnight + 1 (CLOCK()).
#pragma once
#include <cstdint>
#include <string>

namespace kivo {

int32_t dateSerial(int year, int month, int day);
void serialToDate(int32_t serial, int& year, int& month, int& day);

// Today's serial and the time of day, from the run time's clock (the real
// clock, or a test's virtual one: see setClockForTests).
int32_t TODAY();
int32_t CLOCK();

// Tests move time by hand: seconds since the Unix epoch, local time.
// A negative value gives the real clock back.
void setClockForTests(double epochSeconds);
double nowSeconds();  // the clock in seconds since the epoch (real or virtual)

// "December 22, 2026"
std::string longDate(int32_t serial);
// "2:05PM" (h:mm and AM/PM, no leading zero on the hour)
std::string shortTime(int32_t clock);
// " 2:05:09" — h:mm:ss, 8 characters, the hour blank-filled
std::string timeHMS(int32_t clock);

}  // namespace kivo
