// Display pictures of fields and FORMAT:
//   @sN   a string of N characters
//   @nN   a number right-aligned in N characters (@n-N: the same; a minus sign
//         takes one of the places)
//   @n0N  a number in N digits with leading zeros
//   @t    a time of day (CLOCK units) as h:mm:ss, 8 characters, hour blank-filled
//   @d    a date serial as a long date ("December 22, 2026")
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

struct Picture {
  enum Kind : uint8_t { String, Number, Time, Date } kind = String;
  int width = 0;
  bool zeroFill = false;

  // Parses a picture; an unknown one is a string picture of its digits' width.
  static Picture parse(std::string_view pic);
  std::string formatNumber(int64_t v) const;
  std::string formatString(std::string_view s) const;
};

}  // namespace kivo
