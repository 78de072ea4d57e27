// The options of a kivodb command, read by one rule for every command:
//
//   --name=value and --name value   an option with a value (given once)
//   --name                          a flag
//   --                              ends the options: what follows is an
//                                   argument even when it starts with "-"
//
// Options and arguments may come in any order.  An option the command does
// not declare, a value missing or given to a flag, an option given twice and
// a number that is not a plain whole number in range ("1x", "", "+1") are
// usage errors (exit status 2 with the command's usage).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kivo::kivodb {

struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
};

class Options {
 public:
  Options() = default;
  // Splits args into the arguments and the declared options; throws
  // UsageError (command.h) for anything the rule above refuses.
  Options(const std::vector<std::string>& args, const std::vector<OptionSpec>& spec);

  // The arguments that are not options, in their order.
  const std::vector<std::string>& arguments() const { return arguments_; }
  bool has(const std::string& name) const { return given_.count(name) != 0; }
  // The value of an option with a value; fallback when it was not given.
  std::string value(const std::string& name, const std::string& fallback = "") const;
  // The value as a whole number from min to max.
  int64_t number(const std::string& name, int64_t min, int64_t max) const;

 private:
  std::vector<std::string> arguments_;
  std::map<std::string, std::string> given_;
};

// Text as a whole number from min to max: decimal digits only, a leading
// "-" when min is negative; what names it in the usage error otherwise.
int64_t wholeNumber(const std::string& text, const std::string& what, int64_t min, int64_t max);

}  // namespace kivo::kivodb
