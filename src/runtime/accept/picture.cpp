/*
 * Turns a picture string into a kind, a width and zero fill, then lays values out by them. No
 * picture is refused: an unknown letter gives a string picture, and a width of 0 leaves text at
 * its natural length, neither padded nor cut.
 */
#include "runtime/accept/picture.h"

#include <cctype>
#include <string>

#include "runtime/base/dates.h"

namespace kivo {

Picture Picture::parse(std::string_view pic) {
  Picture p;
  if (!pic.empty() && pic[0] == '@') pic.remove_prefix(1);
  if (pic.empty()) return p;
  char k = char(std::tolower(uint8_t(pic[0])));
  pic.remove_prefix(1);
  switch (k) {
    case 'n': p.kind = Number; break;
    case 't': p.kind = Time; p.width = 8; return p;
    // Room for the longest month name: "September 30, 2026" has 18 characters.
    case 'd': p.kind = Date; p.width = 18; return p;
    default: p.kind = String; break;
  }
  if (p.kind == Number && !pic.empty() && pic[0] == '-') pic.remove_prefix(1);
  // A lone 0 is a width, not a fill: "@n05" fills 5 places with zeros, "@n0" has width 0.
  if (p.kind == Number && pic.size() > 1 && pic[0] == '0') {
    p.zeroFill = true;
    pic.remove_prefix(1);
  }
  int w = 0;
  for (char c : pic) {
    if (!std::isdigit(uint8_t(c))) break;
    w = w * 10 + (c - '0');
  }
  p.width = w;
  return p;
}

std::string Picture::formatNumber(int64_t v) const {
  switch (kind) {
    case Time: return timeHMS(int32_t(v));
    case Date: return v ? longDate(int32_t(v)) : std::string();
    case String: return formatString(std::to_string(v));
    case Number: break;
  }
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string out;
  if (zeroFill) {
    // The sign uses a place: -42 in "@n05" is filled to "0042" and becomes "-0042".
    int n = width - (v < 0 ? 1 : 0);
    if (int(digits.size()) < n) digits.insert(0, size_t(n - int(digits.size())), '0');
    out = (v < 0 ? "-" : "") + digits;
  } else {
    out = (v < 0 ? "-" : "") + digits;
    if (int(out.size()) < width) out.insert(0, size_t(width - int(out.size())), ' ');
  }
  if (width > 0 && int(out.size()) > width) out = std::string(size_t(width), '*');  // does not fit
  return out;
}

std::string Picture::formatString(std::string_view s) const {
  std::string out(s);
  if (width > 0) out.resize(size_t(width), ' ');
  return out;
}

}  // namespace kivo
