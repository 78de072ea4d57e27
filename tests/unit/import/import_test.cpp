// The roster import against the shared public roster files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "runtime/base/cp437.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "../kivodb/helpers.h"
#include "tools/kivodb/roster.h"

using namespace kivotest;
using kivo::data::CsvRow;

namespace {

const std::string kRoster = KIVO_SOURCE_DIR "/../shared/data/congress-legislators/";
const std::string kLegislators = kRoster + "legislators-current.yaml";
const std::string kCommittees = kRoster + "committees-current.yaml";
const std::string kMembership = kRoster + "committee-membership-current.yaml";

Result import(const fs::path& dir, const std::string& legislators = kLegislators,
              const std::vector<std::string>& extra = {}) {
  std::vector<std::string> a = {"import-legislators", dir.string(), legislators, kCommittees,
                                kMembership};
  a.insert(a.end(), extra.begin(), extra.end());
  return kivodb(a);
}

// Data files made from the shipped data and brought up to date with the roster.
fs::path importedFolder(const TempFolder& t) {
  const fs::path db = t.path / "db";
  EXPECT_EQ(kivodb({"create", db.string()}).rc, 0);
  EXPECT_EQ(import(db).rc, 0);
  return db;
}

// A dumped file as rows of named values.
struct Table {
  std::vector<std::map<std::string, std::string>> rows;
  const std::map<std::string, std::string>* find(const std::string& col, const std::string& v) const {
    for (const auto& r : rows)
      if (r.at(col) == v) return &r;
    return nullptr;
  }
};

Table dump(const fs::path& dir, const std::string& file) {
  Result r = kivodb({"dump", dir.string(), file});
  EXPECT_EQ(r.rc, 0) << r.err;
  std::vector<CsvRow> rows;
  EXPECT_TRUE(kivo::data::parseCsv(r.out, rows, nullptr));
  Table t;
  for (size_t i = 1; i < rows.size(); ++i) {
    std::map<std::string, std::string> m;
    for (size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[i][c];
    t.rows.push_back(m);
  }
  return t;
}

// Counts taken straight from the YAML, without the importer.
struct Counts {
  size_t members = 0, senators = 0, committees = 0, memberships = 0;
  std::map<std::string, size_t> seatsOf;  // bioguide -> distinct committee seats
};

Counts countYaml(const std::string& legislators) {
  Counts c;
  std::set<std::string> ids;
  for (const auto& m : YAML::LoadFile(legislators)) {
    ids.insert(m["id"]["bioguide"].as<std::string>());
    ++c.members;
    auto terms = m["terms"];
    if (terms[terms.size() - 1]["type"].as<std::string>() == "sen") ++c.senators;
  }
  std::set<std::string> committeeIds;
  for (const auto& cm : YAML::LoadFile(kCommittees)) {
    std::string id = cm["thomas_id"].as<std::string>();
    committeeIds.insert(id);
    ++c.committees;
    for (const auto& s : cm["subcommittees"]) {
      committeeIds.insert(id + s["thomas_id"].as<std::string>());
      ++c.committees;
    }
  }
  std::set<std::pair<std::string, std::string>> seats;
  for (const auto& kv : YAML::LoadFile(kMembership)) {
    std::string id = kv.first.as<std::string>();
    if (!committeeIds.count(id)) continue;
    for (const auto& s : kv.second) {
      std::string who = s["bioguide"].as<std::string>();
      if (ids.count(who) && seats.emplace(id, who).second) ++c.seatsOf[who];
    }
  }
  c.memberships = seats.size();
  return c;
}

// The roster's legislators with changes, written as YAML.
std::string writeLegislators(const fs::path& dir,
                             const std::function<bool(YAML::Node&)>& keepAndChange) {
  YAML::Node all = YAML::LoadFile(kLegislators);
  YAML::Node out(YAML::NodeType::Sequence);
  for (auto m : all) {
    YAML::Node copy = YAML::Clone(m);
    if (keepAndChange(copy)) out.push_back(copy);
  }
  fs::path p = dir / "legislators.yaml";
  std::ofstream o(p);
  YAML::Emitter e;
  e << out;
  o << e.c_str() << "\n";
  return p.string();
}

std::string bioguide(const YAML::Node& m) { return m["id"]["bioguide"].as<std::string>(); }

// One import of the shared roster, made once for the tests that only read it.
class ImportedRoster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    fs::create_directories(dir_->path / "none");
    Result c = kivodb({"create", (dir_->path / "db").string(), "--data", (dir_->path / "none").string()});
    ASSERT_EQ(c.rc, 0) << c.err;
    summary_ = new Result(import(dir_->path / "db"));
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
  Counts want = countYaml(kLegislators);
  Table members = dump(db(), "MNAMES");
  Table committees = dump(db(), "CNAMES");
  Table seats = dump(db(), "M2C2M");
  EXPECT_EQ(members.rows.size(), want.members);
  EXPECT_EQ(committees.rows.size(), want.committees);
  EXPECT_EQ(seats.rows.size(), want.memberships);
  size_t senators = 0;
  for (const auto& r : members.rows) senators += r.at("BODY") == "S";
  EXPECT_EQ(senators, want.senators);
  // Missing reference codes were added to the empty tables.
  EXPECT_FALSE(dump(db(), "BUILDS").rows.empty());
  EXPECT_FALSE(dump(db(), "CTYPES").rows.empty());
  EXPECT_EQ(dump(db(), "STATESCG").rows.size(), 56u);
  auto check = kivodb({"check", db().string()});
  EXPECT_EQ(check.rc, 0) << check.out;
}

TEST_F(ImportedRoster, SenatorAndRepresentativeFieldByField) {
  Table m = dump(db(), "MNAMES");
  Table b = dump(db(), "BUILDS");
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
  Table c = dump(db(), "CNAMES");
  Table s = dump(db(), "M2C2M");
  Table m = dump(db(), "MNAMES");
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
  YAML::Node yc = YAML::LoadFile(kCommittees);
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
  for (const auto& e : YAML::LoadFile(kMembership)["SSAF"]) {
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
  EXPECT_EQ(onCommittee, YAML::LoadFile(kMembership)["SSAF"].size());
}

TEST(Import, ReimportKeepsTheOfficesEdits) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  {
    kivo::data::MNAMES m;
    m.file.setDirectory(db);
    m.file.open();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
    m.file.clear();
    m.RECORD.MCODE = "WAJR";
    m.file.get(m.MCODEK);
    ASSERT_EQ(kivo::ERRORCODE(), 0);
    m.RECORD.TAG = "T";
    m.RECORD.NICK = "Mar";
    m.RECORD.OCCUP = "Economic planner";
    m.RECORD.WIFE = "n/a";
    m.RECORD.RACE = "C";
    m.RECORD.ADMIN = "A. Admin";
    m.RECORD.PRESS = "P. Press";
    m.NOTES.LINE[0] = "Met at the hearing";
    m.RECORD.PARTY = "X";  // the roster's field: put back by the import
    m.file.put();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
  }
  Result again = import(db);
  ASSERT_EQ(again.rc, 0) << again.err;
  EXPECT_NE(again.out.find("Changed fields: 1\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("PARTY \"X\" -> \"D\""), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("Added members: 0\n"), std::string::npos);
  EXPECT_NE(again.out.find("Removed members (with their memberships): 0\n"), std::string::npos);
  const Table after = dump(db, "MNAMES");
  auto r = after.find("MCODE", "WAJR");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->at("TAG"), "T");
  EXPECT_EQ(r->at("NICK"), "Mar");
  EXPECT_EQ(r->at("OCCUP"), "Economic planner");
  EXPECT_EQ(r->at("WIFE"), "n/a");
  EXPECT_EQ(r->at("RACE"), "C");
  EXPECT_EQ(r->at("ADMIN"), "A. Admin");
  EXPECT_EQ(r->at("PRESS"), "P. Press");
  EXPECT_EQ(r->at("NOTES"), "Met at the hearing");
  EXPECT_EQ(r->at("PARTY"), "D");
}

TEST(Import, ANameShortenedByHandIsKeptWhenItAbbreviatesTheRostersName) {
  using kivo::kivodb::RosterMember;
  kivo::kivodb::Roster roster;
  auto rep = [&](const std::string& id, const std::string& last, const std::string& first,
                 int district, const std::string& office) {
    RosterMember m;
    m.bioguide = id;
    m.last = last;
    m.first = first;
    m.type = "rep";
    m.state = "FL";
    m.party = "Democrat";
    m.gender = "F";
    m.district = district;
    m.office = office;
    roster.members.push_back(m);
  };
  rep("W1", "Wasserman Schultz", "Debbie", 25, "270 Cannon House Office Building");
  rep("W2", "Wass", "Debbie", 26, "12345 Cannon House Office Building");
  rep("W3", "Leger Fernandez", "Teresa", 27, "1 Cannon House Office Building");
  rep("W4", "Gluesenkamp Perez", "Marie", 28, "2 Cannon House Office Building");
  const kivo::kivodb::ImportPlan first = kivo::kivodb::planImport(roster, {}, {});
  ASSERT_EQ(first.members.size(), 4u);
  struct Case {
    const char* id;
    const char* field;
    const char* typed;
    const char* after;  // what the next import leaves in the field
  } cases[] = {
      {"W1", "LNAME", "Wasserman-S.", "Wasserman-S."},   // an abbreviation: kept
      {"W3", "LNAME", "Smith", "Leger Fernand"},         // not one: the roster's
      {"W4", "LNAME", "Wass", "Gluesenkamp P"},          // not one either
      {"W2", "ROOM", "13-2", "1234"},                    // not one: digits out of order
  };
  std::vector<kivo::kivodb::Member> current = first.members;
  for (auto& m : current)
    for (const auto& c : cases)
      if (m.rec.FIELD5.clip() == c.id) {
        if (std::string(c.field) == "LNAME") m.rec.LNAME = c.typed;
        else m.rec.ROOM = c.typed;
      }
  const kivo::kivodb::ImportPlan again = kivo::kivodb::planImport(roster, current, {});
  ASSERT_EQ(again.members.size(), 4u);
  for (const auto& c : cases) {
    for (const auto& m : again.members) {
      if (m.rec.FIELD5.clip() == c.id) {
        EXPECT_EQ(std::string(c.field) == "LNAME" ? m.rec.LNAME.clip() : m.rec.ROOM.clip(), c.after)
            << c.id << " " << c.typed;
      }
    }
  }
  bool listed = false;
  for (const auto& x : again.cut) listed |= x.find("kept as the office typed it: \"Wasserman-S.\"") != std::string::npos;
  EXPECT_TRUE(listed);

  // An abbreviation that is another member's name gives way to the roster's
  // cut, so the names stay unique.
  current = first.members;
  for (auto& m : current)
    if (m.rec.FIELD5.clip() == "W1") m.rec.LNAME = "Wass";
  const kivo::kivodb::ImportPlan clash = kivo::kivodb::planImport(roster, current, {});
  for (const auto& m : clash.members) {
    if (m.rec.FIELD5.clip() == "W1") {
      EXPECT_EQ(m.rec.LNAME.clip(), "Wasserman Sch");
    }
  }
}

TEST(Import, ANameWithACharacterThePcSetLacksIsStoredReadablyAndListed) {
  kivo::kivodb::Roster roster;
  kivo::kivodb::RosterMember m;
  m.bioguide = "N1";
  m.last = "Nguy\u1EC5n";  // e with circumflex and tilde: not in the PC set
  m.first = "Jos\u00E9";   // e acute: in it
  m.type = "sen";
  m.state = "VA";
  m.stateRank = "senior";
  m.party = "Democrat";
  roster.members.push_back(m);
  const kivo::kivodb::ImportPlan plan = kivo::kivodb::planImport(roster, {}, {});
  ASSERT_EQ(plan.members.size(), 1u);
  EXPECT_EQ(plan.members[0].rec.LNAME.clip(), "Nguy?n");
  EXPECT_EQ(plan.members[0].rec.FNAME.clip(), "Jos\x82");  // CP437 e acute
  int listed = 0;
  for (const auto& x : plan.cut) listed += x.find("LNAME \"Nguy\u1EC5n\" stored as \"Nguy?n\"") != std::string::npos;
  for (const auto& x : plan.cut) EXPECT_EQ(x.find("FNAME"), std::string::npos) << x;
  EXPECT_EQ(listed, 1);
}

TEST(Import, RemovedMemberAndChangedPartyAreExactlyTheChanges) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const Counts before = countYaml(kLegislators);
  const Table seatsBefore = dump(db, "M2C2M");
  const Table membersBefore = dump(db, "MNAMES");
  const std::string gone = "A000055", turned = "C000127";
  std::string yaml = writeLegislators(t.path, [&](YAML::Node& m) {
    if (bioguide(m) == gone) return false;
    if (bioguide(m) == turned) {
      YAML::Node terms = m["terms"];
      terms[terms.size() - 1]["party"] = "Independent";
    }
    return true;
  });
  Result dry = import(db, yaml, {"--dry-run"});
  ASSERT_EQ(dry.rc, 0) << dry.err;
  EXPECT_EQ(dump(db, "MNAMES").rows.size(), membersBefore.rows.size());  // nothing written

  Result r = import(db, yaml);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The dry run told the same story, without the closing "Written to" line.
  auto body = [](std::string s) {
    s = s.substr(s.find('\n') + 1);
    auto w = s.find("Written to ");
    return w == std::string::npos ? s : s.substr(0, w);
  };
  EXPECT_EQ(body(r.out), body(dry.out));
  EXPECT_NE(r.out.find("Added members: 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Changed fields: 1\n  Maria Cantwell (WAJR): PARTY \"D\" -> \"I\"\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Removed members (with their memberships): 1\n  Robert Aderholt (AL04)\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipped memberships of people not in the legislators file: " +
                       std::to_string(before.seatsOf.at(gone))),
            std::string::npos) << r.out;

  const Table members = dump(db, "MNAMES");
  const Table seats = dump(db, "M2C2M");
  EXPECT_EQ(members.rows.size(), membersBefore.rows.size() - 1);
  EXPECT_EQ(seats.rows.size(), seatsBefore.rows.size() - before.seatsOf.at(gone));
  EXPECT_EQ(members.find("MCODE", "AL04"), nullptr);
  EXPECT_EQ(seats.find("MCODE", "AL04"), nullptr);
  // Every other member is as before, field by field, apart from the party.
  for (const auto& old : membersBefore.rows) {
    if (old.at("FIELD5") == gone) continue;
    auto now = members.find("FIELD5", old.at("FIELD5"));
    ASSERT_TRUE(now);
    for (const auto& [k, v] : old) {
      if (k == "RECNO") continue;
      if (old.at("FIELD5") == turned && k == "PARTY") {
        EXPECT_EQ(now->at(k), "I");
      } else {
        EXPECT_EQ(now->at(k), v) << old.at("FIELD5") << " " << k;
      }
    }
  }
}

TEST(Import, CollidingNamesAndCodesAreResolvedAndListed) {
  TempFolder t;
  const fs::path db = t.path / "db";
  ASSERT_EQ(kivodb({"create", db.string()}).rc, 0);
  YAML::Node extra;
  std::string yaml = writeLegislators(t.path, [&](YAML::Node& m) {
    if (bioguide(m) == "A000055") extra = YAML::Clone(m);
    return true;
  });
  // Append two namesakes of Robert B. Aderholt: one in a free district with
  // another middle name, one in his own district.
  YAML::Node all = YAML::LoadFile(yaml);
  YAML::Node twin = YAML::Clone(extra);
  twin["id"]["bioguide"] = "Z999001";
  twin["name"]["middle"] = "Q.";
  twin["terms"][twin["terms"].size() - 1]["district"] = 9;
  all.push_back(twin);
  YAML::Node clash = YAML::Clone(extra);
  clash["id"]["bioguide"] = "Z999002";
  clash["name"]["last"] = "Other";
  all.push_back(clash);
  {
    std::ofstream o(yaml);
    YAML::Emitter e;
    e << all;
    o << e.c_str() << "\n";
  }
  Result r = import(db, yaml);
  ASSERT_EQ(r.rc, 0) << r.err;
  Table m = dump(db, "MNAMES");
  ASSERT_TRUE(m.find("FIELD5", "A000055"));
  ASSERT_TRUE(m.find("FIELD5", "Z999001"));
  EXPECT_EQ(m.find("FIELD5", "A000055")->at("FNAME"), "Robert B.");
  EXPECT_EQ(m.find("FIELD5", "Z999001")->at("FNAME"), "Robert Q.");
  EXPECT_EQ(m.find("FIELD5", "Z999002"), nullptr);
  EXPECT_NE(r.out.find("Qualified names"), std::string::npos);
  EXPECT_NE(r.out.find("first name stored as \"Robert Q.\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Members left out: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Z999002"), std::string::npos);
}

TEST(Import, BrokenOrIncompleteYamlLeavesTheFolderAsItWas) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const auto before = snapshot(db);
  const fs::path broken = t.path / "broken.yaml";
  {
    std::ofstream o(broken);
    o << "- id:\n    bioguide: X1\n  name: {first: A, last: [unclosed\n";
  }
  const fs::path incomplete = t.path / "incomplete.yaml";
  {
    std::ofstream o(incomplete);
    o << "- id:\n    bioguide: X1\n  name:\n    first: Ann\n  terms:\n  - type: rep\n"
         "    state: OH\n    district: 3\n    party: Democrat\n";
  }
  // The roster cut short, as by an interrupted download: in the middle of a
  // line, and at a line end inside a member's list of terms, which leaves an
  // old term as that member's last and still parses.
  const std::string text = readFile(kLegislators);
  const fs::path midLine = t.path / "mid-line.yaml";
  {
    size_t cut = text.size() / 2;
    while (text[cut - 1] == '\n') ++cut;
    std::ofstream(midLine, std::ios::binary) << text.substr(0, cut);
  }
  const fs::path oldTerm = t.path / "old-term.yaml";
  std::string cutMember;
  {
    YAML::Node all = YAML::LoadFile(kLegislators);
    size_t i = 20;
    while (i < all.size() && all[i]["terms"].size() < 3) ++i;  // a first term years back
    ASSERT_LT(i, all.size());
    cutMember = bioguide(all[i]);
    size_t at = std::string::npos;  // the start of member i
    for (size_t k = 0; k <= i; ++k) at = text.find("- id:\n", at + 1);
    at = text.find("\n  - type:", text.find("\n  terms:\n", at));
    at = text.find("\n  - type:", at + 1);  // the member's second term
    ASSERT_NE(at, std::string::npos);
    std::ofstream(oldTerm, std::ios::binary) << text.substr(0, at + 1);
    Result probe = kivodb({"import-legislators", (t.path / "probe").string(), oldTerm.string(),
                           kCommittees, kMembership, "--dry-run"});
    ASSERT_NE(probe.rc, 0) << "the cut file was taken: " << probe.out.substr(0, 300);
  }
  struct Case {
    fs::path file;
    std::vector<std::string> mustSay;
  } cases[] = {
      {broken, {"broken.yaml:", "not valid YAML"}},
      {incomplete, {"incomplete.yaml:4", "no last"}},
      {t.path / "missing.yaml", {"missing.yaml", "cannot be read"}},
      {t.path, {t.path.string(), "cannot be read: it is a folder"}},
      {midLine, {"mid-line.yaml:", "middle of a line", "incomplete"}},
      {oldTerm, {"old-term.yaml:", cutMember, "last term ended", "incomplete"}},
  };
  // A roster a little behind (a member whose term ended weeks before the
  // newest began) is still taken.
  {
    YAML::Node all = YAML::LoadFile(kLegislators);
    YAML::Node last = all[0]["terms"][all[0]["terms"].size() - 1];
    std::string newest;
    for (const auto& m : all) newest = std::max(newest, m["terms"][m["terms"].size() - 1]["start"].as<std::string>());
    last["end"] = newest.substr(0, 4) + "-01-01";  // the first of January of that year
    const fs::path behind = t.path / "behind.yaml";
    {
      std::ofstream o(behind);
      YAML::Emitter e;
      e << all;
      o << e.c_str() << "\n";
    }
    Result r = kivodb({"import-legislators", (t.path / "probe").string(), behind.string(),
                       kCommittees, kMembership, "--dry-run"});
    EXPECT_EQ(r.rc, 0) << r.err;
  }
  for (const auto& c : cases) {
    Result r = import(db, c.file.string());
    EXPECT_NE(r.rc, 0) << c.file;
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(db), before) << c.file;
  }
  // No work folder is left beside the data.
  for (const auto& e : fs::directory_iterator(t.path))
    EXPECT_EQ(e.path().filename().string().rfind(".kivodb", 0), std::string::npos) << e.path();
}

TEST(CommitteeNames, EveryNameFitsAndIsUniqueHoweverLongTheQualifier) {
  using kivo::kivodb::RosterCommittee;
  // Subcommittees of the same name under main committees of one chamber, one
  // of them with a name far longer than a name field.
  const std::string longMain =
      "House Committee on Oversight of the Very Many Long-Named Federal Programs and Their "
      "Administration";
  kivo::kivodb::Roster roster;
  const std::vector<std::pair<std::string, std::vector<std::string>>> committees = {
      {longMain, {"Oversight", "Health", "Budget Process Reform and Accountability Measures"}},
      {"House Committee on Energy and Commerce", {"Oversight", "Health"}},
      {"House Committee on Natural Resources", {"Oversight"}},
      {"Senate Committee on Finance", {"Health"}},
  };
  int n = 0;
  for (const auto& [name, subs] : committees) {
    RosterCommittee c;
    c.id = "C" + std::to_string(++n);
    c.type = name.rfind("Senate", 0) == 0 ? "senate" : "house";
    c.name = name;
    int k = 0;
    for (const auto& sub : subs) c.subs.push_back({std::to_string(++k), sub});
    roster.committees.push_back(c);
  }
  kivo::kivodb::ImportPlan plan = kivo::kivodb::planImport(roster, {}, {});
  ASSERT_EQ(plan.committees.size(), 4u + 7u);
  std::set<std::string> names;
  for (const auto& c : plan.committees) {
    const std::string name = c.CNAME.clip();
    std::string up;
    for (char ch : name) up += char(kivo::cp437::upper(uint8_t(ch)));
    EXPECT_TRUE(names.insert(up).second) << "twice: " << name;
    // Each name is whole in the field: nothing was lost to the field width
    // without being listed as cut.
    bool listed = false;
    for (const auto& x : plan.cut) listed |= x.find(c.CCODE.clip() + ":") != std::string::npos;
    EXPECT_TRUE(name.size() < 55 || listed) << name;
    // A qualified subcommittee keeps a readable part of its own name.
    if (c.MAIN.clip() != "M") {
      EXPECT_GE(name.find(" ("), 6u) << name;
    }
  }
  // The same name in different chambers needs only the chamber.
  bool senateHealth = false;
  for (const auto& c : plan.committees) senateHealth |= c.CNAME.clip() == "Health (Senate)";
  EXPECT_TRUE(senateHealth);
}

TEST(CommitteeNames, ShortFormsAndAbbreviations) {
  using kivo::kivodb::abbreviateToFit;
  using kivo::kivodb::shortCommitteeName;
  struct Case {
    const char* full;
    bool sub;
    const char* shortName;
  } cases[] = {
      {"Senate Committee on the Budget", false, "Budget"},
      {"House Permanent Select Committee on Intelligence", false, "Intelligence"},
      {"Senate Special Committee on Aging", false, "Aging"},
      {"Joint Committee of Congress on the Library", false, "Library"},
      {"Joint Economic Committee", false, "Economic Committee"},
      {"United States Senate Caucus on International Narcotics Control", false,
       "Caucus on International Narcotics Control"},
      {"Subcommittee on the Constitution", true, "Constitution"},
      {"Permanent Subcommittee on Investigations", true, "Permanent Subcommittee on Investigations"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortCommitteeName(c.full, c.sub), c.shortName) << c.full;
  // Abbreviations are whole words and stop as soon as the name fits.
  EXPECT_EQ(abbreviateToFit("Departments of Labor and Education", 40), "Departments of Labor and Education");
  EXPECT_EQ(abbreviateToFit("Departments of Labor and Education", 30), "Depts. of Labor and Education");
  EXPECT_EQ(abbreviateToFit("Environmental Justice and Environment", 30), "Env. Justice and Environment");
  EXPECT_EQ(abbreviateToFit("Environmental Justice and Environment", 25), "Env. Justice and Env.");
  EXPECT_EQ(abbreviateToFit("Strategic Competition Between the United States and the Chinese Communist Party", 55),
            "Strategic Competition Between the U.S. and the CCP");
}
