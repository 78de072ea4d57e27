// kivodb update from a server of the test's own on 127.0.0.1, and the
// backup it makes first: the next Congress in one command, a cut download
// that changes nothing, the folder's Congress in `kivodb info`, and backup
// and restore giving back the folder dump by dump.
#include <gtest/gtest.h>

#include <cstdlib>

#include "roster_helpers.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "support/httpserver.h"

using namespace kivotest;
using kivo::test::HttpServer;

namespace {

const fs::path kNextRoster = KIVO_SOURCE_DIR "/tests/unit/import/roster-next";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every data file's dump, by file name.
std::map<std::string, std::string> dumps(const fs::path& db) {
  std::map<std::string, std::string> m;
  for (const auto* d : kivo::data::allDecls()) {
    Result r = kivodb({"dump", db.string(), d->name});
    EXPECT_EQ(r.rc, 0) << r.err;
    m[d->name] = r.out;
  }
  return m;
}

class Update : public ImportedInTheNextCongress {
 protected:
  void SetUp() override {
    ImportedInTheNextCongress::SetUp();
    // The office's notes on a member who leaves.
    kivo::data::MNAMES m;
    m.file.setDirectory(db);
    m.file.open();
    m.file.setRecordOrder();
    for (m.file.next(); kivo::ERRORCODE() == 0; m.file.next()) {
      m.NOTES.LINE[0] = "Met on " + m.RECORD.FIELD5.clip();
      m.RECORD.TAG = m.RECORD.FIELD5 == "R000006" ? "T" : "N";
      m.file.put();
    }
    m.file.close();
  }
};

}  // namespace

TEST_F(Update, TheNextCongressFromTheServerAfterABackup) {
  HttpServer server(kNextRoster);
  const auto before = dumps(db);
  Result r = kivodb({"update", db.string(), "--from", server.url(), "--yes", "--allow-removals"});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_EQ(server.requests(), 3);
  for (const char* line : {"Downloading " , "Removed members (with their memberships): 2\n",
                           "  Dana Whitfield (NY10)\n", "Backup of the folder as it was: ",
                           "Updated ", ": the 120th Congress (until 2029-01-03).\n"})
    EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
  EXPECT_TRUE(fs::exists(db / "departed-2027-01-04.csv"));
  EXPECT_EQ(dumpTable(db, "MNAMES").find("FIELD5", "R000004")->at("MCODE"), "WYJR");

  // info: the Congress, from the server's roster, and the tagged member.
  Result info = kivodb({"info", db.string()});
  EXPECT_EQ(info.rc, 0) << info.out;
  EXPECT_TRUE(has(info.out, "The 120th Congress (until 2029-01-03), roster of 2027-01-03")) << info.out;
  EXPECT_TRUE(has(info.out, "from " + server.url())) << info.out;
  EXPECT_TRUE(has(info.out, "Tagged for a letter: 1: Ruiz, Thomas (CA07)")) << info.out;
  EXPECT_TRUE(has(info.out, "All files sound.")) << info.out;
  EXPECT_FALSE(has(info.out, "OUT OF DATE")) << info.out;
  setenv("KIVO_TODAY", "2029-01-04", 1);
  EXPECT_TRUE(has(kivodb({"info", db.string()}).out,
                  "OUT OF DATE: the 120th Congress ended on 2029-01-03.  Close kivo1 and kivol and run: kivodb update"));

  // The backup gives back the folder as it was before the update.
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(db / "backups")) backups.push_back(e.path());
  ASSERT_EQ(backups.size(), 1u);
  Result restored = kivodb({"restore", backups[0].string(), (t.path / "back").string()});
  ASSERT_EQ(restored.rc, 0) << restored.err;
  EXPECT_EQ(dumps(t.path / "back"), before);
}

TEST_F(Update, ACutOrFailedDownloadChangesNothingAndSaysWhy) {
  const auto before = snapshot(db);
  struct Case {
    const char* what;
    std::function<std::string(HttpServer&)> from;
    const char* says;
  } cases[] = {
      {"the membership file stops in the middle",
       [](HttpServer& s) {
         s.cutAfter("committee-membership-current.yaml", 900);
         return s.url();
       },
       "stopped after 900 of "},
      {"a file the server does not have", [](HttpServer& s) { return s.url() + "nothing/"; }, "404"},
      {"plain HTTP to another machine", [](HttpServer&) { return std::string("http://192.0.2.1/"); },
       "over HTTPS (plain HTTP only from this machine)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpServer server(kNextRoster);
    Result r = kivodb({"update", db.string(), "--from", c.from(server), "--yes", "--allow-removals"});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_TRUE(has(r.err, "Nothing was changed.")) << r.err;
    EXPECT_TRUE(snapshot(db) == before) << "the folder changed";
    EXPECT_FALSE(fs::exists(db / "backups"));
  }
}

TEST_F(Update, DryRunAndARefusedQuestionChangeNothing) {
  const auto before = snapshot(db);
  Result dry = kivodb({"update", db.string(), "--from", kNextRoster.string(), "--dry-run"});
  EXPECT_EQ(dry.rc, 0) << dry.err;
  EXPECT_TRUE(has(dry.out, "Added members: 1\n  Dana Whitfield (NY10)\n")) << dry.out;
  EXPECT_TRUE(has(dry.out, "Nothing was changed (--dry-run).")) << dry.out;
  EXPECT_TRUE(snapshot(db) == before) << "the folder changed";
  // The real program asks; "n", or no answer at all, changes nothing; "y" updates.
  const std::string cmd = KIVO_BINARY_DIR "/kivodb update " + db.string() + " --from " + kNextRoster.string();
  for (const char* answer : {"n", ""}) {
    SCOPED_TRACE(answer);
    const int st = std::system(("printf '" + std::string(answer) + "' | " + cmd + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_TRUE(snapshot(db) == before) << "the folder changed";
  }
  const int st = std::system(("echo y | " + cmd + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(dumpTable(db, "MNAMES").rows.size(), 10u);
}

// On the first days of a new Congress the public roster may still be the
// old one: the update says so, and what to do, rather than leave the office
// wondering why kivo1 still calls the member list out of date.
TEST_F(Update, ARosterOfACongressThatHasEndedIsSaidSo) {
  const char* stale = "The roster is still that of the 119th Congress, which ended on 2027-01-03:";
  struct Case {
    std::string from;
    std::vector<std::string> extra;
    bool said;
  } cases[] = {{fixtureRoster().dir, {"--dry-run"}, true},
               {fixtureRoster().dir, {"--yes", "--no-backup"}, true},
               {kNextRoster.string(), {"--dry-run"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " " + c.extra[0]);
    std::vector<std::string> args = {"update", db.string(), "--from", c.from};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Result r = kivodb(args);
    ASSERT_EQ(r.rc, 0) << r.err << r.out;
    EXPECT_EQ(has(r.out, stale), c.said) << r.out;
    if (c.said) {
      EXPECT_TRUE(has(r.out, "Run kivodb update again in a few days.")) << r.out;
    }
  }
}

TEST_F(Update, WithYesItKeepsTheGuardAgainstALostRoster) {
  Result r = kivodb({"update", db.string(), "--from", kNextRoster.string(), "--yes", "--no-backup"});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_TRUE(has(r.err, "more than a tenth")) << r.err;
  EXPECT_FALSE(fs::exists(db / "backups"));
}

TEST(Backup, RestoreGivesBackEveryFileDumpByDump) {
  TempFolder t;
  const fs::path db = t.path / "db";
  ASSERT_EQ(kivodb({"create", db.string()}).rc, 0);
  // A letter whose text has paragraph marks (byte 255) and characters of the PC set.
  writeFile(t.path / "l.csv", "LCODE,LDESC,LTEXT\nQ,Caf\xC3\xA9 \xE2\x94\x80 test,Dear Sir\xC2\xA0|Line two\xC2\xA0\n");
  ASSERT_EQ(kivodb({"load", db.string(), "LETTERS", (t.path / "l.csv").string()}).rc, 0);
  writeFile(db / "departed-2027-01-04.csv", "MCODE,LNAME\r\nCA12,Ruiz\r\n");
  // The log of the letters sent is the office's own history.
  writeFile(db / "mailings.csv", "WHEN,LCODE,LDESC,MCODE,NAME,DESTINATION,COPIES\r\n"
                                 "2027-03-03T12:00:00-05:00,1,Farm bill,NMJR,Hon. Ben Luj\xC3\xA1n,office,1\r\n");
  // A link someone put in the folder under such a name is not followed.
  writeFile(t.path / "secret", "not the office's\n");
  fs::create_symlink(t.path / "secret", db / "departed-2027-02-01.csv");
  Result b = kivodb({"backup", db.string(), (t.path / "b.tar.gz").string()});
  ASSERT_EQ(b.rc, 0) << b.err;
  EXPECT_TRUE(has(b.out, "MNAMES: ")) << b.out;
  EXPECT_TRUE(has(b.out, "mailings.csv")) << b.out;
  EXPECT_TRUE(has(b.out, "departed-2027-02-01.csv: left out: it is a link")) << b.out;
  Result r = kivodb({"restore", (t.path / "b.tar.gz").string(), (t.path / "back").string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(dumps(t.path / "back"), dumps(db));
  EXPECT_EQ(readFile(t.path / "back" / "CONGRESS.TXT"), readFile(db / "CONGRESS.TXT"));
  EXPECT_EQ(readFile(t.path / "back" / "departed-2027-01-04.csv"), readFile(db / "departed-2027-01-04.csv"));
  EXPECT_EQ(readFile(t.path / "back" / "mailings.csv"), readFile(db / "mailings.csv"));
  EXPECT_FALSE(fs::exists(t.path / "back" / "departed-2027-02-01.csv"));
  fs::remove(db / "departed-2027-02-01.csv");
  Result memo = kivodb({"dump", (t.path / "back").string(), "LETTERS", "--memo", "7"});
  EXPECT_TRUE(has(memo.out, "Dear Sir\xFF")) << "the paragraph mark came back as byte 255";

  // Not over a folder with data, unless asked; not from a cut archive.
  Result again = kivodb({"restore", (t.path / "b.tar.gz").string(), (t.path / "back").string()});
  EXPECT_EQ(again.rc, 1);
  EXPECT_TRUE(has(again.err, "holds data files already")) << again.err;
  EXPECT_EQ(kivodb({"restore", (t.path / "b.tar.gz").string(), (t.path / "back").string(), "--force"}).rc, 0);
  const std::string whole = readFile(t.path / "b.tar.gz");
  writeFile(t.path / "cut.tar.gz", whole.substr(0, whole.size() / 2));
  Result cut = kivodb({"restore", (t.path / "cut.tar.gz").string(), (t.path / "fromcut").string()});
  EXPECT_EQ(cut.rc, 1) << cut.out;
  EXPECT_FALSE(fs::exists(t.path / "fromcut" / "MNAMES.DAT"));
}
