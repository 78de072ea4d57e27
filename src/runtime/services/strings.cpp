/*
 * Works on text, numbers and dates for programs, and supplies random numbers and a figure for
 * available memory. The text functions return new strings and leave their input alone; CENTER
 * builds on CLIP, and both FORMAT overloads go through a parsed Picture. RANDOM alone keeps state
 * between calls, a generator seeded at its first use.
 */
#include "runtime/services/strings.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "runtime/accept/picture.h"
#include "runtime/base/dates.h"

namespace kivo {

std::string CLIP(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string CENTER(std::string_view s, int n) {
  if (n <= 0) return {};
  size_t b = s.find_first_not_of(' ');
  std::string t = b == std::string_view::npos ? std::string() : CLIP(s.substr(b));
  if (int(t.size()) >= n) return t.substr(0, size_t(n));
  // An odd blank goes to the right: "AB" in 5 gives left = 1 and two blanks after.
  int left = (n - int(t.size())) / 2;
  std::string out(size_t(left), ' ');
  out += t;
  out.resize(size_t(n), ' ');
  return out;
}

std::string SUB(std::string_view s, int pos, int len) {
  if (pos < 1 || len <= 0 || size_t(pos) > s.size()) return {};
  return std::string(s.substr(size_t(pos - 1), size_t(len)));
}

std::string FORMAT(int64_t value, std::string_view picture) {
  return Picture::parse(picture).formatNumber(value);
}

std::string FORMAT(std::string_view value, std::string_view picture) {
  Picture p = Picture::parse(picture);
  if (p.kind == Picture::String) return p.formatString(value);
  int64_t v = 0;
  // Other characters are skipped, so "-1,234.50" collects 123450, which a '-' anywhere in the text
  // then negates.
  for (char c : value)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  if (!value.empty() && value.find('-') != std::string_view::npos) v = -v;
  return p.formatNumber(v);
}

int32_t DATE(int month, int day, int year) { return dateSerial(year, month, day); }

int RANDOM(int lo, int hi) {
  static std::mt19937 gen{std::random_device{}()};
  if (lo > hi) std::swap(lo, hi);
  return std::uniform_int_distribution<int>(lo, hi)(gen);
}

int32_t MEMORY() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      std::istringstream ss(line.substr(13));
      long long kb = 0;
      ss >> kb;
      // Clamped while still a long long, so the narrowing cannot overflow.
      return int32_t(std::clamp<long long>(kb, 0, 640000));
    }
  }
  return 640;
}

}  // namespace kivo
