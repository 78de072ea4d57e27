/*
 * Splits a command line into arguments and declared options in one pass, then serves the values by
 * name. The constructor checks names and whether a value belongs there; whether a value is a
 * number is checked later, when a command asks for it. Faults go through usage(), which ends the
 * parse.
 */
#include "tools/kivodb/options.h"

#include <algorithm>

#include "tools/kivodb/command.h"

namespace kivo::kivodb {

Options::Options(const std::vector<std::string>& args, const std::vector<OptionSpec>& spec) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty string count as arguments, even before "--".
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      arguments_.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a.size() < 3 || a[1] != '-') usage("unknown option " + a);
    const size_t eq = a.find('=');
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    auto s = std::find_if(spec.begin(), spec.end(), [&](const OptionSpec& o) { return name == o.name; });
    if (s == spec.end()) usage("unknown option --" + name);
    std::string value;
    if (!s->takesValue) {
      if (eq != std::string::npos) usage("--" + name + " takes no value");
    } else if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like, so a value may start with "-".
      value = args[++i];
    } else {
      usage("--" + name + " needs a value");
    }
    // A repeated flag is harmless and allowed.
    if (s->takesValue && given_.count(name)) usage("--" + name + " is given twice");
    given_[name] = value;
  }
}

std::string Options::value(const std::string& name, const std::string& fallback) const {
  auto it = given_.find(name);
  return it == given_.end() ? fallback : it->second;
}

int64_t Options::number(const std::string& name, int64_t min, int64_t max) const {
  // An option that was not given reads as empty text here, which is a usage error, so has() should
  // be asked first.
  return wholeNumber(value(name), "--" + name, min, max);
}

int64_t wholeNumber(const std::string& text, const std::string& what, int64_t min, int64_t max) {
  const bool negative = min < 0 && !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  // Eighteen digits always fit in int64_t, so stoll cannot throw.
  bool ok = !digits.empty() && digits.size() <= 18 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  int64_t n = 0;
  if (ok) {
    n = std::stoll(digits);
    if (negative) n = -n;
    ok = n >= min && n <= max;
  }
  if (!ok)
    usage(what + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
          ", not '" + text + "'");
  return n;
}

}  // namespace kivo::kivodb
