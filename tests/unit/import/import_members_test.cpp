// The roster import of members on the small roster written for these tests
// (roster/*.yaml): field by field, re-import over the office's edits,
// removals, collisions, names shortened by hand or outside the PC set.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "roster_helpers.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "tools/kivodb/roster.h"

using namespace kivotest;

namespace {

// Imports the small roster into temporary folders and compares the stored tables, the printed
// report and the exit code with what the YAML asks for. The FixtureRoster tests go through
// importRoster and read the result back with dumpTable; those about a second import first need a
// folder that already holds the roster. The Import tests build a Roster in memory and call
// planImport, so they look at the plan without a database folder. Members are matched between runs
// by FIELD5, which holds the bioguide id, because names and codes may change.
const RosterFiles& kFix = fixtureRoster();

// The fixture's membership file without the seats of one member.
std::string writeMembershipWithout(const fs::path& dir, const std::string& who) {
  // The map is built anew: a committee whose only seat is dropped keeps its key with an empty
  // list. Seats are cloned so that the new document shares no nodes with the loaded one.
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

// The row count is compared with a count taken from the YAML itself, so a lost member fails the
// test even when no case below names it, as with R000005. Each case then lists only the fields it
// is about, compared as text.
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
  // The stored files must also satisfy the check command, which looks at the folder apart from the
  // import's own report.
  auto check = kivodb({"check", db.string()});
  EXPECT_EQ(check.rc, 0) << check.out;
}

TEST(FixtureRoster, ReimportKeepsTheOfficesEdits) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  {
    // The block ends the life of `m` before the import works on the same files.
    kivo::data::MNAMES m;
    m.file.setDirectory(db);
    m.file.open();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
    m.file.clear();
    m.RECORD.MCODE = "OHSR";
    // The record is fetched by its key before any field is edited: put stores the record as a
    // whole, so the fields not set here must already hold the member's data.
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
  // The count of 1 is part of the test: the office's own fields, though they differ from what the
  // first import stored, must not be reported as changes. Only PARTY is, with its old and new
  // value.
  EXPECT_NE(again.out.find("Changed fields: 1\n  Ann Fielding (OHSR): PARTY \"X\" -> \"D\"\n"),
            std::string::npos) << again.out;
  EXPECT_NE(again.out.find("Added members: 0\n"), std::string::npos);
  EXPECT_NE(again.out.find("Removed members (with their memberships): 0\n"), std::string::npos);
  const Table after = dumpTable(db, "MNAMES");
  auto r = after.find("MCODE", "OHSR");
  ASSERT_TRUE(r);
  // PARTY stands among the kept values as the counterexample: X was typed, D must be there again.
  const std::map<std::string, std::string> kept = {
      {"TAG", "T"},      {"NICK", "Annie"},    {"OCCUP", "Economic planner"}, {"WIFE", "n/a"},
      {"RACE", "C"},     {"ADMIN", "A. Admin"}, {"PRESS", "P. Press"},
      {"NOTES", "Met at the hearing"},          {"PARTY", "D"}};
  for (const auto& [k, v] : kept) EXPECT_EQ(r->at(k), v) << k;
}

TEST(FixtureRoster, RemovedMemberAndChangedPartyAreExactlyTheChanges) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  // Both tables are read before any change, as the baseline for the counts and the field by field
  // comparison at the end.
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
  // The dry run must come before the real one. Both then start from the same stored roster, and
  // their reports can be compared; after the real import there would be no changes left to report.
  Result dry = importRoster(db, legislators, kFix.committees(), membership, {"--dry-run"});
  ASSERT_EQ(dry.rc, 0) << dry.err;
  EXPECT_EQ(dumpTable(db, "MNAMES").rows.size(), membersBefore.rows.size());  // nothing written

  Result r = importRoster(db, legislators, kFix.committees(), membership);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The dry run told the same story, without the closing "Written to" line.
  auto body = [](std::string s) {
    // The first line is dropped and the text ends before "Written to ". With no line end in the
    // text, npos + 1 wraps to 0 and the whole string stays.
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
  // The seats lost must be exactly as many as the fixture gives the removed member, so a seat lost
  // by anyone else shows here.
  EXPECT_EQ(seats.rows.size(), seatsBefore.rows.size() - countYaml(kFix).seatsOf.at(gone));
  EXPECT_EQ(members.find("MCODE", "CA12"), nullptr);
  EXPECT_EQ(seats.find("MCODE", "CA12"), nullptr);
  // Every other member is as before, field by field, apart from the party.
  for (const auto& old : membersBefore.rows) {
    if (old.at("FIELD5") == gone) continue;
    auto now = members.find("FIELD5", old.at("FIELD5"));
    ASSERT_TRUE(now);
    for (const auto& [k, v] : old) {
      // A record may sit at another number once a member is gone, so RECNO says nothing about
      // whether the member's data changed.
      if (k == "RECNO") continue;
      // The && binds tighter than the ?:, so "I" is expected only for PARTY of the changed member
      // and the old value everywhere else.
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
  // A node that was never assigned is null and tests false, so a fixture without S000002 stops
  // here.
  ASSERT_TRUE(marsh);
  // A namesake of Robert B. Marsh with another middle name in a free House
  // seat, and a second junior senator of his state under another name.
  YAML::Node twin = YAML::Clone(marsh);
  // The clone matters: a plain copy of the node would share its data, and these assignments would
  // rewrite Marsh himself.
  twin["id"]["bioguide"] = "Z999001";
  twin["name"]["middle"] = "Q.";
  YAML::Node term = twin["terms"][twin["terms"].size() - 1];
  // As a representative for district 9 the twin gets the code OH09 and no longer competes for
  // OHJR. What is left to settle is the name alone.
  term["type"] = "rep";
  term["district"] = 9;
  term.remove("state_rank");
  all.push_back(twin);
  YAML::Node clash = YAML::Clone(marsh);
  clash["id"]["bioguide"] = "Z999002";
  // Type, state and rank stay as cloned, so this member also works out to OHJR, the code Marsh
  // holds.
  clash["name"]["last"] = "Other";
  all.push_back(clash);
  writeYaml(t.path / "legislators.yaml", all);
  Result r = importRoster(db, (t.path / "legislators.yaml").string(), kFix.committees(), kFix.membership());
  // A member left out for a taken code is reported but does not make the import fail.
  ASSERT_EQ(r.rc, 0) << r.err;
  const Table m = dumpTable(db, "MNAMES");
  ASSERT_TRUE(m.find("FIELD5", "S000002"));
  ASSERT_TRUE(m.find("FIELD5", "Z999001"));
  // Both namesakes take the middle initial, not just the newcomer. Without the twin, Marsh is
  // stored as plain "Robert".
  EXPECT_EQ(m.find("FIELD5", "S000002")->at("FNAME"), "Robert B.");
  EXPECT_EQ(m.find("FIELD5", "Z999001")->at("FNAME"), "Robert Q.");
  EXPECT_EQ(m.find("FIELD5", "Z999001")->at("MCODE"), "OH09");
  EXPECT_EQ(m.find("FIELD5", "Z999002"), nullptr);
  EXPECT_NE(r.out.find("first name stored as \"Robert Q.\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Members left out: 1\n  Robert Other (Z999002): member code OHJR is already held by"),
            std::string::npos) << r.out;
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
  // The refusal goes to the error output, but the normal output still carries the report of what
  // would have been removed.
  EXPECT_NE(refused.out.find("Removed members (with their memberships): 2\n"), std::string::npos) << refused.out;
  EXPECT_EQ(snapshot(db), before);

  // A dry run says so, and only reads: not even a work folder comes and goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Making and deleting a work folder leaves the contents equal, so snapshot can't show it, but it
  // does alter the time of the folder. The pause before this keeps such a change from falling on
  // the same time stamp.
  const auto folderTime = fs::last_write_time(db);
  Result dry = importRoster(db, legislators, kFix.committees(), membership, {"--dry-run"});
  // The dry run succeeds even though the real import would be refused; it only reports.
  EXPECT_EQ(dry.rc, 0);
  EXPECT_NE(dry.out.find("would be refused"), std::string::npos) << dry.out;
  EXPECT_EQ(fs::last_write_time(db), folderTime);
  EXPECT_EQ(snapshot(db), before);

  // The refused run and the dry run left the folder as it was, so this run faces the same two
  // removals and differs only in the option.
  Result allowed = importRoster(db, legislators, kFix.committees(), membership, {"--allow-removals"});
  ASSERT_EQ(allowed.rc, 0) << allowed.err;
  EXPECT_EQ(dumpTable(db, "MNAMES").rows.size(), 9u);
  EXPECT_EQ(dumpTable(db, "M2C2M").find("MCODE", "CA07"), nullptr);
}

TEST(Import, ANameShortenedByHandIsKeptWhenItAbbreviatesTheRostersName) {
  using kivo::kivodb::RosterMember;
  kivo::kivodb::Roster roster;
  // Adds one Florida representative; what the cases don't depend on is the same for all, and the
  // district keeps the member codes apart.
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
  // Planned with no current members, this gives the values the import itself would store, such as
  // "Leger Fernand", 13 characters of "Leger Fernandez".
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
  // The copy plays the part of the stored members after the office has typed over them, and
  // `first` stays untouched for the clash further down.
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
  // A kept abbreviation is still a shortened name, so it has to appear in the list of cuts too.
  for (const auto& x : again.cut) listed |= x.find("kept as the office typed it: \"Wasserman-S.\"") != std::string::npos;
  EXPECT_TRUE(listed);

  // An abbreviation that is another member's name gives way to the roster's
  // cut, so the names stay unique.
  current = first.members;
  // "Wass" is the beginning of "Wasserman Schultz" and would pass as an abbreviation, but W2 is
  // already Debbie Wass and the two could not be told apart.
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
  // One question mark stands for the whole character, not one for each of its UTF-8 bytes.
  EXPECT_EQ(plan.members[0].rec.LNAME.clip(), "Nguy?n");
  EXPECT_EQ(plan.members[0].rec.FNAME.clip(), "Jos\x82");  // CP437 e acute
  int listed = 0;
  // Counted rather than flagged, so that a name listed twice fails as well as one not listed.
  for (const auto& x : plan.cut) listed += x.find("LNAME \"Nguy\u1EC5n\" stored as \"Nguy?n\"") != std::string::npos;
  // The first name changes its bytes but loses nothing, so it must not be reported.
  for (const auto& x : plan.cut) EXPECT_EQ(x.find("FNAME"), std::string::npos) << x;
  EXPECT_EQ(listed, 1);
}
