// An import of the next Congress keeps the office's work: what it wrote
// about every member who stays, byte for byte; what it wrote about those who
// leave, in departed-YYYY-MM-DD.csv; the members it typed in itself (matched
// to the roster or kept as they are); its own committees and memberships.
#include <gtest/gtest.h>

#include <map>

#include "roster_helpers.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/office.h"

using namespace kivotest;
using kivo::ERRORCODE;
using kivo::ERROR;

namespace {

const RosterFiles kNext{KIVO_SOURCE_DIR "/tests/unit/import/roster-next/"};

kivo::data::MNA_RECORD officeMember(const char* last, const char* first, const char* mcode) {
  kivo::data::MNA_RECORD r{};  // blank text, ZIP4 0: as a cleared record
  r.LNAME = last;
  r.FNAME = first;
  r.MCODE = mcode;
  r.STATE = std::string(mcode, 2);
  r.BODY = "H";
  r.PARTY = "D";
  r.TAG = "T";
  r.NICK = "Typed";
  r.ADMIN = std::string("Staff of ") + last;
  r.ZIP4 = 0;
  return r;
}

// Every member gets office fields of its own (a note, a nickname, staff,
// the tag...), and the folder gets the office's own members and committee.
void writeTheOfficesWork(const fs::path& db, const std::vector<kivo::data::MNA_RECORD>& typed,
                         const std::vector<std::pair<std::string, std::string>>& officeSeats) {
  kivo::data::MNAMES m;
  m.file.setDirectory(db);
  m.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  m.file.setRecordOrder();
  int n = 0;
  for (m.file.next(); ERRORCODE() == 0; m.file.next()) {
    const std::string id = m.RECORD.FIELD5.clip();
    m.NOTES.LINE[0] = "Note of " + id;
    m.NOTES.LINE[10] = "Last line of " + id;
    m.RECORD.NICK = "Nick" + std::to_string(++n);
    m.RECORD.OCCUP = "Occupation " + id;
    m.RECORD.WIFE = "Spouse " + id;
    m.RECORD.RACE = "O";
    m.RECORD.ADMIN = "Admin " + id;
    m.RECORD.LEGIS = "Legis " + id;
    m.RECORD.PRESS = "Press " + id;
    m.RECORD.APPTS = "Appts " + id;
    m.RECORD.FIELD6 = "F6 " + id;
    m.RECORD.TAG = n % 2 ? "T" : "N";
    m.file.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  for (const auto& r : typed) {
    m.file.clear();  // the notes too
    m.RECORD = r;
    m.NOTES.LINE[0] = "Typed by the office: " + r.LNAME.clip();
    m.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  m.file.close();

  kivo::data::CNAMES c;
  c.file.setDirectory(db);
  c.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  c.file.clear();
  c.RECORD.CNAME = "Office Advisory Group";
  c.RECORD.CCODE = "2Z,";
  c.RECORD.MAIN = "M";
  c.RECORD.CTYPE = "S";
  c.RECORD.BODY = "H";
  c.file.add();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  c.file.close();

  kivo::data::M2C2M s;
  s.file.setDirectory(db);
  s.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  for (const auto& [cc, mc] : officeSeats) {
    s.file.clear();
    s.RECORD.CCODE = cc;
    s.RECORD.MCODE = mc;
    s.RECORD.POS = " ";
    s.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  s.file.close();
}

struct Stored {
  kivo::data::MNA_RECORD rec;
  kivo::data::MNA_NOTES notes;
};

// The members of a folder by roster id (or by name for those without).
std::map<std::string, Stored> members(const fs::path& db) {
  std::map<std::string, Stored> out;
  kivo::data::MNAMES m;
  m.file.setDirectory(db);
  m.file.open();
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  m.file.setRecordOrder();
  for (m.file.next(); ERRORCODE() == 0; m.file.next()) {
    const std::string key = m.RECORD.FIELD5.isBlank() ? "name:" + m.RECORD.LNAME.clip() : m.RECORD.FIELD5.clip();
    out[key] = {m.RECORD, m.NOTES};
  }
  m.file.close();
  return out;
}

// The office's own fields of a member, as bytes.
std::string officeBytes(const Stored& s) {
  const auto& r = s.rec;
  return r.NICK.str() + r.FIELD6.str() + r.TAG.str() + r.FIELD11.str() + r.OCCUP.str() + r.WIFE.str() +
         r.FIELD14.str() + r.RACE.str() + r.ADMIN.str() + r.LEGIS.str() + r.PRESS.str() + r.APPTS.str() +
         std::string(reinterpret_cast<const char*>(&s.notes), sizeof s.notes);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using NextCongress = ImportedInTheNextCongress;

}  // namespace

TEST_F(NextCongress, KeepsEveryOfficeFieldSavesTheDepartedAndKeepsTheOfficesOwnWork) {
  writeTheOfficesWork(db,
                      {officeMember("Whitfield", "Dana", "NY10"),  // the roster's new member
                       officeMember("Hart", "Olive", "TX05")},     // in no roster
                      {{"2Z,", "AL04"}, {"2Z,", "TX05"}, {"2Z,", "CA12"}, {"2Z,", "WYAL"}});
  const auto before = members(db);
  Result r = importRoster(db, kNext, {"--allow-removals"});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const auto after = members(db);

  // Every member who stays has the office's fields byte for byte.
  for (const auto& [id, old] : before) {
    if (id == "R000005" || id == "R000007" || id == "name:Whitfield") continue;
    SCOPED_TRACE(id);
    ASSERT_TRUE(after.count(id));
    EXPECT_EQ(officeBytes(after.at(id)), officeBytes(old));
  }
  // The member who moved to the Senate took the roster's new seat.
  EXPECT_EQ(after.at("R000004").rec.MCODE.clip(), "WYJR");
  EXPECT_EQ(after.at("R000004").rec.BODY.clip(), "S");
  // The office's Dana Whitfield is the roster's: its id, its office fields.
  ASSERT_TRUE(after.count("R000008"));
  EXPECT_EQ(officeBytes(after.at("R000008")), officeBytes(before.at("name:Whitfield")));
  EXPECT_EQ(after.at("R000008").rec.ROOM.clip(), "1433");
  EXPECT_FALSE(after.count("name:Whitfield"));
  // Olive Hart, in no roster, is as the office typed her.
  ASSERT_TRUE(after.count("name:Hart"));
  EXPECT_EQ(std::memcmp(&after.at("name:Hart").rec, &before.at("name:Hart").rec, sizeof(kivo::data::MNA_RECORD)), 0);
  EXPECT_EQ(after.size(), before.size() - 2);

  // The departed: one row each, member code and name first, every field
  // the office wrote, in a file `kivodb load` takes back.
  const fs::path departed = db / "departed-2027-01-04.csv";
  ASSERT_TRUE(fs::exists(departed));
  std::vector<kivo::data::CsvRow> rows;
  ASSERT_TRUE(kivo::data::parseCsv(readFile(departed), rows, nullptr));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4)),
            (std::vector<std::string>{"MCODE", "LNAME", "FNAME", "NICK"}));
  // In record order: Paul Ferris, then Grace Ruiz.
  EXPECT_EQ(rows[1][0], "OH03");
  std::map<std::string, std::string> grace;
  for (size_t c = 0; c < rows[0].size(); ++c) grace[rows[0][c]] = rows[2][c];
  EXPECT_EQ(grace["MCODE"], "CA12");
  EXPECT_EQ(grace["LNAME"], "Ruiz");
  EXPECT_EQ(grace["NOTES"], "Note of R000005||||||||||Last line of R000005");
  EXPECT_EQ(grace["ADMIN"], "Admin R000005");
  EXPECT_EQ(grace["WIFE"], "Spouse R000005");
  EXPECT_EQ(grace["FIELD5"], "R000005");
  TempFolder back;
  const fs::path other = back.path / "db";
  fs::create_directories(back.path / "nothing");
  ASSERT_EQ(kivodb({"create", other.string(), "--data", (back.path / "nothing").string()}).rc, 0);
  Result load = kivodb({"load", other.string(), "MNAMES", departed.string()});
  EXPECT_EQ(load.rc, 0) << load.err;
  EXPECT_EQ(dumpTable(other, "MNAMES").rows.size(), 2u);

  // The office's committee stays with the seats of members who stay, the
  // moved member's under the new code.
  const Table c = dumpTable(db, "CNAMES");
  ASSERT_TRUE(c.find("CCODE", "2Z,"));
  EXPECT_EQ(c.find("CCODE", "2Z,")->at("CNAME"), "Office Advisory Group");
  std::set<std::string> seats;
  for (const auto& row : dumpTable(db, "M2C2M").rows)
    if (row.at("CCODE") == "2Z,") seats.insert(row.at("MCODE"));
  EXPECT_EQ(seats, (std::set<std::string>{"AL04", "TX05", "WYJR"}));

  // The summary says all of it.
  for (const char* line : {
           "Added members: 0\n",
           "Removed members (with their memberships): 2\n  Paul Ferris (OH03)\n  Grace Ruiz (CA12)\n",
           "is saved in ",
           "The office's own members (no roster id; never removed by an import): 2\n",
           "  Dana Whitfield (NY10): matched to the roster's Dana Whitfield (NY10), id R000008; the office's fields kept\n",
           "  Olive Hart (TX05): not in the roster, kept as the office typed it\n",
           "The office's own committees (codes the roster does not use), kept: 1\n  2Z, Office Advisory Group (3 memberships)\n",
           "Memberships removed with their member: 1\n  2Z, CA12 (the member left)\n",
           "  2B, \"Budget (House)\" is now \"Budget and Fiscal Responsibility\"\n",
           "  Henry Vale (WYJR): MCODE \"WYAL\" -> \"WYJR\"\n",
       }) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(has(r.out, line)) << r.out;
  }
  EXPECT_TRUE(has(r.out, (db / "departed-2027-01-04.csv").string())) << r.out;
  EXPECT_EQ(kivodb({"check", db.string()}).rc, 0);
}

TEST_F(NextCongress, AnOfficeMemberHoldingARosterSeatKeepsItAndTheRosterMemberIsNamed) {
  writeTheOfficesWork(db, {officeMember("Quill", "Zed", "NY10")}, {});
  const auto before = members(db);
  Result r = importRoster(db, kNext, {"--allow-removals"});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const auto after = members(db);
  ASSERT_TRUE(after.count("name:Quill"));
  EXPECT_EQ(std::memcmp(&after.at("name:Quill").rec, &before.at("name:Quill").rec, sizeof(kivo::data::MNA_RECORD)), 0);
  EXPECT_FALSE(after.count("R000008"));
  EXPECT_TRUE(has(r.out, "Members left out: 1\n  Dana Whitfield (NY10): member code NY10 is held by the office's own "
                         "member Zed Quill (NY10) (no roster id)"))
      << r.out;
  // Her seat is counted as what it is, not as a person the roster lacks.
  EXPECT_TRUE(has(r.out, "Skipped memberships of people not in the legislators file: 0\n")) << r.out;
  EXPECT_TRUE(has(r.out, "Skipped memberships of the members left out: 1\n")) << r.out;
}

TEST_F(NextCongress, ASecondImportOnTheSameDayAddsToTheDepartedFile) {
  writeTheOfficesWork(db, {}, {});
  // First only Grace Ruiz leaves, then Paul Ferris too.
  const std::string legislators = writeLegislators(fixtureRoster(), t.path, [](YAML::Node& m) {
    return bioguide(m) != "R000005";
  });
  YAML::Node seats(YAML::NodeType::Map);
  for (const auto& kv : YAML::LoadFile(fixtureRoster().membership())) {
    YAML::Node list(YAML::NodeType::Sequence);
    for (const auto& s : kv.second)
      if (s["bioguide"].as<std::string>() != "R000005") list.push_back(YAML::Clone(s));
    seats[kv.first.as<std::string>()] = list;
  }
  writeYaml(t.path / "membership.yaml", seats);
  Result one = importRoster(db, legislators, fixtureRoster().committees(), (t.path / "membership.yaml").string());
  ASSERT_EQ(one.rc, 0) << one.err;
  Result two = importRoster(db, kNext, {"--allow-removals"});
  ASSERT_EQ(two.rc, 0) << two.err;
  std::vector<kivo::data::CsvRow> rows;
  ASSERT_TRUE(kivo::data::parseCsv(readFile(db / "departed-2027-01-04.csv"), rows, nullptr));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "CA12");
  EXPECT_EQ(rows[2][0], "OH03");
}

// The roster's committee codes are recorded with the import, so an office
// committee whose code a new roster committee takes is moved, with its
// memberships, to a free code, and one with a roster committee's name is
// told apart by " (office)".
TEST_F(NextCongress, AnOfficeCommitteeWhoseCodeTheRosterTakesMovesWithItsMemberships) {
  writeTheOfficesWork(db, {}, {{"2Z,", "AL04"}});
  {
    // The office's committee under the next free House code and the name of
    // the committee the next roster adds.
    kivo::data::CNAMES c;
    c.file.setDirectory(db);
    c.file.open();
    c.RECORD.CCODE = "2Z,";
    c.file.get(c.CCODEK);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    c.RECORD.CCODE = "2D,";
    c.RECORD.CNAME = "Ethics";
    c.file.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    c.file.close();
    kivo::data::M2C2M s;
    s.file.setDirectory(db);
    s.file.open();
    s.file.setRecordOrder();
    for (s.file.next(); ERRORCODE() == 0; s.file.next())
      if (s.RECORD.CCODE == "2Z,") {
        s.RECORD.CCODE = "2D,";
        s.file.put();
      }
    s.file.close();
  }
  // The next roster: a House committee on Ethics, which sorts to 2C, and
  // moves the select committee to 2D,.
  YAML::Node committees = YAML::LoadFile(kNext.committees());
  YAML::Node ethics;
  ethics["type"] = "house";
  ethics["name"] = "House Committee on Ethics";
  ethics["thomas_id"] = "HSSO";
  committees.push_back(ethics);
  writeYaml(t.path / "committees.yaml", committees);
  YAML::Node seats = YAML::LoadFile(kNext.membership());
  seats["HSSO"] = YAML::Node(YAML::NodeType::Sequence);
  writeYaml(t.path / "membership.yaml", seats);
  Result r = importRoster(db, kNext.legislators(), (t.path / "committees.yaml").string(),
                          (t.path / "membership.yaml").string(), {"--allow-removals"});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const Table c = dumpTable(db, "CNAMES");
  ASSERT_TRUE(c.find("CCODE", "2C,"));
  EXPECT_EQ(c.find("CCODE", "2C,")->at("CNAME"), "Ethics");
  ASSERT_TRUE(c.find("CCODE", "2E,")) << r.out;
  EXPECT_EQ(c.find("CCODE", "2E,")->at("CNAME"), "Ethics (office)");
  std::set<std::string> seated;
  for (const auto& row : dumpTable(db, "M2C2M").rows)
    if (row.at("CCODE") == "2E,") seated.insert(row.at("MCODE"));
  EXPECT_EQ(seated, (std::set<std::string>{"AL04"}));
  EXPECT_TRUE(has(r.out, "  2E, Ethics (office) (1 memberships, moved from 2D, (the roster now uses that code), "
                         "named \"Ethics (office)\" (a roster committee has its name))\n"))
      << r.out;
}
