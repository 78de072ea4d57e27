// Typed text into a field's variable: numbers parsed, refusals worded.
#include "runtime/accept/binding.h"

#include <algorithm>
#include <cctype>

namespace kivo {

bool parseNumber(std::string_view t, int64_t& out) {
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  while (n > i && t[n - 1] == ' ') --n;
  if (i == n) { out = 0; return true; }
  bool neg = false;
  if (t[i] == '-') { neg = true; ++i; }
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (!std::isdigit(uint8_t(t[i]))) return false;
    v = v * 10 + (t[i] - '0');
    if (v > (int64_t(1) << 40)) return false;
  }
  out = neg ? -v : v;
  return true;
}

std::string numberRefusal(int64_t lo, int64_t hi, const Picture& p) {
  if (p.width > 0 && p.width < 18) {  // no more digits than the field shows
    int64_t most = 1;
    for (int i = 0; i < p.width; ++i) most *= 10;
    hi = std::min(hi, most - 1);
    lo = std::max(lo, -(most / 10 - 1));
  }
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  std::string why = "Enter a number from " + range;
  // A message line has 30 columns: a wide range is said more shortly.
  return why.size() <= 30 ? why : "A number, " + range;
}

}  // namespace kivo
