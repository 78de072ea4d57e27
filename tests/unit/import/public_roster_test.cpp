// The roster import over the public roster of the current Congress: counts
// against the YAML and a few members and committees field by field.  The
// tests are skipped, naming what is missing, when the roster is not beside
// the repository; the rules themselves are tested on the small roster in
// import_members_test.cpp, import_committees_test.cpp and import_refused_test.cpp.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <set>

#include "roster_helpers.h"
#include "runtime/base/cp437.h"
#include "tools/kivodb/roster.h"

using namespace kivotest;

namespace {

// One import of the public roster, made once for the tests that only read it;
// every test is skipped, saying what is missing, when the roster is not there.
class ImportedRoster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!publicRosterMissing().empty()) return;
    dir_ = new TempFolder;
    fs::create_directories(dir_->path / "none");
    Result c = kivodb({"create", (dir_->path / "db").string(), "--data", (dir_->path / "none").string()});
    ASSERT_EQ(c.rc, 0) << c.err;
    summary_ = new Result(importRoster(dir_->path / "db", publicRoster()));
  }
  void SetUp() override {
    if (const std::string missing = publicRosterMissing(); !missing.empty()) GTEST_SKIP() << missing;
  }
  static void TearDownTestSuite() {
    delete summary_;
    delete dir_;
  }
  static fs::path db() { return dir_->path / "db"; }
  static TempFolder* dir_;
  static Result* summary_;
};
TempFolder* ImportedRoster::dir_ = nullptr;
Result* ImportedRoster::summary_ = nullptr;

}  // namespace

TEST_F(ImportedRoster, RecordCountsMatchTheYaml) {
  ASSERT_EQ(summary_->rc, 0) << summary_->err;
  Counts want = countYaml(publicRoster());
  Table members = dumpTable(db(), "MNAMES");
  Table committees = dumpTable(db(), "CNAMES");
  Table seats = dumpTable(db(), "M2C2M");
  EXPECT_EQ(members.rows.size(), want.members);
  EXPECT_EQ(committees.rows.size(), want.committees);
  EXPECT_EQ(seats.rows.size(), want.memberships);
  size_t senators = 0;
  for (const auto& r : members.rows) senators += r.at("BODY") == "S";
  EXPECT_EQ(senators, want.senators);
  // Missing reference codes were added to the empty tables.
  EXPECT_FALSE(dumpTable(db(), "BUILDS").rows.empty());
  EXPECT_FALSE(dumpTable(db(), "CTYPES").rows.empty());
  EXPECT_EQ(dumpTable(db(), "STATESCG").rows.size(), 56u);
  auto check = kivodb({"check", db().string()});
  EXPECT_EQ(check.rc, 0) << check.out;
}

TEST_F(ImportedRoster, SenatorAndRepresentativeFieldByField) {
  Table m = dumpTable(db(), "MNAMES");
  Table b = dumpTable(db(), "BUILDS");
  auto building = [&](const std::string& code) {
    auto r = b.find("BCODE", code);
    return r ? r->at("BNAME") : "";
  };
  struct Case {
    const char* id;
    std::map<std::string, std::string> fields;
    const char* building;
  } cases[] = {
      {"C000127",
       {{"LNAME", "Cantwell"}, {"FNAME", "Maria"}, {"MCODE", "WAJR"}, {"NICK", ""}, {"BODY", "S"},
        {"PARTY", "D"}, {"STATE", "WA"}, {"SEX", "F"}, {"PHONE", "3441"}, {"ROOM", "511"},
        {"ZIP4", "0"}, {"TAG", "N"}, {"OCCUP", ""}, {"NOTES", ""}},
       "Hart"},
      {"A000055",
       {{"LNAME", "Aderholt"}, {"FNAME", "Robert"}, {"MCODE", "AL04"}, {"BODY", "H"},
        {"PARTY", "R"}, {"STATE", "AL"}, {"SEX", "M"}, {"PHONE", "4876"}, {"ROOM", "272"},
        {"ZIP4", "104"}},
       "Cannon"},
      {"S000033", {{"FNAME", "Bernard"}, {"NICK", "Bernie"}, {"PARTY", "I"}, {"MCODE", "VTSR"}}, "Dirksen"},
      {"M001219", {{"FNAME", "James"}, {"NICK", "Jim"}, {"MCODE", "GUAL"}}, nullptr},
      {"N000147", {{"LNAME", "Norton"}, {"MCODE", "DCAL"}, {"ZIP4", "5101"}}, "Rayburn"},
      {"W000797", {{"LNAME", "Wasserman Sch"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto r = m.find("FIELD5", c.id);
    ASSERT_TRUE(r);
    for (const auto& [k, v] : c.fields) EXPECT_EQ(r->at(k), v) << k;
    if (c.building) {
      EXPECT_EQ(building(r->at("BLDG")).rfind(c.building, 0), 0u) << r->at("BLDG");
    }
  }
  // The cut name is listed in the summary.
  EXPECT_NE(summary_->out.find("\"Wasserman Schultz\" cut to \"Wasserman Sch\""), std::string::npos);
}

TEST_F(ImportedRoster, CommitteesCodesNamesAndPositions) {
  Table c = dumpTable(db(), "CNAMES");
  Table s = dumpTable(db(), "M2C2M");
  Table m = dumpTable(db(), "MNAMES");
  // 1A. is a Senate main committee with subcommittees.
  auto first = c.find("CCODE", "1A.");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at("BODY"), "S");
  EXPECT_EQ(first->at("MAIN"), "M");
  EXPECT_EQ(first->at("CNAME"), "Agriculture, Nutrition, and Forestry");
  size_t subs = 0;
  for (const auto& r : c.rows)
    if (r.at("CCODE").substr(0, 2) == "1A" && r.at("CCODE") != "1A.") {
      ++subs;
      EXPECT_NE(r.at("MAIN"), "M");
      EXPECT_EQ(r.at("BODY"), "S");
    }
  YAML::Node yc = YAML::LoadFile(publicRoster().committees());
  size_t yamlSubs = 0;
  for (const auto& cm : yc)
    if (cm["thomas_id"].as<std::string>() == "SSAF") yamlSubs = cm["subcommittees"].size();
  EXPECT_EQ(subs, yamlSubs);
  // A main committee without subcommittees has "," and nothing shares its prefix.
  auto budget = c.find("CNAME", "Budget (Senate)");
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->at("CCODE")[2], ',');
  for (const auto& r : c.rows)
    if (r.at("CCODE") != budget->at("CCODE")) {
      EXPECT_NE(r.at("CCODE").substr(0, 2), budget->at("CCODE").substr(0, 2));
    }
  // Every code has a main committee; every name is unique regardless of case.
  std::set<std::string> names;
  for (const auto& r : c.rows) {
    std::string code = r.at("CCODE");
    ASSERT_EQ(code.size(), 3u) << code;
    if (code[2] != '.' && code[2] != ',') {
      EXPECT_TRUE(c.find("CCODE", code.substr(0, 2) + ".")) << code;
    }
    std::string up;
    for (char ch : r.at("CNAME")) up += char(std::toupper(uint8_t(ch)));
    EXPECT_TRUE(names.insert(up).second) << r.at("CNAME");
    EXPECT_LE(kivo::cp437::fromUtf8(r.at("CNAME"))->size(), 55u);
  }
  // Chair and ranking member of the Senate agriculture committee, from the YAML.
  std::map<std::string, std::string> want;
  for (const auto& e : YAML::LoadFile(publicRoster().membership())["SSAF"]) {
    std::string t = e["title"] ? e["title"].as<std::string>() : "";
    if (t == "Chairman" || t == "Ranking Member")
      want[m.find("FIELD5", e["bioguide"].as<std::string>())->at("MCODE")] = t == "Chairman" ? "C" : "R";
  }
  ASSERT_EQ(want.size(), 2u);
  size_t onCommittee = 0;
  for (const auto& r : s.rows) {
    if (r.at("CCODE") != "1A.") continue;
    ++onCommittee;
    auto w = want.find(r.at("MCODE"));
    EXPECT_EQ(r.at("POS"), w == want.end() ? "" : w->second) << r.at("MCODE");
  }
  EXPECT_EQ(onCommittee, YAML::LoadFile(publicRoster().membership())["SSAF"].size());
}


// Each public file cut at forty line ends spread over it, as an interrupted
// download leaves it: refused, or the whole roster.  And the legislators cut
// at a member's start halfway: refused too, as is importing it over the
// whole roster's members.
TEST_F(ImportedRoster, ACutAtFortyLineEndsOrHalfwayIsRefused) {
  using kivo::kivodb::readRoster;
  const RosterFiles& pub = publicRoster();
  TempFolder t;
  for (const std::string& file : {pub.legislators(), pub.committees(), pub.membership()}) {
    const std::string text = readFile(file);
    std::vector<size_t> ends;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '\n') ends.push_back(i + 1);
    const fs::path cut = t.path / fs::path(file).filename();
    int refused = 0, taken = 0;
    for (int k = 1; k <= 40; ++k) {
      const size_t end = ends[ends.size() * size_t(k) / 41];
      writeFile(cut, text.substr(0, end));
      auto path = [&](const std::string& f) { return f == file ? cut.string() : f; };
      kivo::kivodb::Roster r;
      std::string err;
      if (readRoster(path(pub.legislators()), path(pub.committees()), path(pub.membership()), r, &err)) {
        ++taken;
        ADD_FAILURE() << "taken: " << file << " cut after byte " << end;
      } else {
        ++refused;
      }
    }
    std::cout << "[ trials   ] public " << fs::path(file).filename().string() << " cut at 40 line ends: "
              << refused << " refused, " << taken << " taken\n";
  }
  // Halfway, at the start of a member's entry.
  const std::string text = readFile(pub.legislators());
  const size_t half = text.find("\n- id:\n", text.size() / 2) + 1;
  writeFile(t.path / "half.yaml", text.substr(0, half));
  Result r = importRoster(db(), (t.path / "half.yaml").string(), pub.committees(), pub.membership());
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("not in"), std::string::npos) << r.err;
  EXPECT_EQ(dumpTable(db(), "MNAMES").rows.size(), countYaml(pub).members);
}
