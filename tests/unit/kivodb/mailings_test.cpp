// The mailing log: appends that stay whole when two runs end at once, a log
// never written through a link, and kivodb mailings / info reading it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "helpers.h"
#include "shared/data/mailings.h"
#include "shared/data/textform.h"

using namespace kivotest;
using kivo::data::Mailing;

namespace {

// Builds the rows of one printing run: every row shares `when`, `letter` and `dest`, and the
// member codes count up from M0 to M(n-1), which lets a test check the order of rows after reading
// them back. The description holds a comma and double quotes and the name holds accented letters,
// so a row survives the round trip only if the CSV quoting and the bytes are kept.
std::vector<Mailing> run(const std::string& when, const std::string& letter, const std::string& dest, int n) {
  std::vector<Mailing> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({when, letter, "Farm bill, \"final\"", "M" + std::to_string(i), "Hon. Jesús García " + std::to_string(i),
                    dest, 2});
  return rows;
}

TEST(MailingLog, AppendsRunsAfterOneHeaderAndReadsThemBack) {
  TempFolder d;
  ASSERT_EQ(kivo::data::appendMailings(d.path, run("2027-03-03T12:00:00-05:00", "F", "Office_HP", 2)), "");
  ASSERT_EQ(kivo::data::appendMailings(d.path, run("2027-03-04T09:00:00-05:00", "Z", "/x/out.pdf", 1)), "");
  const std::string text = readFile(d.path / "mailings.csv");
  EXPECT_EQ(text.find("WHEN,LCODE,LDESC,MCODE,NAME,DESTINATION,COPIES\r\n"), 0u);
  EXPECT_EQ(text.find("WHEN", 1), std::string::npos);  // one header
  std::vector<Mailing> rows;
  std::string err;
  ASSERT_TRUE(kivo::data::readMailings(d.path, rows, &err)) << err;
  // Two rows from the first append and one from the second; rows[2] is therefore the second run's
  // only row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].name, "Hon. Jesús García 1");
  EXPECT_EQ(rows[1].description, "Farm bill, \"final\"");
  EXPECT_EQ(rows[2].destination, "/x/out.pdf");
  EXPECT_EQ(rows[2].copies, 2);
  // A row a full disk cut short before is ended: the next run's rows stay whole.
  writeFile(d.path / "mailings.csv", text + "2027-03-05T10:00:00-05:00,F,Cut");
  ASSERT_EQ(kivo::data::appendMailings(d.path, run("2027-03-06T10:00:00-05:00", "Q", "q", 1)), "");
  // The header counts as row 1 and the three whole rows as 2 to 4, so the cut row, which has three
  // fields instead of seven, is row 5.
  ASSERT_FALSE(kivo::data::readMailings(d.path, rows, &err));  // the cut row is named
  EXPECT_NE(err.find("row 5"), std::string::npos) << err;
  // The append itself supplies the line end the cut row lacked; without it the new row's time
  // would run on from "Cut" and both rows would be lost.
  EXPECT_NE(readFile(d.path / "mailings.csv").find("Cut\r\n2027-03-06T10:00:00-05:00,Q,"), std::string::npos);
}

TEST(MailingLog, TimeIsIsoLocalWithOffset) {
  ::setenv("TZ", "America/Chicago", 1);
  ::tzset();
  // 1804096800 is 18:00 UTC on 3 March 2027, six hours ahead of Chicago's standard time; the July
  // value below is 15:00 UTC, five hours ahead in summer.
  EXPECT_EQ(kivo::data::mailingTime(1804096800), "2027-03-03T12:00:00-06:00");
  EXPECT_EQ(kivo::data::mailingTime(1814454000), "2027-07-01T10:00:00-05:00");  // daylight time
  ::unsetenv("TZ");
  ::tzset();
  // With TZ unset the zone is the machine's own, so only the shape of the text can be checked:
  // seconds, then a signed offset with a colon.
  EXPECT_TRUE(std::regex_match(kivo::data::mailingTime(std::time(nullptr)),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
}

TEST(MailingLog, LinkInItsPlaceIsRefusedAndItsTargetKept) {
  TempFolder d;
  writeFile(d.path / "CTYPES.DAT", "precious");
  // The link's target is relative, so it resolves inside the same folder to a file that exists: an
  // append that followed the link would succeed and change the data file.
  fs::create_symlink("CTYPES.DAT", d.path / "mailings.csv");
  const std::string why = kivo::data::appendMailings(d.path, run("2027-03-03T12:00:00-05:00", "F", "q", 1));
  EXPECT_NE(why.find("link"), std::string::npos) << why;
  EXPECT_EQ(readFile(d.path / "CTYPES.DAT"), "precious");
}

// The folder is shared through a group: the log the first staffer's run
// makes is the office's as the data files are, so every other staffer's run
// can add to it (made 0644 by whoever printed first, it refused the others'
// runs).  As root the owner is given too.
TEST(MailingLog, ANewLogIsTheOfficesAsTheDataFilesAre) {
  TempFolder d;
  writeFile(d.path / "MNAMES.DAT", "the members");
  ASSERT_EQ(::chmod((d.path / "MNAMES.DAT").c_str(), 0664), 0);
  // Giving a file to another owner and group needs root, so the ownership half of the test runs
  // only then; the mode is checked for every user.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((d.path / "MNAMES.DAT").c_str(), 4242, 4243), 0);
  }
  // Under this umask a file created with 0664 comes out as 0644, so the mode expected below can't
  // come from creation alone. The umask belongs to the whole process and is put back before the
  // next ASSERT, which could leave the test early.
  const mode_t mask = ::umask(022);  // a staffer whose umask keeps the group out
  const std::string why = kivo::data::appendMailings(d.path, run("2027-03-03T12:00:00-05:00", "F", "q", 1));
  ::umask(mask);
  ASSERT_EQ(why, "");
  struct stat st{};
  ASSERT_EQ(::stat((d.path / "mailings.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4243u);
  }
  // A pipe in its place is refused when the log is read, never waited on.
  fs::remove(d.path / "mailings.csv");
  // Opening a pipe for reading normally blocks until a writer opens it, and there is none here: a
  // reader that did so would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((d.path / "mailings.csv").c_str(), 0666), 0);
  std::vector<Mailing> rows;
  std::string err;
  EXPECT_FALSE(kivo::data::readMailings(d.path, rows, &err));
  EXPECT_NE(err.find("not a plain file"), std::string::npos) << err;
}

TEST(MailingLog, TwoRunsEndingTogetherGiveBothSetsWhole) {
  TempFolder d;
  constexpr int kRows = 537;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (const char* letter : {"A", "B"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on both paths, so it never returns into the test framework or
    // runs the destructor of `d`, which the parent still uses. It closes its copy of the write end
    // first, or its own read would never see the end of the pipe.
    if (pid == 0) {
      char c;
      ::close(go[1]);
      // A read gives 0 only once every copy of the write end is closed, the parent's and both
      // children's, so neither child can append before both have been forked.
      if (::read(go[0], &c, 1) != 0) ::_exit(3);  // both start when the pipe closes
      ::_exit(kivo::data::appendMailings(d.path, run("2027-03-03T12:00:00-05:00", letter, "q", kRows)).empty() ? 0 : 1);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  // Both children must have ended before the log is read, or the count below could miss rows still
  // being written.
  for (pid_t p : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(p, &status, 0), p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<Mailing> rows;
  std::string err;
  ASSERT_TRUE(kivo::data::readMailings(d.path, rows, &err)) << err;
  ASSERT_EQ(rows.size(), size_t(2 * kRows));
  // Each run's rows together and in order: one write per run.
  for (size_t half = 0; half < 2; ++half) {
    // The halves start at rows 0 and 537. Which run came first is left open, so the letter is
    // taken from the half's first row, and the check after the loop makes sure the two halves
    // differ.
    const std::string letter = rows[half * kRows].letter;
    for (int i = 0; i < kRows; ++i) {
      ASSERT_EQ(rows[half * kRows + size_t(i)].letter, letter) << "row " << i;
      ASSERT_EQ(rows[half * kRows + size_t(i)].member, "M" + std::to_string(i));
    }
  }
  EXPECT_NE(rows.front().letter, rows.back().letter);
}

// Gives each test a fresh data folder and a log of four rows: letter F to two members at one time,
// then letter Z on two different days. ILSR got both letters, so filters by member and by letter
// pick different rows.
struct MailingsCommand : ::testing::Test {
  TempFolder d;
  void SetUp() override {
    ASSERT_EQ(kivodb({"create", d.path.string()}).rc, 0);
    writeFile(d.path / "mailings.csv",
              "WHEN,LCODE,LDESC,MCODE,NAME,DESTINATION,COPIES\r\n"
              "2027-03-03T12:00:00-05:00,F,Farm bill,ILSR,Hon. Dick Durbin,Office_HP,1\r\n"
              "2027-03-03T12:00:00-05:00,F,Farm bill,CA12,Hon. Nancy Pelosi,Office_HP,1\r\n"
              "2027-04-01T09:30:00-04:00,Z,Library funding,ILSR,Hon. Dick Durbin,/srv/out.pdf,2\r\n"
              "2027-04-02T08:00:00-04:00,Z,Library funding,TX02,Hon. José Ruiz,/srv/out.pdf,2\r\n");
  }
  // The member codes of the rows the command lists as CSV.
  std::string codes(std::vector<std::string> args) {
    // The command and folder go in front and the case's own options follow, so `args` holds only
    // what a case varies.
    args.insert(args.begin(), {"mailings", d.path.string(), "--csv"});
    const Result r = kivodb(args);
    EXPECT_EQ(r.rc, 0) << r.err;
    std::vector<kivo::data::CsvRow> rows;
    std::string err;
    EXPECT_TRUE(kivo::data::parseCsv(r.out, rows, &err)) << err;
    std::string s;
    // Row 0 is the header, so it is skipped; column 3 is the member code. Codes are joined by
    // single spaces in the order listed, and a list with no rows gives an empty string.
    for (size_t i = 1; i < rows.size(); ++i) s += (i > 1 ? " " : "") + rows[i][3];
    return s;
  }
};

TEST_F(MailingsCommand, FiltersByMemberLetterAndDays) {
  // Options given together must all hold: --since 2027-03-04 with --until 2027-04-01 drops both
  // March rows and the one of 2 April, leaving one ILSR row. Codes match in any case, as "ilsr"
  // and "z" show.
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{}, "ILSR CA12 ILSR TX02"},
      {{"--member", "ilsr"}, "ILSR ILSR"},
      {{"--letter", "F"}, "ILSR CA12"},
      {{"--letter", "farm bill"}, "ILSR CA12"},  // words of the description, any case
      {{"--letter", "z", "--member", "TX02"}, "TX02"},
      {{"--since", "2027-04-01"}, "ILSR TX02"},
      {{"--until", "2027-04-01"}, "ILSR CA12 ILSR"},  // the whole last day
      {{"--since=2027-03-04", "--until=2027-04-01"}, "ILSR"},
      {{"--member", "NY01"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(codes(c.args), c.want) << ::testing::PrintToString(c.args);
}

TEST_F(MailingsCommand, TableAnswersWhoGotWhichLetterAndWhen) {
  const Result r = kivodb({"mailings", d.path.string(), "--member", "ILSR", "--letter", "farm bill"});
  ASSERT_EQ(r.rc, 0) << r.err;
  // Only two spaces follow "Farm bill", though the log also holds the longer "Library funding":
  // the columns are as wide as the listed rows need, not the whole log.
  EXPECT_NE(r.out.find("2027-03-03T12:00:00-05:00  F Farm bill  ILSR    Hon. Dick Durbin  1       Office_HP\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 letter of 4 logged"), std::string::npos);
  // Columns line up by characters, not bytes ("José").
  const Result all = kivodb({"mailings", d.path.string()});
  std::istringstream lines(all.out);
  std::vector<size_t> at;
  for (std::string l; std::getline(lines, l);)
    if (l.find("  ILSR  ") != std::string::npos || l.find("TX02") != std::string::npos) {
      // Finds where the copies column starts, then counts characters before it by leaving out
      // UTF-8 continuation bytes, those of the form 10xxxxxx. "José" is five bytes but four
      // characters, so byte positions would differ by one on a table that lines up.
      const size_t copies = l.find("  1  ") != std::string::npos ? l.find("  1  ") : l.find("  2  ");
      at.push_back(std::count_if(l.begin(), l.begin() + long(copies), [](char ch) { return (ch & 0xC0) != 0x80; }));
    }
  ASSERT_EQ(at.size(), 3u) << all.out;
  // at[0] is an all-ASCII Durbin row and at[2] the row with "José".
  EXPECT_EQ(at[0], at[2]) << all.out;
}

TEST_F(MailingsCommand, BadDatesAndBadLogAreToldAndInfoShowsTheLastRun) {
  EXPECT_EQ(kivodb({"mailings", d.path.string(), "--since", "2027-13-01"}).rc, 2);
  EXPECT_EQ(kivodb({"mailings", d.path.string(), "--until", "April"}).rc, 2);
  const Result info = kivodb({"info", d.path.string()});
  // The row of 1 April has the same letter and destination but another time, so it is not part of
  // the last run: one letter, two copies.
  EXPECT_NE(info.out.find("Last mailing: 2027-04-02T08:00:00-04:00, letter Z (Library funding), 1 letter, 2 copies,"
                          " to /srv/out.pdf\n"),
            std::string::npos)
      << info.out;
  writeFile(d.path / "mailings.csv", "not,the,log\r\n");
  const Result bad = kivodb({"mailings", d.path.string()});
  EXPECT_EQ(bad.rc, 1);
  EXPECT_NE(bad.err.find("row 1 is not the log's header"), std::string::npos) << bad.err;
  // A log that is absent is an ordinary state with status 0, unlike the malformed one above, which
  // gives status 1.
  fs::remove(d.path / "mailings.csv");
  const Result none = kivodb({"mailings", d.path.string()});
  EXPECT_EQ(none.rc, 0);
  EXPECT_NE(none.out.find("No mailings logged"), std::string::npos);
  EXPECT_NE(kivodb({"info", d.path.string()}).out.find("Last mailing: none logged"), std::string::npos);
}

}  // namespace
