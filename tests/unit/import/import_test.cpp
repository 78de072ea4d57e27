// The roster import on the small roster written for these tests
// (roster/*.yaml): members field by field, committee codes and names,
// positions, re-import, removals, collisions and refused files.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "roster_helpers.h"
#include "runtime/base/cp437.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "tools/kivodb/roster.h"

using namespace kivotest;

namespace {

const RosterFiles& kFix = fixtureRoster();

// A data folder after a first import of the fixture roster.
fs::path importedFolder(const TempFolder& t) {
  const fs::path db = referenceOnlyFolder(t.path / "db");
  Result r = importRoster(db, kFix);
  EXPECT_EQ(r.rc, 0) << r.err;
  return db;
}

// The fixture's membership file without the seats of one member.
std::string writeMembershipWithout(const fs::path& dir, const std::string& who) {
  YAML::Node out(YAML::NodeType::Map);
  for (const auto& kv : YAML::LoadFile(kFix.membership())) {
    YAML::Node list(YAML::NodeType::Sequence);
    for (const auto& s : kv.second)
      if (s["bioguide"].as<std::string>() != who) list.push_back(YAML::Clone(s));
    out[kv.first.as<std::string>()] = list;
  }
  fs::path p = dir / "membership.yaml";
  writeYaml(p, out);
  return p.string();
}

}  // namespace

TEST(FixtureRoster, MembersFieldByField) {
  TempFolder t;
  const fs::path db = referenceOnlyFolder(t.path / "db");
  Result r = importRoster(db, kFix);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Table m = dumpTable(db, "MNAMES");
  ASSERT_EQ(m.rows.size(), countYaml(kFix).members);
  struct Case {
    const char* id;
    std::map<std::string, std::string> fields;
  } cases[] = {
      // Senators: SR and JR from the state rank; building, room and phone
      // from the office; no ZIP+4 in a Senate address.
      {"S000001", {{"LNAME", "Fielding"}, {"FNAME", "Ann"}, {"MCODE", "OHSR"}, {"BODY", "S"},
                   {"PARTY", "D"}, {"STATE", "OH"}, {"SEX", "F"}, {"PHONE", "3441"},
                   {"BLDG", "H"}, {"ROOM", "511"}, {"ZIP4", "0"}, {"TAG", "N"}, {"NICK", ""}}},
      {"S000002", {{"FNAME", "Robert"}, {"MCODE", "OHJR"}, {"PARTY", "R"}, {"BLDG", "D"},
                   {"ROOM", "B40C"}, {"SEX", "M"}}},
      // The nickname in parentheses after the first name, and the roster's own.
      {"S000003", {{"FNAME", "James"}, {"NICK", "Jim"}, {"PARTY", "I"}, {"MCODE", "VTSR"}, {"BLDG", "R"}}},
      {"S000004", {{"FNAME", "Margaret"}, {"NICK", "Peggy"}, {"MCODE", "VTJR"}}},
      // Representatives: the district, AL for an at-large seat or delegate,
      // ZIP+4 from the address.
      {"R000001", {{"LNAME", "Benning"}, {"MCODE", "AL04"}, {"BODY", "H"}, {"BLDG", "C"},
                   {"ROOM", "272"}, {"ZIP4", "104"}, {"PHONE", "4876"}}},
      {"R000002", {{"LNAME", "Featherstoneh"}, {"MCODE", "FL25"}, {"ZIP4", "925"}}},
      {"R000003", {{"MCODE", "DCAL"}, {"BLDG", "Y"}, {"ROOM", "2136"}, {"ZIP4", "5101"}}},
      {"R000004", {{"MCODE", "WYAL"}, {"BLDG", "L"}}},
      {"R000006", {{"LNAME", "Ruiz"}, {"FNAME", "Thomas"}, {"MCODE", "CA07"}}},
      // The last term counts, not the earlier ones.
      {"R000007", {{"MCODE", "OH03"}, {"ROOM", "1028"}, {"PARTY", "D"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto row = m.find("FIELD5", c.id);
    ASSERT_TRUE(row);
    for (const auto& [k, v] : c.fields) EXPECT_EQ(row->at(k), v) << k;
  }
  // The cut name is listed, with what was stored.
  EXPECT_NE(r.out.find("LNAME \"Featherstonehaugh-Whitcombe\" cut to \"Featherstoneh\" (13 of its 27 characters)"),
            std::string::npos) << r.out;
  // The shipped buildings served; none was added.
  EXPECT_NE(r.out.find("Reference codes added: 0\n"), std::string::npos) << r.out;
  auto check = kivodb({"check", db.string()});
  EXPECT_EQ(check.rc, 0) << check.out;
}

TEST(FixtureRoster, CommitteeCodesNamesAndPositions) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  // Per chamber: main committees with subcommittees first, then the others,
  // each group by name; subcommittees by name; the same short name in two
  // chambers takes the chamber; a long name is abbreviated.
  const std::vector<std::vector<std::string>> want = {
      // CCODE, CNAME, MAIN, CTYPE, BODY
      {"1A.", "Agriculture, Nutrition, and Forestry", "M", "S", "S"},
      {"1A1", "Conservation, Climate, Forestry, and Natural Resources", "S", "S", "S"},
      {"1A2", "Rural Development, Energy, and Credit", "S", "S", "S"},
      {"1B,", "Budget (Senate)", "M", "S", "S"},
      {"2A.", "Agriculture", "M", "S", "H"},
      {"2A1", "Forestry and Horticulture", "S", "S", "H"},
      {"2A2", "Nutrition and Foreign Agriculture", "S", "S", "H"},
      {"2B,", "Budget (House)", "M", "S", "H"},
      {"2C,", "Strategic Competition Between the U.S. and the CCP", "M", "L", "H"},
      {"3A,", "Economic Committee", "M", "J", "J"},
  };
  const Table c = dumpTable(db, "CNAMES");
  ASSERT_EQ(c.rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& r = c.rows[i];
    EXPECT_EQ((std::vector<std::string>{r.at("CCODE"), r.at("CNAME"), r.at("MAIN"), r.at("CTYPE"), r.at("BODY")}),
              want[i]);
  }
  // Chairs (Chairman and Chair) and ranking members; a seat without a title
  // has no position; an empty list gives no seats.
  std::set<std::string> seats;
  for (const auto& r : dumpTable(db, "M2C2M").rows) seats.insert(r.at("CCODE") + " " + r.at("MCODE") + " " + r.at("POS"));
  const std::set<std::string> wantSeats = {
      "1A. OHJR C", "1A. OHSR R", "1A. VTSR ",  "1A1 VTSR ",  "1A2 OHJR C", "1A2 VTJR R",
      "1B, OHJR R", "1B, OHSR C", "2A. AL04 C", "2A. CA07 ",  "2A. CA12 R", "2A. WYAL ",
      "2A1 FL25 ",  "2A1 WYAL C", "2A2 CA07 ",  "2B, AL04 ",  "2B, DCAL ",  "2B, OH03 ",
      "2C, CA07 C", "2C, FL25 "};
  EXPECT_EQ(seats, wantSeats);
  EXPECT_EQ(seats.size(), countYaml(kFix).memberships);
}

TEST(FixtureRoster, ReimportKeepsTheOfficesEdits) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  {
    kivo::data::MNAMES m;
    m.file.setDirectory(db);
    m.file.open();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
    m.file.clear();
    m.RECORD.MCODE = "OHSR";
    m.file.get(m.MCODEK);
    ASSERT_EQ(kivo::ERRORCODE(), 0);
    m.RECORD.TAG = "T";
    m.RECORD.NICK = "Annie";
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
  Result again = importRoster(db, kFix);
  ASSERT_EQ(again.rc, 0) << again.err;
  EXPECT_NE(again.out.find("Changed fields: 1\n  Ann Fielding (OHSR): PARTY \"X\" -> \"D\"\n"),
            std::string::npos) << again.out;
  EXPECT_NE(again.out.find("Added members: 0\n"), std::string::npos);
  EXPECT_NE(again.out.find("Removed members (with their memberships): 0\n"), std::string::npos);
  const Table after = dumpTable(db, "MNAMES");
  auto r = after.find("MCODE", "OHSR");
  ASSERT_TRUE(r);
  const std::map<std::string, std::string> kept = {
      {"TAG", "T"},      {"NICK", "Annie"},    {"OCCUP", "Economic planner"}, {"WIFE", "n/a"},
      {"RACE", "C"},     {"ADMIN", "A. Admin"}, {"PRESS", "P. Press"},
      {"NOTES", "Met at the hearing"},          {"PARTY", "D"}};
  for (const auto& [k, v] : kept) EXPECT_EQ(r->at(k), v) << k;
}

TEST(FixtureRoster, RemovedMemberAndChangedPartyAreExactlyTheChanges) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const Table seatsBefore = dumpTable(db, "M2C2M");
  const Table membersBefore = dumpTable(db, "MNAMES");
  const std::string gone = "R000005", turned = "S000001";
  const std::string legislators = writeLegislators(kFix, t.path, [&](YAML::Node& m) {
    if (bioguide(m) == gone) return false;
    if (bioguide(m) == turned) {
      YAML::Node terms = m["terms"];
      terms[terms.size() - 1]["party"] = "Independent";
    }
    return true;
  });
  const std::string membership = writeMembershipWithout(t.path, gone);
  Result dry = importRoster(db, legislators, kFix.committees(), membership, {"--dry-run"});
  ASSERT_EQ(dry.rc, 0) << dry.err;
  EXPECT_EQ(dumpTable(db, "MNAMES").rows.size(), membersBefore.rows.size());  // nothing written

  Result r = importRoster(db, legislators, kFix.committees(), membership);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The dry run told the same story, without the closing "Written to" line.
  auto body = [](std::string s) {
    s = s.substr(s.find('\n') + 1);
    auto w = s.find("Written to ");
    return w == std::string::npos ? s : s.substr(0, w);
  };
  EXPECT_EQ(body(r.out), body(dry.out));
  EXPECT_NE(r.out.find("Added members: 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Changed fields: 1\n  Ann Fielding (OHSR): PARTY \"D\" -> \"I\"\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Removed members (with their memberships): 1\n  Grace Ruiz (CA12)\n"),
            std::string::npos) << r.out;

  const Table members = dumpTable(db, "MNAMES");
  const Table seats = dumpTable(db, "M2C2M");
  EXPECT_EQ(members.rows.size(), membersBefore.rows.size() - 1);
  EXPECT_EQ(seats.rows.size(), seatsBefore.rows.size() - countYaml(kFix).seatsOf.at(gone));
  EXPECT_EQ(members.find("MCODE", "CA12"), nullptr);
  EXPECT_EQ(seats.find("MCODE", "CA12"), nullptr);
  // Every other member is as before, field by field, apart from the party.
  for (const auto& old : membersBefore.rows) {
    if (old.at("FIELD5") == gone) continue;
    auto now = members.find("FIELD5", old.at("FIELD5"));
    ASSERT_TRUE(now);
    for (const auto& [k, v] : old) {
      if (k == "RECNO") continue;
      EXPECT_EQ(now->at(k), old.at("FIELD5") == turned && k == "PARTY" ? "I" : v) << old.at("FIELD5") << " " << k;
    }
  }
}

TEST(FixtureRoster, CollidingNamesAndCodesAreResolvedAndListed) {
  TempFolder t;
  const fs::path db = referenceOnlyFolder(t.path / "db");
  YAML::Node all = YAML::LoadFile(kFix.legislators());
  YAML::Node marsh;
  for (const YAML::Node& m : all)
    if (bioguide(m) == "S000002") marsh = m;
  ASSERT_TRUE(marsh);
  // A namesake of Robert B. Marsh with another middle name in a free House
  // seat, and a second junior senator of his state under another name.
  YAML::Node twin = YAML::Clone(marsh);
  twin["id"]["bioguide"] = "Z999001";
  twin["name"]["middle"] = "Q.";
  YAML::Node term = twin["terms"][twin["terms"].size() - 1];
  term["type"] = "rep";
  term["district"] = 9;
  term.remove("state_rank");
  all.push_back(twin);
  YAML::Node clash = YAML::Clone(marsh);
  clash["id"]["bioguide"] = "Z999002";
  clash["name"]["last"] = "Other";
  all.push_back(clash);
  writeYaml(t.path / "legislators.yaml", all);
  Result r = importRoster(db, (t.path / "legislators.yaml").string(), kFix.committees(), kFix.membership());
  ASSERT_EQ(r.rc, 0) << r.err;
  const Table m = dumpTable(db, "MNAMES");
  ASSERT_TRUE(m.find("FIELD5", "S000002"));
  ASSERT_TRUE(m.find("FIELD5", "Z999001"));
  EXPECT_EQ(m.find("FIELD5", "S000002")->at("FNAME"), "Robert B.");
  EXPECT_EQ(m.find("FIELD5", "Z999001")->at("FNAME"), "Robert Q.");
  EXPECT_EQ(m.find("FIELD5", "Z999001")->at("MCODE"), "OH09");
  EXPECT_EQ(m.find("FIELD5", "Z999002"), nullptr);
  EXPECT_NE(r.out.find("first name stored as \"Robert Q.\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Members left out: 1\n  Robert Other (Z999002): member code OHJR is already held by"),
            std::string::npos) << r.out;
}

TEST(FixtureRoster, BrokenOrIncompleteYamlLeavesTheFolderAsItWas) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const auto before = snapshot(db);
  const fs::path broken = t.path / "broken.yaml";
  writeFile(broken, "- id:\n    bioguide: X1\n  name: {first: A, last: [unclosed\n");
  const fs::path incomplete = t.path / "incomplete.yaml";
  writeFile(incomplete,
            "- id:\n    bioguide: X1\n  name:\n    first: Ann\n  terms:\n  - type: rep\n"
            "    state: OH\n    district: 3\n    party: Democrat\n");
  // The roster cut short, as by an interrupted download: in the middle of a
  // line, and at a line end inside the last member's list of terms, which
  // leaves an old term as that member's last and still parses.
  const std::string text = readFile(kFix.legislators());
  const fs::path midLine = t.path / "mid-line.yaml";
  {
    size_t cut = text.size() / 2;
    while (text[cut - 1] == '\n') ++cut;
    writeFile(midLine, text.substr(0, cut));
  }
  const fs::path oldTerm = t.path / "old-term.yaml";
  {
    const size_t last = text.rfind("- id:\n");
    const size_t second = text.find("\n  - type:", text.find("\n  - type:", last) + 1);
    ASSERT_NE(second, std::string::npos);
    writeFile(oldTerm, text.substr(0, second + 1));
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
      {oldTerm, {"old-term.yaml:", "R000007", "last term ended 2021-01-03", "incomplete"}},
  };
  for (const auto& c : cases) {
    Result r = importRoster(db, c.file.string(), kFix.committees(), kFix.membership());
    EXPECT_NE(r.rc, 0) << c.file;
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(db), before) << c.file;
  }
  // A roster a little behind (a member whose term ended weeks before the
  // newest began) is still taken.
  {
    YAML::Node all = YAML::LoadFile(kFix.legislators());
    YAML::Node last = all[0]["terms"][all[0]["terms"].size() - 1];
    last["end"] = "2024-12-01";
    writeYaml(t.path / "behind.yaml", all);
    Result r = importRoster(t.path / "probe", (t.path / "behind.yaml").string(), kFix.committees(),
                            kFix.membership(), {"--dry-run"});
    EXPECT_EQ(r.rc, 0) << r.err;
  }
  // No work folder is left beside the data.
  for (const auto& e : fs::directory_iterator(t.path))
    EXPECT_EQ(e.path().filename().string().rfind(".kivodb", 0), std::string::npos) << e.path();
}

namespace {

// The records a plan would write, as bytes, to compare two plans.
std::string planBytes(const kivo::kivodb::ImportPlan& p) {
  std::string s;
  auto add = [&](const auto& r) { s.append(reinterpret_cast<const char*>(&r), sizeof r); };
  for (const auto& m : p.members) {
    add(m.rec);
    add(m.notes);
  }
  for (const auto& c : p.committees) add(c);
  for (const auto& m : p.memberships) add(m);
  return s;
}

}  // namespace

// An interrupted download leaves a file cut short.  Cut at every line end of
// each file in turn, the roster is refused, or (cut after its last line) it
// is the whole roster; cut in the middle of a line it is always refused.
TEST(FixtureRoster, ACutAtAnyPointIsRefusedOrLosesNothing) {
  TempFolder t;
  using kivo::kivodb::planImport;
  using kivo::kivodb::readRoster;
  kivo::kivodb::Roster whole;
  std::string err;
  ASSERT_TRUE(readRoster(kFix.legislators(), kFix.committees(), kFix.membership(), whole, &err)) << err;
  const std::string want = planBytes(planImport(whole, {}, {}));
  for (const std::string& file : {kFix.legislators(), kFix.committees(), kFix.membership()}) {
    const std::string text = readFile(file);
    const fs::path cut = t.path / fs::path(file).filename();
    int refused = 0, same = 0, lost = 0;
    for (size_t end = 0; end < text.size(); ++end) {
      const bool lineEnd = text[end] == '\n';
      if (!lineEnd && end % 7) continue;  // every line end, and a sample of other places
      writeFile(cut, text.substr(0, lineEnd ? end + 1 : end));
      auto path = [&](const std::string& f) { return f == file ? cut.string() : f; };
      kivo::kivodb::Roster r;
      if (!readRoster(path(kFix.legislators()), path(kFix.committees()), path(kFix.membership()), r, &err)) {
        ++refused;
        continue;
      }
      if (planBytes(planImport(r, {}, {})) == want) {
        ++same;
      } else {
        ++lost;
        ADD_FAILURE() << "taken, with records lost: " << file << " cut after byte " << end;
      }
      EXPECT_TRUE(lineEnd) << "taken although cut in the middle of a line: " << file << " at byte " << end;
    }
    std::cout << "[ trials   ] " << fs::path(file).filename().string() << " cut: " << refused + same + lost
              << " cuts, " << refused << " refused, " << same << " the whole roster, " << lost << " taken with losses\n";
    EXPECT_EQ(same, 1) << "only the cut after the last line is the whole file";
  }
}

TEST(FixtureRoster, SeatsOfUnknownCommitteesOrPeopleAndCommitteesWithoutSeatsAreRefused) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const auto before = snapshot(db);
  const std::string seats = readFile(kFix.membership());
  writeFile(t.path / "stranger.yaml",
            seats + "HSZS99:\n- name: Nobody\n  party: majority\n  rank: 1\n  bioguide: R000001\n");
  writeFile(t.path / "unknown.yaml", seats.substr(0, seats.find("JSEC: []")) +
                                         "JSEC:\n- name: Ann Other\n  party: majority\n  rank: 1\n"
                                         "  bioguide: Z999999\n");
  writeFile(t.path / "nolist.yaml", seats.substr(0, seats.find("JSEC: []")));
  struct Case {
    std::string membership;
    std::vector<std::string> mustSay;
  } cases[] = {
      {(t.path / "stranger.yaml").string(), {"stranger.yaml:", "seats of committee HSZS99", "is not in", "incomplete"}},
      {(t.path / "unknown.yaml").string(), {"unknown.yaml:", "held by Z999999 (Ann Other)", "not in", "incomplete"}},
      {(t.path / "nolist.yaml").string(), {"committees-current.yaml:", "committee JSEC has no list of seats"}},
  };
  for (const auto& c : cases) {
    Result r = importRoster(db, kFix.legislators(), kFix.committees(), c.membership);
    EXPECT_EQ(r.rc, 1) << c.membership;
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(db), before);
  }
}

TEST(FixtureRoster, RemovingMoreThanATenthOfTheMembersNeedsAllowRemovals) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const auto before = snapshot(db);
  // Two of eleven members gone (with their seats): more than a tenth.
  const std::set<std::string> gone = {"R000005", "R000006"};
  const std::string legislators =
      writeLegislators(kFix, t.path, [&](YAML::Node& m) { return !gone.count(bioguide(m)); });
  YAML::Node seats(YAML::NodeType::Map);
  for (const auto& kv : YAML::LoadFile(kFix.membership())) {
    YAML::Node list(YAML::NodeType::Sequence);
    for (const auto& s : kv.second)
      if (!gone.count(s["bioguide"].as<std::string>())) list.push_back(YAML::Clone(s));
    seats[kv.first.as<std::string>()] = list;
  }
  writeYaml(t.path / "membership.yaml", seats);
  const std::string membership = (t.path / "membership.yaml").string();

  Result refused = importRoster(db, legislators, kFix.committees(), membership);
  EXPECT_EQ(refused.rc, 1);
  for (const char* s : {"would remove 2 of the 11 members, more than a tenth", "  Grace Ruiz (CA12)",
                        "  Thomas Ruiz (CA07)", "--allow-removals", "Nothing was stored in"})
    EXPECT_NE(refused.err.find(s), std::string::npos) << s << "\n" << refused.err;
  EXPECT_NE(refused.out.find("Removed members (with their memberships): 2\n"), std::string::npos) << refused.out;
  EXPECT_EQ(snapshot(db), before);

  // A dry run says so, and only reads: not even a work folder comes and goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto folderTime = fs::last_write_time(db);
  Result dry = importRoster(db, legislators, kFix.committees(), membership, {"--dry-run"});
  EXPECT_EQ(dry.rc, 0);
  EXPECT_NE(dry.out.find("would be refused"), std::string::npos) << dry.out;
  EXPECT_EQ(fs::last_write_time(db), folderTime);
  EXPECT_EQ(snapshot(db), before);

  Result allowed = importRoster(db, legislators, kFix.committees(), membership, {"--allow-removals"});
  ASSERT_EQ(allowed.rc, 0) << allowed.err;
  EXPECT_EQ(dumpTable(db, "MNAMES").rows.size(), 9u);
  EXPECT_EQ(dumpTable(db, "M2C2M").find("MCODE", "CA07"), nullptr);
}

// Names and values from the roster reach the terminal escaped: a control
// character in the summary or in an error never goes out raw.
TEST(FixtureRoster, ControlCharactersFromTheRosterAreNeverEchoedRaw) {
  TempFolder t;
  YAML::Node all = YAML::LoadFile(kFix.legislators());
  all[0]["name"]["nickname"] = "Ann\x1b]0;owned\x07";
  writeYaml(t.path / "names.yaml", all);
  all[1]["terms"][0]["state"] = "\x1b[2J";
  writeYaml(t.path / "state.yaml", all);
  Result names = importRoster(t.path / "db", (t.path / "names.yaml").string(), kFix.committees(),
                              kFix.membership(), {"--dry-run"});
  EXPECT_EQ(names.rc, 0) << names.err;
  EXPECT_NE(names.out.find("NICK \"Ann\\x1B]0;owned\\x07\""), std::string::npos) << names.out;
  Result state = importRoster(t.path / "db", (t.path / "state.yaml").string(), kFix.committees(),
                              kFix.membership(), {"--dry-run"});
  EXPECT_EQ(state.rc, 1);
  EXPECT_NE(state.err.find("state \"\\x1B[2J\" is not a two-letter code"), std::string::npos) << state.err;
  for (const std::string* text : {&names.out, &names.err, &state.out, &state.err})
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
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
    for (const auto& sub : subs) c.subs.push_back({std::to_string(++k), sub, ""});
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
