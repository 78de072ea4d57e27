#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "helpers.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/datafiles.h"

using namespace kivotest;
using kivo::data::CsvRow;
using kivo::data::parseCsv;

namespace {

// An empty set of the ten files (no shipped data).
void makeEmpty(const fs::path& dir) {
  TempFolder none;
  auto r = kivodb({"create", dir.string(), "--data", none.path.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
}

std::vector<CsvRow> rowsOf(const std::string& csv) {
  std::vector<CsvRow> rows;
  std::string err;
  EXPECT_TRUE(parseCsv(csv, rows, &err)) << err;
  return rows;
}


const char* kMembers =
    "LNAME,FNAME,MCODE,PARTY,BODY,TAG,ZIP4,NOTES\r\n"
    "Hern\u00e1ndez,Pablo,PRAL,D,H,N,5101,\"Met him in May|Likes \"\"quotes\"\", commas\"\r\n"
    "adams,alma,NC12,D,H,T,3312,\r\n"
    "Zeller,Bob,TX02,R,H,N,4302,|second line only\r\n";

}  // namespace

TEST(KivodbLoadDump, TagsAreStoredInCapitals) {
  TempFolder d;
  makeEmpty(d.path);
  writeFile(d.path / "in.csv",
            "LNAME,FNAME,MCODE,BODY,TAG\r\nAdams,Ann,A1,H,t\r\nBaker,Bob,B1,H,n\r\nCole,Cy,C1,H,T\r\n");
  ASSERT_EQ(kivodb({"load", d.path.string(), "MNAMES", (d.path / "in.csv").string()}).rc, 0);
  auto rows = rowsOf(kivodb({"dump", d.path.string(), "MNAMES"}).out);
  ASSERT_EQ(rows.size(), 4u);
  size_t tag = 0;
  while (tag < rows[0].size() && rows[0][tag] != "TAG") ++tag;
  ASSERT_LT(tag, rows[0].size());
  EXPECT_EQ(rows[1][tag], "T");
  EXPECT_EQ(rows[2][tag], "N");
  EXPECT_EQ(rows[3][tag], "T");
  // create reads the same CSV through the same decoding.
  TempFolder data, made;
  writeFile(data.path / "MNAMES.csv", readFile(d.path / "in.csv"));
  auto r = kivodb({"create", (made.path / "run").string(), "--data", data.path.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  auto created = rowsOf(kivodb({"dump", (made.path / "run").string(), "MNAMES"}).out);
  ASSERT_EQ(created.size(), 4u);
  EXPECT_EQ(created[1][tag], "T");
}

TEST(KivodbLoadDump, RoundTripGivesTheSameRecords) {
  TempFolder a, b;
  makeEmpty(a.path);
  makeEmpty(b.path);
  writeFile(a.path / "in.csv", kMembers);
  auto load = kivodb({"load", a.path.string(), "MNAMES", (a.path / "in.csv").string()});
  ASSERT_EQ(load.rc, 0) << load.err;
  auto dump = kivodb({"dump", a.path.string(), "MNAMES"});
  ASSERT_EQ(dump.rc, 0) << dump.err;
  auto rows = rowsOf(dump.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].back(), "RECNO");
  EXPECT_EQ(rows[0][0], "LNAME");
  EXPECT_EQ(rows[1][0], "Hern\u00e1ndez");
  EXPECT_EQ(rows[1][24], "Met him in May|Likes \"quotes\", commas");
  EXPECT_EQ(rows[3][24], "|second line only");
  EXPECT_EQ(rows[3][23], "4302");
  EXPECT_EQ(rows[3][25], "3");

  // The dump loads into other files and dumps the same again.
  writeFile(b.path / "again.csv", dump.out);
  auto reload = kivodb({"load", b.path.string(), "MNAMES", (b.path / "again.csv").string()});
  ASSERT_EQ(reload.rc, 0) << reload.err;
  auto dump2 = kivodb({"dump", b.path.string(), "MNAMES"});
  EXPECT_EQ(dump2.out, dump.out);

  // Key order: NAMEK ignores case.
  auto byName = rowsOf(kivodb({"dump", a.path.string(), "MNAMES", "namek"}).out);
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName[1][0], "adams");
  EXPECT_EQ(byName[2][0], "Hern\u00e1ndez");
  EXPECT_EQ(byName[3][0], "Zeller");
  auto badKey = kivodb({"dump", a.path.string(), "MNAMES", "NOKEY"});
  EXPECT_NE(badKey.rc, 0);
  EXPECT_NE(badKey.err.find("TAGK"), std::string::npos) << badKey.err;
}

TEST(KivodbLoadDump, RefusedCsvStoresNothing) {
  TempFolder d;
  makeEmpty(d.path);
  writeFile(d.path / "first.csv", "LCODE,LDESC\n1,Existing letter\n");
  ASSERT_EQ(kivodb({"load", d.path.string(), "LETTERS", (d.path / "first.csv").string()}).rc, 0);
  const auto before = snapshot(d.path);
  struct Case {
    const char* csv;
    std::vector<std::string> mustSay;
  } cases[] = {
      {"LCODE,LDESC\n2,Fine\n3,This description is far too long for forty chars\n",
       {"row 3", "LDESC", "longer than its 40"}},
      {"LCODE,LDESC\n2,Fine\n4,Snow \u2603\n", {"row 3", "LDESC", "U+2603"}},
      {"LCODE,LDESC,COLOUR\n2,Fine,red\n", {"row 1", "COLOUR", "no such field"}},
      {"LCODE,LDESC\n2,Fine\nx,One\nX,Two\n", {"row 4", "LCODEK", "row 3"}},
      {"LCODE,LDESC\n2,Fine\n1,Clashes with the stored one\n", {"row 3", "LCODEK", "record 1"}},
      {"LCODE,LTEXT\n2,\"" "line|" "12345678901234567890123456789012345678901234567890123456789012345678\"\n",
       {"row 2", "LTEXT", "line 2", "longer than its 66"}},
      {"LCODE,LDESC\n\"2,Open\n", {"quoted field not closed"}},
      // A row with fewer values than the header, as a file cut mid-row ends.
      {"LCODE,LDESC\n2,Fine\n3\n", {"row 3", "fewer values (1) than header columns (2)"}},
      {"LCODE,LDESC,LTEXT\n2,Fine,text\n3,Cut", {"row 3", "the row is cut short"}},
      // An empty file (an export that never got written) is not an empty load.
      {"", {"the file is empty", "no header row"}},
      // Text that is not UTF-8, named by line and column (in characters).
      {"LCODE,LDESC\n2,Fine\n3,\u00e9t\xC0\xAF\n", {"line 3, column 5", "overlong form of \"/\""}},
      {"LCODE,LDESC\n2,\"two\nlines\"\n3,\xED\xA0\x80\n", {"line 4, column 3", "surrogate"}},
      {"LCODE,LDESC\n2,\xF4\x90\x80\x80\n", {"line 2, column 3", "past U+10FFFF"}},
      {"LCODE,LDESC\n2,ab\xC3\n", {"line 2, column 5", "cut short"}},
      {"LCODE,LDESC\n2,\xC3,x\n", {"line 2, column 3", "cut short"}},
      {"LCODE,LDESC\n2,\xA9\n", {"line 2, column 3", "starts no character"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    fs::path csv = d.path.parent_path() / ("case" + std::to_string(++i) + ".csv");
    writeFile(csv, c.csv);
    auto r = kivodb({"load", d.path.string(), "LETTERS", csv.string()});
    fs::remove(csv);
    EXPECT_NE(r.rc, 0) << c.csv;
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Nothing was stored in " + d.path.string() + "."), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(d.path), before) << c.csv;
  }
  auto rows = rowsOf(kivodb({"dump", d.path.string(), "LETTERS"}).out);
  EXPECT_EQ(rows.size(), 2u);
}

// In a file of one column (DOW), "" is a record with an empty value, and
// the records after it keep their places (DOW's record n is a day of the
// week); an empty line there is refused, since it could be either.
TEST(KivodbLoadDump, AQuotedEmptyValueIsARecordInAFileOfOneColumn) {
  TempFolder d;
  makeEmpty(d.path);
  writeFile(d.path / "dow.csv", "DAYNAME\r\nMonday\r\n\"\"\r\nWednesday\r\n\r\n");
  auto r = kivodb({"load", d.path.string(), "DOW", (d.path / "dow.csv").string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("3 records added"), std::string::npos) << r.out;
  auto rows = rowsOf(kivodb({"dump", d.path.string(), "DOW"}).out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], (CsvRow{"Monday", "1"}));
  EXPECT_EQ(rows[2], (CsvRow{"", "2"}));
  EXPECT_EQ(rows[3], (CsvRow{"Wednesday", "3"}));

  // The CSVs that follow lie in a folder of their own, so that the data
  // folder's snapshot holds only its files.
  TempFolder in;
  const auto before = snapshot(d.path);
  writeFile(in.path / "gap.csv", "DAYNAME\nThursday\n\nSaturday\n");
  r = kivodb({"load", d.path.string(), "DOW", (in.path / "gap.csv").string()});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("row 3: an empty line between records"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(d.path), before);

  // In a file of several columns an empty line is still no record.
  writeFile(in.path / "letters.csv", "LCODE,LDESC\n1,One\n\n2,Two\n\n");
  r = kivodb({"load", d.path.string(), "LETTERS", (in.path / "letters.csv").string()});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("2 records added"), std::string::npos) << r.out;
}

TEST(KivodbLoadDump, MemoBytesAndTheParagraphMark) {
  TempFolder d;
  makeEmpty(d.path);
  writeFile(d.path / "l.csv",
            "LCODE,LDESC,LTEXT\n7,Test,\"First paragraph.\u00a0|\u00a0|Caf\u00e9 text\u00a0\"\n");
  ASSERT_EQ(kivodb({"load", d.path.string(), "LETTERS", (d.path / "l.csv").string()}).rc, 0);
  auto memo = kivodb({"dump", d.path.string(), "LETTERS", "--memo", "1"});
  ASSERT_EQ(memo.rc, 0) << memo.err;
  ASSERT_EQ(memo.out.size(), 2640u);
  std::string expected(2640, ' ');
  expected.replace(0, 17, "First paragraph.\xFF");
  expected[66] = '\xFF';
  expected.replace(132, 10, "Caf\x82 text\xFF");
  EXPECT_EQ(memo.out, expected);
  auto rows = rowsOf(kivodb({"dump", d.path.string(), "LETTERS"}).out);
  EXPECT_EQ(rows[1][2], "First paragraph.\u00a0|\u00a0|Caf\u00e9 text\u00a0");
  EXPECT_NE(kivodb({"dump", d.path.string(), "LETTERS", "--memo", "2"}).rc, 0);
  EXPECT_NE(kivodb({"dump", d.path.string(), "BUILDS", "--memo", "1"}).rc, 0);
}

TEST(KivodbCreateCheck, ShippedDataCheckedAndLeftAlone) {
  TempFolder d;
  auto c = kivodb({"create", d.path.string()});
  ASSERT_EQ(c.rc, 0) << c.err;
  auto check = kivodb({"check", d.path.string()});
  EXPECT_EQ(check.rc, 0) << check.out;
  EXPECT_NE(check.out.find("DOW: 7 records"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("MAST1: 1 records"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("All files sound."), std::string::npos);

  // The day names by record number: 1 Monday ... 7 Sunday.
  auto dow = rowsOf(kivodb({"dump", d.path.string(), "DOW"}).out);
  ASSERT_EQ(dow.size(), 8u);
  EXPECT_EQ(dow[1], (CsvRow{"Monday", "1"}));
  EXPECT_EQ(dow[7], (CsvRow{"Sunday", "7"}));

  // A second create leaves the files alone; --force makes them anew.
  writeFile(d.path / "b.csv", "BCODE,BNAME\nZ,Extra building\n");
  ASSERT_EQ(kivodb({"load", d.path.string(), "BUILDS", (d.path / "b.csv").string()}).rc, 0);
  fs::remove(d.path / "b.csv");
  const auto before = snapshot(d.path);
  auto again = kivodb({"create", d.path.string()});
  EXPECT_EQ(again.rc, 0);
  EXPECT_EQ(snapshot(d.path), before);
  EXPECT_NE(again.out.find("BUILDS: exists, left alone"), std::string::npos);
  EXPECT_EQ(rowsOf(kivodb({"dump", d.path.string(), "BUILDS"}).out).size(), 9u);
  ASSERT_EQ(kivodb({"create", d.path.string(), "--force"}).rc, 0);
  EXPECT_EQ(rowsOf(kivodb({"dump", d.path.string(), "BUILDS"}).out).size(), 8u);
}

// info says how the programs read the folder, and why; the files check sound
// in either mode.
TEST(KivodbInfo, SaysWhichModeTheFolderIsReadIn) {
  TempFolder d;
  ASSERT_EQ(kivodb({"create", d.path.string()}).rc, 0);
  const char* was = std::getenv("KIVO_SHARED_FOLDER");
  const std::string saved = was ? was : "";
  struct Case {
    const char* value;
    const char* mode;
    const char* why;
  };
  for (const Case& c : {Case{"network", "Read mode: safe, read under the lock with pread", "(KIVO_SHARED_FOLDER=network)"},
                        Case{"local", "Read mode: mapped, read through maps", "(KIVO_SHARED_FOLDER=local)"},
                        Case{"nfs", "Read mode: ", "KIVO_SHARED_FOLDER=nfs is not understood"}}) {
    SCOPED_TRACE(c.value);
    setenv("KIVO_SHARED_FOLDER", c.value, 1);
    const Result info = kivodb({"info", d.path.string()});
    EXPECT_EQ(info.rc, 0) << info.out;
    EXPECT_NE(info.out.find(c.mode), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.why), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("All files sound."), std::string::npos) << info.out;
  }
  if (was) setenv("KIVO_SHARED_FOLDER", saved.c_str(), 1);
  else unsetenv("KIVO_SHARED_FOLDER");
}

TEST(KivodbCreateCheck, CheckReportsStaleKeysAndDamageWithoutTouchingFiles) {
  TempFolder d;
  ASSERT_EQ(kivodb({"create", d.path.string()}).rc, 0);
  fs::remove(d.path / "STATESCG.K02");
  {
    // Garble the data file of CTYPES after its header.
    std::string bytes = readFile(d.path / "CTYPES.DAT");
    ASSERT_GT(bytes.size(), 600u);
    for (size_t i = 0; i < 64; ++i) bytes[i] = char(0xAA);
    writeFile(d.path / "CTYPES.DAT", bytes);
  }
  const auto before = snapshot(d.path);
  auto check = kivodb({"check", d.path.string()});
  EXPECT_NE(check.rc, 0);
  EXPECT_NE(check.out.find("STATESCG: 56 records, keys stale"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("CTYPES: 6 records"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("MNAMES: 537 records, keys sound, no damage"), std::string::npos)
      << check.out;
  EXPECT_EQ(snapshot(d.path), before);

  // rebuild mends the stale keys.
  auto rebuild = kivodb({"rebuild", d.path.string(), "STATESCG"});
  EXPECT_EQ(rebuild.rc, 0) << rebuild.out;
  auto after = kivodb({"check", d.path.string()});
  EXPECT_NE(after.out.find("STATESCG: 56 records, keys sound"), std::string::npos) << after.out;
}

TEST(KivodbCommandLine, HelpUsageAndErrorsFromTheProgram) {
  const std::string bin = KIVO_BINARY_DIR "/kivodb";
  auto status = [](const std::string& cmd) {
    int s = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  EXPECT_EQ(status(bin + " --help"), 0);
  EXPECT_EQ(status(bin + " load --help"), 0);
  EXPECT_NE(status(bin), 0);
  EXPECT_NE(status(bin + " frobnicate"), 0);
  // Arguments a command cannot take: its usage and status 2, as for an
  // unknown command; a command that fails on its data gives 1.
  EXPECT_EQ(status(bin), 2);
  EXPECT_EQ(status(bin + " frobnicate"), 2);
  for (const char* wrong : {" load", " create", " dump /tmp", " check", " check a b", " rebuild",
                            " import-legislators a b c", " make-data a", " dump /tmp LETTERS --memos 1"})
    EXPECT_EQ(status(bin + wrong), 2) << wrong;
  EXPECT_EQ(status(bin + " check /nonexistent-folder"), 1);
  EXPECT_NE(status(bin + " dump /nonexistent-folder MNAMES"), 0);
  EXPECT_NE(status(bin + " dump /tmp NOSUCHFILE"), 0);
  auto help = kivodb({"import-legislators", "--help"});
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("1A."), std::string::npos);
  auto bad = kivodb({"dump", "/nonexistent-folder", "MNAMES"});
  EXPECT_NE(bad.err.find("FILE NOT FOUND"), std::string::npos) << bad.err;
  // A stray argument is named once, after the command, then its usage follows.
  auto stray = kivodb({"create", "/nonexistent-folder", "extra"});
  EXPECT_EQ(stray.rc, 2);
  EXPECT_EQ(stray.err.rfind("kivodb create: unexpected argument extra\nUsage: kivodb create", 0), 0u)
      << stray.err;
}

// The README's list of commands and the program's own list name the same
// commands, in the same order.
TEST(KivodbCommandLine, ReadmeListsTheCommandsTheHelpLists) {
  auto commandsIn = [](const std::string& text, const std::string& lead) {
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(lead, 0) != 0 || line.size() <= lead.size() || !std::islower(uint8_t(line[lead.size()])))
        continue;
      std::string name = line.substr(lead.size(), line.find(' ', lead.size()) - lead.size());
      if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
  };
  const auto help = commandsIn(kivodb({"--help"}).out, "  ");
  ASSERT_GE(help.size(), 7u) << kivodb({"--help"}).out;
  EXPECT_EQ(commandsIn(readFile(KIVO_SOURCE_DIR "/README.md"), "    kivodb "), help);
}

TEST(KivodbShippedData, ReferenceTablesStationeryAndLetters) {
  TempFolder d;
  ASSERT_EQ(kivodb({"create", d.path.string()}).rc, 0);
  auto states = rowsOf(kivodb({"dump", d.path.string(), "STATESCG", "STCODEK"}).out);
  ASSERT_EQ(states.size(), 57u);  // 50 states, DC, five territories
  std::set<std::string> codes;
  for (size_t i = 1; i < states.size(); ++i) codes.insert(states[i][0]);
  for (const char* c : {"AL", "WY", "DC", "AS", "GU", "MP", "PR", "VI"}) EXPECT_TRUE(codes.count(c)) << c;

  auto mast = rowsOf(kivodb({"dump", d.path.string(), "MAST1"}).out);
  ASSERT_EQ(mast.size(), 2u);
  std::map<std::string, std::string> m;
  for (size_t i = 0; i < mast[0].size(); ++i) m[mast[0][i]] = mast[1][i];
  EXPECT_EQ(m["HZIP"], "20515");
  EXPECT_EQ(m["SZIP"], "20510");
  EXPECT_EQ(m["HTEL"], "225");
  EXPECT_EQ(m["STEL"], "224");
  EXPECT_EQ(m["RECNO"], "1");
  EXPECT_FALSE(m["TITLE"].empty());
  EXPECT_NE(m["HEAD1"].find("User data"), std::string::npos);

  // Every letter's text: each paragraph's last line carries the mark, and the
  // text's last line is such a line.
  auto letters = rowsOf(kivodb({"dump", d.path.string(), "LETTERS"}).out);
  ASSERT_GE(letters.size(), 6u);
  for (size_t i = 1; i < letters.size(); ++i) {
    auto memo = kivodb({"dump", d.path.string(), "LETTERS", "--memo", letters[i].back()}).out;
    ASSERT_EQ(memo.size(), 2640u);
    int lastUsed = -1, marks = 0;
    for (int slot = 0; slot < 40; ++slot) {
      std::string line = memo.substr(size_t(slot) * 66, 66);
      if (line.find_first_not_of(' ') != std::string::npos) lastUsed = slot;
      marks += line.find('\xFF') != std::string::npos;
    }
    ASSERT_GE(lastUsed, 0) << letters[i][1];
    std::string last = memo.substr(size_t(lastUsed) * 66, 66);
    last.erase(last.find_last_not_of(' ') + 1);
    EXPECT_EQ(last.back(), '\xFF') << letters[i][1];
    EXPECT_GE(marks, 3) << letters[i][1];
  }
}
// Of several rows that duplicate a unique key, the one named is the one
// adding the rows one by one would stop at: the first key that has any, in
// the order of the file's keys, then the first row in the CSV's order.
TEST(KivodbLoadDump, TheDuplicateNamedIsTheFirstRowThatRepeatsAValue) {
  TempFolder d;
  makeEmpty(d.path);
  writeFile(d.path / "base.csv", "LNAME,FNAME,MCODE\nAdams,Ann,AL01\nBaker,Bob,AK01\n");
  ASSERT_EQ(kivodb({"load", d.path.string(), "MNAMES", (d.path / "base.csv").string()}).rc, 0);
  const auto before = snapshot(d.path);
  struct Case {
    const char* rows;
    const char* says;
  } cases[] = {
      {"Cole,Cy,AZ01\nDunn,Di,AL01\nCOLE,CY,CA01\n", "row 4, NAMEK (LNAME+FNAME): duplicate key, the same as row 2"},
      {"Eve,Ed,CO01\nFox,Fy,CO01\nadams,ann,CT01\n", "row 4, NAMEK (LNAME+FNAME): duplicate key, the same as record 1 of MNAMES"},
      {"Gray,Gus,DE01\nHale,Hy,de01\n", "row 3, MCODEK (MCODE): duplicate key, the same as row 2"},
      {"Ives,Ida,FL01\nJay,Jo,FL01\nKay,Kim,AK01\n", "row 3, MCODEK (MCODE): duplicate key, the same as row 2"},
      {"Lu,Li,AK01\nMo,Ma,GA01\nNy,Ni,GA01\n", "row 2, MCODEK (MCODE): duplicate key, the same as record 2 of MNAMES"},
  };
  TempFolder in;  // the CSVs, outside the data folder the snapshot covers
  for (const auto& c : cases) {
    writeFile(in.path / "dup.csv", std::string("LNAME,FNAME,MCODE\n") + c.rows);
    Result r = kivodb({"load", d.path.string(), "MNAMES", (in.path / "dup.csv").string()});
    EXPECT_EQ(r.rc, 1) << c.rows;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    EXPECT_EQ(snapshot(d.path), before) << c.rows;
  }
}

// A load into a file whose key files must be rebuilt (one missing, one
// damaged) makes them anew with the rows it adds: the folder is sound after.
TEST(KivodbLoadDump, ALoadMakesAnewKeyFilesThatMustBeRebuilt) {
  for (const char* harm : {"missing", "damaged"}) {
    SCOPED_TRACE(harm);
    TempFolder d;
    makeEmpty(d.path);
    writeFile(d.path / "a.csv", "LNAME,FNAME,MCODE\nAdams,Ann,AL01\n");
    writeFile(d.path / "b.csv", "LNAME,FNAME,MCODE\nBaker,Bob,AK01\nadams,ann,AZ01\n");
    ASSERT_EQ(kivodb({"load", d.path.string(), "MNAMES", (d.path / "a.csv").string()}).rc, 0);
    const fs::path k = d.path / "MNAMES.K01";
    if (std::string(harm) == "missing") {
      fs::remove(k);
    } else {
      std::fstream f(k, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(20);
      f.put('\x5A');
    }
    EXPECT_NE(kivodb({"check", d.path.string()}).rc, 0);
    // NAMEK is the key harmed, and it still refuses a duplicate name.
    Result dup = kivodb({"load", d.path.string(), "MNAMES", (d.path / "b.csv").string()});
    EXPECT_NE(dup.err.find("row 3, NAMEK (LNAME+FNAME): duplicate key, the same as record 1 of MNAMES"), std::string::npos)
        << dup.err;
    writeFile(d.path / "b.csv", "LNAME,FNAME,MCODE\nBaker,Bob,AK01\n");
    Result r = kivodb({"load", d.path.string(), "MNAMES", (d.path / "b.csv").string()});
    ASSERT_EQ(r.rc, 0) << r.err;
    Result check = kivodb({"check", d.path.string()});
    EXPECT_EQ(check.rc, 0) << check.out;
    auto rows = rowsOf(kivodb({"dump", d.path.string(), "MNAMES", "NAMEK"}).out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "Adams");
    EXPECT_EQ(rows[2][0], "Baker");
  }
}

// The files an import makes from its plan are checked as a load is: two
// members with one member code are refused, never stored side by side.
TEST(KivodbCreateWith, RecordsThatDuplicateAUniqueKeyAreRefused) {
  TempFolder d;
  kivo::data::MNA_RECORD a{}, b{};
  a.LNAME = "Adams";
  a.MCODE = "AL01";
  b.LNAME = "Baker";
  b.MCODE = "al01";
  auto bytes = [](const kivo::data::MNA_RECORD& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
  };
  const std::vector<std::vector<uint8_t>> memos(2, std::vector<uint8_t>(kivo::data::mnamesDecl().memoSize, ' '));
  try {
    kivo::kivodb::createWith(kivo::data::mnamesDecl(), d.path, {bytes(a), bytes(b)}, memos);
    ADD_FAILURE() << "stored";
  } catch (const kivo::kivodb::Failure& f) {
    EXPECT_EQ(f.text, "MNAMES: record 2: CREATES DUPLICATE KEY");
  }
  b.MCODE = "AK01";
  kivo::kivodb::createWith(kivo::data::mnamesDecl(), d.path, {bytes(a), bytes(b)}, memos);
  EXPECT_EQ(rowsOf(kivodb({"dump", d.path.string(), "MNAMES"}).out).size(), 3u);
}


// Data that is not there fails (status 1); a FILE, KEY or record number the
// command cannot take is an argument error (status 2, with the usage), as
// the general help says.
TEST(KivodbCommandLine, BadInputFailsWithItsReasonAndWritesNoRecords) {
  TempFolder d;
  ASSERT_EQ(kivodb({"create", (d.path / "db").string()}).rc, 0);
  fs::create_directories(d.path / "empty");
  const std::string db = (d.path / "db").string();
  struct Case {
    std::vector<std::string> args;
    std::string mustSay;
    int rc;
  } cases[] = {
      {{"rebuild", (d.path / "missing").string()}, "no folder", 1},
      {{"rebuild", (d.path / "empty").string()}, "no data files in", 1},
      {{"rebuild", db, "NOSUCHFILE"}, "no data file named NOSUCHFILE", 2},
      {{"check", (d.path / "missing").string()}, "no folder", 1},
      {{"dump", db, "DOW", "NAMEK"}, "DOW has no key NAMEK (it has no keys)", 2},
      {{"dump", db, "LETTERS", "NAMEK"}, "(keys: LCODEK LDESCK)", 2},
      {{"dump", db, "DOW", "--memo", "1"}, "DOW has no memo", 2},
      {{"dump", db, "LETTERS", "--memo", "x"}, "--memo needs a whole number from 1 to 2147483647, not 'x'", 2},
      {{"dump", db, "LETTERS", "--memo", "999"}, "record 999", 1},
      {{"load", db, "LETTERS", (d.path / "missing.csv").string()}, "cannot read", 1},
      {{"load", db, "NOSUCHFILE", (d.path / "missing.csv").string()}, "no data file named NOSUCHFILE", 2},
  };
  for (const auto& c : cases) {
    Result r = kivodb(c.args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(r.rc, c.rc) << line;
    EXPECT_NE(r.err.find(c.mustSay), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.err.find("Usage: kivodb ") != std::string::npos, c.rc == 2) << line << "\n" << r.err;
    EXPECT_EQ(r.out, "") << line;  // no header or partial output before the refusal
  }
}

// An error quotes a short, harmless part of what it refuses: a huge value is
// not copied whole to the terminal, and control characters (a terminal's
// escape sequences) are never echoed raw.
TEST(KivodbLoadDump, ErrorsQuoteAShortPrefixAndNoControlCharacters) {
  TempFolder d;
  makeEmpty(d.path);
  struct Case {
    std::string csv;
    std::vector<std::string> mustSay;
  } cases[] = {
      {"LNAME,MCODE\n\"" + std::string(1000000, 'w') + "\",AL01\n",
       {"row 2, LNAME", "... (1000000 characters)\"", "longer than its 13"}},
      {"LNAME,ZIP4\nAnn,12\x1b[2J\n", {"row 2, ZIP4", "\"12\\x1B[2J\" is not a whole number"}},
      {"LNAME,CO\x1b[31mLOUR\nAnn,x\n", {"row 1, CO\\x1B[31mLOUR", "no such field"}},
      {"LNAME\nbad \xC2\x9B" "char\n", {"row 2, LNAME", "(U+009B) is not in the PC character set"}},
      {"LNAME\n\x1b]0;owned\x07\n", {"row 2, LNAME", "(U+001B) is not in the PC character set"}},
  };
  for (const auto& c : cases) {
    writeFile(d.path / "in.csv", c.csv);
    Result r = kivodb({"load", d.path.string(), "MNAMES", (d.path / "in.csv").string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_LT(r.err.size(), 600u);
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    for (size_t i = 0; i < r.err.size(); ++i) {
      const uint8_t b = uint8_t(r.err[i]);
      EXPECT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "raw control byte " << int(b) << " in " << r.err;
      EXPECT_FALSE(b == 0xC2 && i + 1 < r.err.size() && uint8_t(r.err[i + 1]) >= 0x80 && uint8_t(r.err[i + 1]) <= 0x9F)
          << "raw C1 control in " << r.err;
    }
  }
}
