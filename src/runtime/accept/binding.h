// A field's variable seen as text: what an entry shows and edits, and how
// typed text is stored back into a Str<N>, a char buffer, a std::string or
// an integer (refused, with a reason, when the integer's type cannot hold it).
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/accept/picture.h"
#include "runtime/base/str.h"

namespace kivo {

// A field's variable, seen as text: what an entry shows and edits.
class Binding {
 public:
  virtual ~Binding() = default;
  virtual std::string get(const Picture& p) const = 0;
  // Stores typed text; false when the text is refused (not a number, out of range).
  virtual bool set(std::string_view text, const Picture& p) = 0;
  // Whether set() would take the text (nothing is stored).
  virtual bool accepts(std::string_view /*text*/) const { return true; }
  // Why set() refuses the text, for the user ("" when there is nothing to say).
  virtual std::string refusal(std::string_view /*text*/, const Picture& /*p*/) const { return {}; }
  virtual bool numeric() const { return false; }
  virtual int width() const = 0;  // natural width, for a picture without one
};

template <size_t N>
class StrBinding : public Binding {
 public:
  explicit StrBinding(Str<N>& v) : v_(v) {}
  std::string get(const Picture& p) const override { return p.formatString(v_.view()); }
  bool set(std::string_view t, const Picture&) override { v_.assign(t); return true; }
  int width() const override { return int(N); }
 private:
  Str<N>& v_;
};

class TextBinding : public Binding {  // a raw char buffer of fixed width
 public:
  TextBinding(char* p, int n) : p_(p), n_(n) {}
  std::string get(const Picture& pic) const override { return pic.formatString(std::string_view(p_, size_t(n_))); }
  bool set(std::string_view t, const Picture&) override {
    size_t n = std::min(t.size(), size_t(n_));
    std::memcpy(p_, t.data(), n);
    std::memset(p_ + n, ' ', size_t(n_) - n);
    return true;
  }
  int width() const override { return n_; }
 private:
  char* p_;
  int n_;
};

class StringBinding : public Binding {  // a std::string variable
 public:
  StringBinding(std::string& v, int w) : v_(v), w_(w) {}
  std::string get(const Picture& p) const override { return p.formatString(v_); }
  bool set(std::string_view t, const Picture&) override {
    std::string s(t);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    v_ = s;
    return true;
  }
  int width() const override { return w_; }
 private:
  std::string& v_;
  int w_;
};

// What a number field of the range lo..hi says when it refuses a value
// ("Enter a number from 0 to 255"); the picture's width narrows the range to
// what can be typed into it.
std::string numberRefusal(int64_t lo, int64_t hi, const Picture& p);

template <class T>
class NumberBinding : public Binding {
 public:
  explicit NumberBinding(T& v) : v_(v) {}
  std::string get(const Picture& p) const override { return p.formatNumber(int64_t(v_)); }
  bool set(std::string_view t, const Picture&) override;
  bool accepts(std::string_view t) const override { return parse(t).has_value(); }
  std::string refusal(std::string_view, const Picture& p) const override {
    return numberRefusal(int64_t(std::numeric_limits<T>::min()), int64_t(std::numeric_limits<T>::max()), p);
  }
  bool numeric() const override { return true; }
  int width() const override { return std::is_signed_v<T> ? int(std::to_string(int64_t(std::numeric_limits<T>::min())).size()) : int(std::to_string(uint64_t(std::numeric_limits<T>::max())).size()); }
 private:
  static std::optional<T> parse(std::string_view t);
  T& v_;
};

// Parses typed digits (blanks around, an optional leading '-'); false when
// they are no number.
bool parseNumber(std::string_view text, int64_t& out);

// The typed text as a value of the variable's type; nothing when it is no
// number or out of the type's range.
template <class T>
std::optional<T> NumberBinding<T>::parse(std::string_view t) {
  int64_t v;
  if (!parseNumber(t, v)) return std::nullopt;
  if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max())) return std::nullopt;
  return T(v);
}

template <class T>
bool NumberBinding<T>::set(std::string_view t, const Picture&) {
  auto v = parse(t);
  if (!v) return false;
  v_ = *v;
  return true;
}

}  // namespace kivo
