// kivodb's command line as people type it: options as --opt=value or
// --opt value anywhere after the command, -- before an argument that starts
// with "-", numbers that are whole numbers and nothing else, the help of one
// command asked for either way, and output that cannot be written.
#include <cerrno>
#include <streambuf>

#include "helpers.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/options.h"

namespace kivotest {
namespace {

using kivo::kivodb::OptionSpec;
using kivo::kivodb::Options;
using kivo::kivodb::UsageError;

const std::vector<OptionSpec> kSpec = {{"force", false}, {"data", true}};

struct ParseCase {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> arguments;  // when taken
  std::string data;                    // --data's value when taken
  bool force;
  std::string refusal;  // not empty: the usage error's reason
};

TEST(KivodbOptions, OneRuleForEveryCommand) {
  const std::vector<ParseCase> cases = {
      {"--opt=value", {"DIR", "--data=/x"}, {"DIR"}, "/x", false, ""},
      {"--opt value, before the argument", {"--data", "/x", "DIR"}, {"DIR"}, "/x", false, ""},
      {"a flag among arguments", {"A", "--force", "B"}, {"A", "B"}, "", true, ""},
      {"-- ends the options", {"--force", "--", "--data", "-x"}, {"--data", "-x"}, "", true, ""},
      {"an empty value given with =", {"--data=", "DIR"}, {"DIR"}, "", false, ""},
      {"a lone - is an argument", {"-"}, {"-"}, "", false, ""},
      {"a value that looks like an option", {"--data", "--force"}, {}, "--force", false, ""},
      {"a missing value", {"DIR", "--data"}, {}, "", false, "--data needs a value"},
      {"a value given to a flag", {"--force=yes"}, {}, "", false, "--force takes no value"},
      {"a value given twice", {"--data=a", "--data", "b"}, {}, "", false, "--data is given twice"},
      {"an unknown option", {"--frobnicate"}, {}, "", false, "unknown option --frobnicate"},
      {"an unknown option with a value", {"--frob=1"}, {}, "", false, "unknown option --frob"},
      {"a short option", {"-f"}, {}, "", false, "unknown option -f"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Options o(c.args, kSpec);
      EXPECT_EQ(c.refusal, "") << "taken";
      EXPECT_EQ(o.arguments(), c.arguments);
      EXPECT_EQ(o.value("data", "unset"), c.data.empty() && !o.has("data") ? "unset" : c.data);
      EXPECT_EQ(o.has("force"), c.force);
    } catch (const UsageError& u) {
      EXPECT_EQ(u.reason, c.refusal);
    }
  }
}

TEST(KivodbOptions, NumbersAreWholeNumbersInRange) {
  struct Case {
    std::string text;
    int64_t min, max;
    int64_t value;  // -1: refused
  };
  const std::vector<Case> cases = {
      {"1", 1, 100, 1},    {"007", 1, 100, 7},  {"100", 1, 100, 100}, {"-5", -10, 10, -5},
      {"1x", 1, 100, -1},  {"x", 1, 100, -1},   {"", 1, 100, -1},     {" 1", 1, 100, -1},
      {"+1", 1, 100, -1},  {"-1", 1, 100, -1},  {"0", 1, 100, -1},    {"101", 1, 100, -1},
      {"1.0", 1, 100, -1}, {"1e2", 1, 100, -1}, {"99999999999999999999", 1, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    try {
      EXPECT_EQ(kivo::kivodb::wholeNumber(c.text, "--n", c.min, c.max), c.value);
    } catch (const UsageError& u) {
      EXPECT_EQ(c.value, -1) << u.reason;
      EXPECT_EQ(u.reason, "--n needs a whole number from " + std::to_string(c.min) + " to " +
                              std::to_string(c.max) + ", not '" + c.text + "'");
    }
  }
}

// The same call in every form gives the same result; a refused number is a
// usage error (status 2) that writes nothing.
TEST(KivodbOptions, TheFormsOfACallAgree) {
  TempFolder d;
  const std::string db = (d.path / "db").string();
  ASSERT_EQ(kivodb({"create", db, "--data=" KIVO_SOURCE_DIR "/data"}).rc, 0);
  const std::string memo = kivodb({"dump", db, "LETTERS", "--memo", "1"}).out;
  ASSERT_FALSE(memo.empty());
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"dump", db, "LETTERS", "--memo=1"}, {"dump", "--memo", "1", db, "LETTERS"},
        {"dump", "--memo=01", "--", db, "LETTERS"}}) {
    auto r = kivodb(form);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, memo);
  }
  for (const std::string bad : {"1x", "0", "-1", ""}) {
    auto r = kivodb({"dump", db, "LETTERS", "--memo=" + bad});
    EXPECT_EQ(r.rc, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find("--memo needs a whole number"), std::string::npos) << r.err;
  }
  // After --, "--help" is an argument (here a key that LETTERS lacks).
  auto key = kivodb({"dump", db, "LETTERS", "--", "--help"});
  EXPECT_EQ(key.rc, 2);
  EXPECT_NE(key.err.find("LETTERS has no key --help"), std::string::npos) << key.err;
  // create's options in either form, anywhere.
  TempFolder e;
  EXPECT_EQ(kivodb({"create", "--data", KIVO_SOURCE_DIR "/data", "--force", (e.path / "db").string()}).rc, 0);
  EXPECT_EQ(kivodb({"create", (e.path / "db").string(), "--forced"}).rc, 2);
}

TEST(KivodbOptions, HelpOfACommandEitherWayAndTheVersion) {
  const auto own = kivodb({"dump", "--help"});
  ASSERT_EQ(own.rc, 0);
  ASSERT_EQ(own.out.rfind("Usage: kivodb dump", 0), 0u) << own.out;
  for (const std::vector<std::string>& ask : {std::vector<std::string>{"help", "dump"}, {"dump", "-h"},
                                              {"dump", "/some/dir", "--help"}}) {
    auto r = kivodb(ask);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, own.out);
  }
  EXPECT_EQ(kivodb({"help"}).out, kivodb({"--help"}).out);
  auto unknown = kivodb({"help", "frobnicate"});
  EXPECT_EQ(unknown.rc, 2);
  EXPECT_EQ(unknown.err.rfind("kivodb help: no command frobnicate\n", 0), 0u) << unknown.err;
  auto version = kivodb({"--version"});
  EXPECT_EQ(version.rc, 0);
  EXPECT_EQ(version.out.rfind("kivodb (KIVO) ", 0), 0u);
  EXPECT_EQ(version.out.back(), '\n');
  EXPECT_NE(kivodb({"--help"}).out.find("Exit status:"), std::string::npos);
}

// An output stream over a medium that takes `room` bytes and then fails
// with `error`, as a full disk (ENOSPC) or a pipe whose reader left (EPIPE).
class FailingBuf : public std::streambuf {
 public:
  FailingBuf(size_t room, int error) : room_(room), error_(error) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char ch = char(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const size_t fits = std::min(size_t(n), room_ - taken.size());
    taken.append(s, fits);
    if (fits < size_t(n)) errno = error_;
    return std::streamsize(fits);
  }

 private:
  size_t room_;
  int error_;
};

// Every command that writes to standard output fails (status 1, a message
// naming the reason) when the output cannot be written, instead of ending
// with status 0 after a part of it; a reader that left is no error.
TEST(KivodbOutput, OutputThatCannotBeWrittenIsAnError) {
  TempFolder d;
  const std::string db = (d.path / "db").string();
  ASSERT_EQ(kivodb({"create", db}).rc, 0);
  const std::vector<std::vector<std::string>> calls = {
      {"create", (d.path / "other").string()}, {"dump", db, "MNAMES"}, {"dump", db, "LETTERS", "--memo", "1"},
      {"check", db}, {"rebuild", db}, {"--help"}, {"help", "load"}, {"--version"}};
  for (const auto& call : calls) {
    SCOPED_TRACE(call[0] + (call.size() > 1 ? " " + call[1] : ""));
    for (size_t room : {size_t(0), size_t(10)}) {
      FailingBuf buf(room, ENOSPC);
      std::ostream out(&buf);
      std::ostringstream err;
      EXPECT_EQ(kivo::kivodb::run(call, out, err, KIVO_BINARY_DIR "/kivodb"), 1);
      EXPECT_NE(err.str().find("cannot write the output: No space left on device"), std::string::npos)
          << err.str();
    }
    FailingBuf gone(0, EPIPE);
    std::ostream out(&gone);
    std::ostringstream err;
    EXPECT_EQ(kivo::kivodb::run(call, out, err, KIVO_BINARY_DIR "/kivodb"), 0);
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
}  // namespace kivotest
