// Fixed-width, blank-padded CP437 strings as stored in records: Str<N>.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/base/cp437.h"

namespace kivo {

template <size_t N>
struct Str {
  char b[N];

  Str() { std::memset(b, ' ', N); }
  Str(std::string_view s) { assign(s); }  // NOLINT: assignment from text is the point
  Str& operator=(std::string_view s) { assign(s); return *this; }

  // Copies s, cut at N bytes and padded with blanks.
  void assign(std::string_view s) {
    size_t n = std::min(N, s.size());
    std::memcpy(b, s.data(), n);
    std::memset(b + n, ' ', N - n);
  }
  void blank() { std::memset(b, ' ', N); }

  static constexpr size_t size() { return N; }
  char* data() { return b; }
  const char* data() const { return b; }
  char& operator[](size_t i) { return b[i]; }
  char operator[](size_t i) const { return b[i]; }

  std::string_view view() const { return {b, N}; }
  std::string str() const { return std::string(b, N); }
  // The value without its trailing blanks.
  std::string clip() const {
    size_t n = N;
    while (n > 0 && b[n - 1] == ' ') --n;
    return std::string(b, n);
  }
  bool isBlank() const {
    return std::all_of(b, b + N, [](char c) { return c == ' '; });
  }

  bool operator==(const Str& o) const { return std::memcmp(b, o.b, N) == 0; }
  bool operator==(std::string_view s) const { return clip() == Str(s).clip(); }
  // Comparison without regard to case, as keys compare.
  bool equalsNoCase(std::string_view s) const {
    Str o(s);
    for (size_t i = 0; i < N; ++i)
      if (cp437::upper(uint8_t(b[i])) != cp437::upper(uint8_t(o.b[i]))) return false;
    return true;
  }
};

}  // namespace kivo
