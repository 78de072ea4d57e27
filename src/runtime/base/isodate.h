// Dates written as YYYY-MM-DD (file names, the roster's record of its
// Congress) and the day the data tools take for today.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kivo {

// "2027-01-03" for a date serial (see dates.h).
std::string isoDate(int32_t serial);
// The serial of "YYYY-MM-DD", or nothing when the text is not such a date.
std::optional<int32_t> parseIsoDate(const std::string& text);

// Today's serial for the date checks of the data tools and the start-up
// notice: TODAY(), unless the environment variable KIVO_TODAY holds a date
// (YYYY-MM-DD), which then counts as today.  Tests move the day with it; an
// office can try what a program will say on a given day.
int32_t todayForChecks();

}  // namespace kivo
