// Helpers of the roster import tests: where a roster's three files are, an
// import run, dumps read back as rows of named values.
#pragma once
#include <yaml-cpp/yaml.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../kivodb/helpers.h"
#include "shared/data/textform.h"

namespace kivotest {

// The three files of a roster in one folder, under their public names.
struct RosterFiles {
  std::string dir;
  std::string legislators() const { return dir + "legislators-current.yaml"; }
  std::string committees() const { return dir + "committees-current.yaml"; }
  std::string membership() const { return dir + "committee-membership-current.yaml"; }
};

// The small roster written for these tests, in the tree.
inline const RosterFiles& fixtureRoster() {
  static const RosterFiles r{KIVO_SOURCE_DIR "/tests/unit/import/roster/"};
  return r;
}

// The public roster of the current Congress, beside the repository when the
// machine has it.
inline const RosterFiles& publicRoster() {
  static const RosterFiles r{KIVO_SOURCE_DIR "/../shared/data/congress-legislators/"};
  return r;
}

// Empty when the public roster is there; otherwise what is missing, for the
// message of a skipped test.
inline std::string publicRosterMissing() {
  const RosterFiles& r = publicRoster();
  std::string missing;
  for (const std::string& f : {r.legislators(), r.committees(), r.membership()})
    if (!fs::is_regular_file(f)) missing += (missing.empty() ? "" : ", ") + fs::path(f).filename().string();
  if (missing.empty()) return "";
  return "the public roster is not there: " + missing + " missing in " +
         fs::path(r.dir).lexically_normal().string() +
         " (README, \"The public roster\", says where it comes from)";
}

inline Result importRoster(const fs::path& dir, const std::string& legislators,
                           const std::string& committees, const std::string& membership,
                           const std::vector<std::string>& extra = {}) {
  std::vector<std::string> a = {"import-legislators", dir.string(), legislators, committees, membership};
  a.insert(a.end(), extra.begin(), extra.end());
  return kivodb(a);
}

inline Result importRoster(const fs::path& dir, const RosterFiles& r,
                           const std::vector<std::string>& extra = {}) {
  return importRoster(dir, r.legislators(), r.committees(), r.membership(), extra);
}

// A data folder with the shipped reference tables and stationery but no
// members, committees or memberships: a first import fills those.
inline fs::path referenceOnlyFolder(const fs::path& dir) {
  Result c = kivodb({"create", dir.string()});
  EXPECT_EQ(c.rc, 0) << c.err;
  for (const char* f : {"MNAMES", "CNAMES", "M2C2M"})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(std::string(f) + ".", 0) == 0) fs::remove(e.path());
  return dir;
}

// A data folder after a first import of the fixture roster.
inline fs::path importedFolder(const TempFolder& t) {
  const fs::path db = referenceOnlyFolder(t.path / "db");
  Result r = importRoster(db, fixtureRoster());
  EXPECT_EQ(r.rc, 0) << r.err;
  return db;
}

// A folder holding the fixture roster imported on the first working day of
// the next Congress (the day the importer keeps the departed by).
class ImportedInTheNextCongress : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KIVO_TODAY", "2027-01-04", 1);
    db = importedFolder(t);
  }
  void TearDown() override { unsetenv("KIVO_TODAY"); }
  TempFolder t;
  fs::path db;
};

// A dumped file as rows of named values.
struct Table {
  std::vector<std::map<std::string, std::string>> rows;
  const std::map<std::string, std::string>* find(const std::string& col, const std::string& v) const {
    for (const auto& r : rows)
      if (r.at(col) == v) return &r;
    return nullptr;
  }
};

inline Table dumpTable(const fs::path& dir, const std::string& file) {
  Result r = kivodb({"dump", dir.string(), file});
  EXPECT_EQ(r.rc, 0) << r.err;
  std::vector<kivo::data::CsvRow> rows;
  EXPECT_TRUE(kivo::data::parseCsv(r.out, rows, nullptr));
  Table t;
  for (size_t i = 1; i < rows.size(); ++i) {
    std::map<std::string, std::string> m;
    for (size_t c = 0; c < rows[0].size(); ++c) m[rows[0][c]] = rows[i][c];
    t.rows.push_back(m);
  }
  return t;
}

// Counts taken straight from a roster's YAML, without the importer.
struct Counts {
  size_t members = 0, senators = 0, committees = 0, memberships = 0;
  std::map<std::string, size_t> seatsOf;  // bioguide -> distinct committee seats
};

inline Counts countYaml(const RosterFiles& r) {
  Counts c;
  std::set<std::string> ids;
  for (const auto& m : YAML::LoadFile(r.legislators())) {
    ids.insert(m["id"]["bioguide"].as<std::string>());
    ++c.members;
    auto terms = m["terms"];
    if (terms[terms.size() - 1]["type"].as<std::string>() == "sen") ++c.senators;
  }
  std::set<std::string> committeeIds;
  for (const auto& cm : YAML::LoadFile(r.committees())) {
    std::string id = cm["thomas_id"].as<std::string>();
    committeeIds.insert(id);
    ++c.committees;
    for (const auto& s : cm["subcommittees"]) {
      committeeIds.insert(id + s["thomas_id"].as<std::string>());
      ++c.committees;
    }
  }
  std::set<std::pair<std::string, std::string>> seats;
  for (const auto& kv : YAML::LoadFile(r.membership())) {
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

inline void writeYaml(const fs::path& p, const YAML::Node& n) {
  std::ofstream o(p);
  YAML::Emitter e;
  e << n;
  o << e.c_str() << "\n";
}

inline std::string bioguide(const YAML::Node& m) { return m["id"]["bioguide"].as<std::string>(); }

// A roster's legislators with changes, written as YAML into dir.
inline std::string writeLegislators(const RosterFiles& r, const fs::path& dir,
                                    const std::function<bool(YAML::Node&)>& keepAndChange) {
  YAML::Node out(YAML::NodeType::Sequence);
  for (auto m : YAML::LoadFile(r.legislators())) {
    YAML::Node copy = YAML::Clone(m);
    if (keepAndChange(copy)) out.push_back(copy);
  }
  fs::path p = dir / "legislators.yaml";
  writeYaml(p, out);
  return p.string();
}

}  // namespace kivotest
