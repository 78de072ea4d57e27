// Hostile roster input: fields of any length never crash the import (no
// regular expression runs over them), and an impossible date is refused
// with the file and line.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "roster_helpers.h"

using namespace kivotest;

namespace {

// Feeds the import copies of the fixture roster in which one field of the first member's last term
// is replaced, and judges it by exit code and error text. withLastTerm writes the altered YAML
// into a fresh temporary folder, and importRoster then runs it against a folder that starts with
// reference codes only. Long fields must import and pass the check command, while impossible dates
// must stop even a dry run.
const RosterFiles& kFix = fixtureRoster();

// The roster with the first member's last term changed by `change`.
std::string withLastTerm(const fs::path& dir, const std::function<void(YAML::Node&)>& change) {
  bool first = true;
  return writeLegislators(kFix, dir, [&](YAML::Node& m) {
    if (first) {
      // A YAML::Node is a handle on shared data, so what `change` assigns to `last` lands in the
      // tree of `m`.
      YAML::Node last = m["terms"][m["terms"].size() - 1];
      change(last);
      first = false;
    }
    return true;
  });
}

}  // namespace

TEST(HostileRoster, FieldsOfAnyLengthNeverCrashTheImport) {
  const std::string repeated = [] {
    std::string s;
    while (s.size() < 40000) s += "Rayburn House ";
    return s;
  }();
  struct Case {
    const char* what;
    const char* field;
    std::string value;
  } cases[] = {
      {"an office of 40,000 letters", "office", std::string(40000, 'x')},
      {"an office of 40,000 characters of building words", "office", repeated + "Office Building"},
      {"an address of 40,000 digits and dashes", "address", std::string(20000, '1') + std::string(20000, '-')},
      {"an address of ZIP-like runs", "address", [] {
         // Each run has six digits, a dash and five more, so ZIP-like text such as 23456-1234 sits
         // inside it; a real ZIP+4 comes only at the very end.
         std::string s;
         while (s.size() < 40000) s += "123456-12345 ";
         return s + "Washington DC 20515-0501";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder t;
    const std::string yaml = withLastTerm(t.path, [&](YAML::Node& term) { term[c.field] = c.value; });
    // The dry run goes first and the storing run second, so the check below reads a folder that
    // was really written. An empty mode adds no argument.
    for (const char* mode : {"--dry-run", ""}) {
      std::vector<std::string> extra;
      if (*mode) extra.push_back(mode);
      Result r = importRoster(referenceOnlyFolder(t.path / "db"), yaml, kFix.committees(), kFix.membership(), extra);
      EXPECT_EQ(r.rc, 0) << mode << "\n" << r.err;
    }
    Result d = kivodb({"check", (t.path / "db").string()});
    EXPECT_EQ(d.rc, 0) << d.out;
  }
}

TEST(HostileRoster, ADateNoCalendarHasIsRefusedWithItsFileAndLine) {
  // Month 13, February 29 in a common year, month zero, and April 31, where only the day is one
  // too many.
  for (const char* date : {"2025-13-45", "2025-02-29", "2025-00-10", "2025-04-31"}) {
    SCOPED_TRACE(date);
    TempFolder t;
    const std::string yaml = withLastTerm(t.path, [&](YAML::Node& term) { term["start"] = date; });
    Result r = importRoster(referenceOnlyFolder(t.path / "db"), yaml, kFix.committees(), kFix.membership(),
                            {"--dry-run"});
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.err.find("legislators.yaml:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("\"") + date + "\" is not a date"), std::string::npos) << r.err;
  }
  // A leap day is a day.
  TempFolder t;
  const std::string yaml = withLastTerm(t.path, [&](YAML::Node& term) { term["start"] = "2024-02-29"; });
  EXPECT_EQ(importRoster(referenceOnlyFolder(t.path / "db"), yaml, kFix.committees(), kFix.membership(),
                         {"--dry-run"}).rc, 0);
}
