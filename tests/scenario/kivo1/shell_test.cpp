// KIVO1's start, opening of the files, status line and menus, run in the
// headless terminal over a copy of the shipped data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main/kivo1.h"
#include "runtime/base/dates.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/services/strings.h"
#include "runtime/term/headless.h"
#include "support/frames.h"
#include "support/kivo1.h"
#include "support/recorder.h"
#include "support/clock.h"
#include "support/readonly_io.h"
#include "shared/ui/openfile.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using namespace kivo::key;

using Shell = Kivo1Folder;

TEST_F(Shell, MainMenuLayout) {
  Recorder term(noonOf(2026, 12, 22));
  term.key(Esc);
  EXPECT_EQ(run(term), 0);
  ASSERT_FALSE(term.frames.empty());
  const Screen& s = term.frames.back();
  // The banner fills rows 3 to 7 inside columns 21 to 60, in yellow on blue.
  for (int r = 3; r <= 7; ++r) {
    EXPECT_NE(s.text(r, 21, 40).find('\xDB'), std::string::npos) << r;
    EXPECT_EQ(s.text(r, 1, 20), std::string(20, ' ')) << r;
    EXPECT_EQ(s.text(r, 61, 20), std::string(20, ' ')) << r;
    EXPECT_EQ(s.attrAt(r, 21), 0x1E);
  }
  EXPECT_EQ(s.rowText(9), CENTER("The Kivo Contact System", 80));
  EXPECT_TRUE(framed(s, 11, 29, 13, 25, Frame::Double));
  EXPECT_EQ(s.text(12, 38, 7), "Choices");
  EXPECT_TRUE(separated(s, 13, 29, 25, Frame::Double));
  struct Item { int row, col; const char* text; } items[] = {
      {15, 38, "Members"}, {17, 37, "Committees"}, {19, 38, "Letters"}, {21, 37, "Utilities"}};
  for (auto& i : items) EXPECT_EQ(s.text(i.row, i.col, int(strlen(i.text))), i.text);
  EXPECT_EQ(s.attrAt(15, 38), 0x70);  // the first item is selected
  EXPECT_EQ(s.attrAt(17, 37), 0x1E);
  EXPECT_TRUE(framed(s, 21, 60, 3, 18, Frame::Single));
  EXPECT_EQ(s.text(22, 64, 11), "F1 for info");
  // The welcome line on row 1; row 25 blank after the files were opened.
  EXPECT_NE(s.rowText(1).find("Welcome to the KIVO System (V0.9).  Call "), std::string::npos);
  EXPECT_EQ(s.attrAt(1, 1), 0x1E);  // in the main screen's colours
  EXPECT_EQ(s.attrAt(1, 40), 0x1E);
  EXPECT_EQ(s.rowText(25), std::string(80, ' '));
}

TEST_F(Shell, StatusLineChangesEveryTwentySecondsOfWaiting) {
  Recorder term(noonOf(2026, 12, 22));
  // The idle procedure picks one of three texts at random each time: 60
  // waits miss one of them with a chance of about 1 in 10^10 (15 waits
  // missed one about once in 140 runs).
  for (int i = 0; i < 60; ++i) term.wait(20).key(Down).key(Up);
  term.key(Esc);
  run(term);
  std::set<std::string> seen;
  for (const Screen& s : term.frames) seen.insert(s.rowText(1));
  // Three texts in all: the date and time, the help notice, the welcome line.
  bool date = false, notice = false, welcome = false;
  for (const auto& row : seen) {
    if (row.find("December 22, 2026, 12:") != std::string::npos && row.find("PM [Mem: ") != std::string::npos) date = true;
    if (row.find("Press F1 on any screen for help") != std::string::npos) notice = true;
    if (row.find("Welcome to the KIVO System") != std::string::npos) welcome = true;
  }
  EXPECT_TRUE(date);
  EXPECT_TRUE(notice);
  EXPECT_TRUE(welcome);
}

// The status line's updates touch row 1 only, whatever screen is up.
TEST_F(Shell, StatusLineChangesNothingButRowOne) {
  // At the main menu, and with the letters menu open.
  for (std::vector<int> open : {std::vector<int>{}, std::vector<int>{Down, Down, Enter}}) {
    Recorder term(noonOf(2026, 12, 22));
    for (int key : open) term.key(key);
    for (int i = 0; i < 8; ++i) term.wait(20);
    term.keys({Esc, Esc, Esc});
    run(term);
    const size_t first = open.size();  // the frame at the first wait
    ASSERT_GT(term.frames.size(), first + 4);
    std::set<std::string> rowOne;
    for (size_t i = first; i < term.frames.size() - (open.empty() ? 0 : 1); ++i) {
      rowOne.insert(term.frames[i].rowText(1));
      for (int r = 2; r <= 25; ++r) {
        EXPECT_EQ(term.frames[i].rowText(r), term.frames[first].rowText(r)) << i << " row " << r;
        for (int c = 1; c <= 80; ++c)
          if (term.frames[i].attrAt(r, c) != term.frames[first].attrAt(r, c)) {
            ADD_FAILURE() << i << " row " << r << " col " << c;
            break;
          }
      }
      EXPECT_EQ(term.frames[i].cursorRow(), term.frames[first].cursorRow());
      EXPECT_EQ(term.frames[i].cursorShape(), term.frames[first].cursorShape());
    }
    EXPECT_GT(rowOne.size(), 1u);  // the line did change meanwhile
  }
}

TEST_F(Shell, NoStatusChangeBeforeTwentySeconds) {
  Recorder term(noonOf(2026, 12, 22));
  term.wait(19).key(Esc);
  run(term);
  int menuFrames = 0;
  for (const Screen& s : term.frames) {
    if (s.at(15, 38).attr != 0x70) continue;  // the main menu is not up yet
    ++menuFrames;
    EXPECT_NE(s.rowText(1).find("Welcome"), std::string::npos);
  }
  EXPECT_GT(menuFrames, 0);
}

TEST_F(Shell, FirstRunAddsABlankMasterRecord) {
  {
    data::MAST1 m;
    m.file.setDirectory(dir);
    m.file.create();
    ASSERT_EQ(m.file.records(), 0);
  }
  Recorder term(noonOf(2026, 12, 22));
  term.key(Esc);
  EXPECT_EQ(run(term), 0);
  data::MAST1 m;
  m.file.setDirectory(dir);
  m.file.open();
  ASSERT_EQ(m.file.records(), 1);
  m.file.get(1);
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_TRUE(m.RECORD.HEAD1.isBlank());
  EXPECT_TRUE(m.RECORD.SZIP.isBlank());
}

TEST_F(Shell, DayNameComesFromDowRecordOfTheSerial) {
  struct Case { int y, m, d; const char* name; } cases[] = {
      {2026, 12, 22, "Tuesday"}, {2026, 12, 27, "Sunday"}, {2026, 12, 26, "Saturday"}, {2026, 12, 21, "Monday"}};
  for (auto& c : cases) {
    Recorder term(noonOf(c.y, c.m, c.d));
    term.key(Esc);
    Runtime rt(term);
    Kivo1 k(rt);
    k.setDirectory(dir);
    runProgram(rt, [&] { KIVO1(k); });
    EXPECT_EQ(k.DOW.DAYNAME.clip(), c.name) << c.d;
    EXPECT_EQ(k.GLO.CCODE.clip(), "1A.");
    EXPECT_EQ(k.GLO.HZIP.clip(), k.MAS.HZIP.clip());
    EXPECT_EQ(k.GLO.STEL.clip(), std::to_string(k.MAS.STEL));
    EXPECT_FALSE(k.GLO.MAINNAME.isBlank());
  }
}

TEST_F(Shell, MissingDayRecordStopsWithItsNumberAndGoesOn) {
  {
    data::DOW d;
    d.file.setDirectory(dir);
    d.file.create();
  }
  Recorder term(noonOf(2026, 12, 27));  // a Sunday: record 7
  term.key(Enter).key(Esc);
  EXPECT_EQ(run(term), 0);
  bool stop = false, menu = false;
  for (const Screen& s : term.frames) {
    if (has(s, "GETTING DOW, RECNO: 7") && has(s, "Press Esc to quit program, Enter to continue")) stop = true;
    if (stop && s.at(15, 38).attr == 0x70) menu = true;
  }
  EXPECT_TRUE(stop);
  EXPECT_TRUE(menu);
}

// Without committee "1A." the start-up shows the read's error text; Enter
// goes on to the main menu.
TEST_F(Shell, MissingFirstCommitteeStopsWithTheErrorAndGoesOn) {
  {
    data::CNAMES c;
    c.file.setDirectory(dir);
    c.file.open();
    c.RECORD.CCODE = "1A.";
    c.file.get(c.CCODEK);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    c.file.del();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  Recorder term(noonOf(2026, 12, 22));
  term.key(Enter).key(Esc);
  EXPECT_EQ(run(term), 0);
  EXPECT_EQ(term.pending(), 0u);
  ASSERT_EQ(term.frames.size(), 2u);
  EXPECT_TRUE(has(term.frames[0], "RECORD NOT FOUND"));
  EXPECT_TRUE(has(term.frames[0], "Press Esc to quit program, Enter to continue"));
  EXPECT_EQ(term.frames[1].attrAt(15, 38), 0x70);  // the main menu
  EXPECT_FALSE(has(term.frames[1], "RECORD NOT FOUND"));
}

TEST_F(Shell, MissingMembersFileStopsAgainAndAgain) {
  fs::remove(dir / "MNAMES.DAT");
  Filmer term(noonOf(2026, 12, 22));
  term.key(Enter).key(Enter).key(Esc);
  EXPECT_EQ(run(term), 1);  // ended on the error
  int stops = 0;
  for (const Screen& s : term.frames)
    if (has(s, "MNAMES: FILE NOT FOUND")) ++stops;
  EXPECT_EQ(stops, 3);
  EXPECT_TRUE(has(term.frames.front(), "OPENING FILE: MNAMES"));
  // CNAMES and M2C2M were opened before, and nothing after MNAMES.
  std::vector<std::string> opened;
  for (const Screen& s : term.shots) {
    const std::string row = s.rowText(25);
    if (row.find("OPENING FILE: ") != std::string::npos && (opened.empty() || opened.back() != row))
      opened.push_back(row);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{CENTER("OPENING FILE: CNAMES", 80), CENTER("OPENING FILE: M2C2M", 80),
                                              CENTER("OPENING FILE: MNAMES", 80)}));
}

TEST_F(Shell, DeletedKeyFilesAreRebuiltAndStartGoesOn) {
  fs::remove(dir / "M2C2M.K01");
  fs::remove(dir / "M2C2M.K02");
  Recorder term(noonOf(2026, 12, 22));
  term.key(Esc);
  EXPECT_EQ(run(term), 0);
  EXPECT_TRUE(fs::exists(dir / "M2C2M.K01"));
  EXPECT_TRUE(fs::exists(dir / "M2C2M.K02"));
  data::M2C2M m;
  m.file.setDirectory(dir);
  m.file.open();
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_GT(m.file.records(), 0);
}

// The opening lines on row 25, one per file in the fixed order, and the
// notice of a key rebuild in black on white between them.
TEST_F(Shell, OpeningLinesFollowTheFileOrder) {
  const std::vector<std::string> order = {"CNAMES", "M2C2M",    "MNAMES",  "TOPICS", "MAST1",
                                          "BUILDS", "DOW",      "STATESCG", "LETTERS", "CTYPES"};
  struct Case { std::vector<std::string> removed; const char* rebuilt; } cases[] = {
      {{}, nullptr},
      {{"M2C2M.K01", "M2C2M.K02"}, "M2C2M"},
      {{"CTYPES.K01"}, "CTYPES"},
  };
  for (auto& c : cases) {
    SetUp();
    for (auto& f : c.removed) ASSERT_TRUE(fs::remove(dir / f)) << f;
    Filmer term(noonOf(2026, 12, 22));
    term.key(Esc);
    EXPECT_EQ(run(term), 0);
    std::vector<std::string> lines;  // row 25 each time it changed
    bool rebuildShown = false;
    for (const Screen& s : term.shots) {
      const std::string row = s.rowText(25);
      if (lines.empty() || lines.back() != row) lines.push_back(row);
      if (c.rebuilt && row == CENTER(std::string("REBUILDING KEY FILES FOR ") + c.rebuilt, 80)) {
        const int col = int(row.find('R')) + 1;
        EXPECT_EQ(s.attrAt(25, col), 0x70) << c.rebuilt;
        rebuildShown = true;
      }
    }
    std::vector<std::string> opening, expected;
    for (auto& l : lines)
      if (l.find("OPENING FILE: ") != std::string::npos) opening.push_back(l);
    for (auto& n : order) expected.push_back(CENTER("OPENING FILE: " + n, 80));
    EXPECT_EQ(opening, expected);
    EXPECT_EQ(rebuildShown, c.rebuilt != nullptr);
    EXPECT_EQ(term.frames.back().rowText(25), std::string(80, ' '));
  }
}

// The progress window while the files are opened: black on cyan inside a
// frame of blocks in yellow on blue, "Please" and "Wait" blinking, the clock.
TEST_F(Shell, ProgressWindowWhileOpening) {
  Filmer term(noonOf(2026, 12, 22));
  term.key(Esc);
  run(term);
  const Screen* shot = nullptr;
  for (const Screen& s : term.shots)
    if (s.rowText(25) == CENTER("OPENING FILE: MAST1", 80)) { shot = &s; break; }
  ASSERT_TRUE(shot);
  const Screen& s = *shot;
  const int top = 10, left = 15;  // the window's corner; window columns 1 to 53
  auto at = [&](int r, int c) { return s.at(top + r - 1, left + c - 1); };
  for (int c = 1; c <= 53; ++c)
    for (int r : {1, 6}) {
      EXPECT_EQ(at(r, c).ch, 219) << r << "," << c;
      EXPECT_EQ(at(r, c).attr, 0x1E) << r << "," << c;
    }
  for (int r = 2; r <= 5; ++r)
    for (int c : {1, 2, 52, 53}) {
      EXPECT_EQ(at(r, c).ch, 219) << r << "," << c;
      EXPECT_EQ(at(r, c).attr, 0x1E) << r << "," << c;
    }
  struct Text { int col; const char* text; int attr; } texts[] = {
      {7, "Opening files ....", 0x30}, {26, "Please", 0xB0}, {32, " ", 0x30},
      {33, "Wait", 0xB0},              {37, " ", 0xB0},      {38, "...", 0x30},
      {42, "12:00:00", 0x1E},
  };
  for (auto& t : texts) {
    const int n = int(strlen(t.text));
    EXPECT_EQ(s.text(top + 3, left + t.col - 1, n), t.text) << t.col;
    for (int i = 0; i < n; ++i) EXPECT_EQ(at(4, t.col + i).attr, t.attr) << t.col + i;
  }
  EXPECT_EQ(at(3, 3).ch, ' ');
  EXPECT_EQ(at(3, 3).attr, 0x30);
  // The window is gone when the menu comes up.
  EXPECT_EQ(term.frames.back().text(13, 21, 18).find("Opening"), std::string::npos);
}

TEST_F(Shell, MissingTopicsFileIsCreated) {
  fs::remove(dir / "TOPICS.DAT");
  Recorder term(noonOf(2026, 12, 22));
  term.key(Esc);
  EXPECT_EQ(run(term), 0);
  EXPECT_TRUE(fs::exists(dir / "TOPICS.DAT"));
  for (const Screen& s : term.frames) EXPECT_FALSE(has(s, "TOPICS: "));
}

// Esc and Ctrl-Esc leave every menu; the main menu's Esc ends the program.
TEST_F(Shell, EscAndCtrlEscLeaveEveryMenu) {
  struct Case { std::vector<int> keys; const char* what; } cases[] = {
      {{Down, Down, Enter, Esc, Esc}, "letters menu by Esc"},
      {{Down, Down, Enter, CtrlEsc, Esc}, "letters menu by Ctrl-Esc"},
      {{Down, Down, Down, Enter, Esc, Esc}, "utilities menu by Esc"},
      {{Down, Down, Down, Enter, CtrlEsc, CtrlEsc}, "utilities then main menu by Ctrl-Esc"},
      {{CtrlEsc}, "main menu by Ctrl-Esc"},
  };
  for (auto& c : cases) {
    Recorder term(noonOf(2026, 12, 22));
    for (int key : c.keys) term.key(key);
    EXPECT_EQ(run(term), 0) << c.what;
    EXPECT_EQ(term.pending(), 0u) << c.what;
  }
}

TEST_F(Shell, LettersAndUtilitiesMenus) {
  Recorder term(noonOf(2026, 12, 22));
  term.keys({Down, Down, Enter}).keys({Esc}).keys({Down, Enter}).keys({Esc, Esc});
  run(term);
  // The frame at the letters menu's first key wait, then the utilities menu's.
  const Screen* letters = nullptr;
  const Screen* utils = nullptr;
  for (const Screen& s : term.frames) {
    if (!letters && s.text(11 + 1, 26 + 12, 7) == "Letters") letters = &s;
    if (!utils && s.text(2 + 1, 25 + 9, 15) == "Edit Selections") utils = &s;
  }
  ASSERT_TRUE(letters);
  ASSERT_TRUE(utils);
  struct Item { const Screen* s; int row, col; const char* text; int attr; } items[] = {
      {letters, 11 + 4, 26 + 6, "Tag/Untag Members", 0x70}, {letters, 11 + 6, 26 + 8, "Edit letters", 0x1E},
      {letters, 11 + 8, 26 + 8, "Print letters", 0x1E},     {letters, 11 + 10, 26 + 10, "Main Menu", 0x1E},
      {utils, 2 + 4, 25 + 12, "User data", 0xF0},            {utils, 2 + 6, 25 + 5, "Members and Committees", 0x1E},
      {utils, 2 + 8, 25 + 12, "Buildings", 0x1E},            {utils, 2 + 10, 25 + 9, "Committee Types", 0x1E},
      {utils, 2 + 12, 25 + 12, "Main Menu", 0x1E},
  };
  for (auto& i : items) {
    EXPECT_EQ(i.s->text(i.row, i.col, int(strlen(i.text))), i.text);
    EXPECT_EQ(i.s->attrAt(i.row, i.col), i.attr) << i.text;
  }
  EXPECT_TRUE(framed(*letters, 11, 26, 13, 29, Frame::Double));
  EXPECT_TRUE(separated(*letters, 13, 26, 29, Frame::Double));
  EXPECT_TRUE(framed(*utils, 2, 25, 15, 32, Frame::Double));
  EXPECT_TRUE(separated(*utils, 4, 25, 32, Frame::Double));
}

TEST_F(Shell, NotAvailableNoticeClosesOnAnyKey) {
  for (int closer : std::vector<int>{int('x'), Enter, Esc, CtrlEsc, F(5)}) {
    Recorder term(noonOf(2026, 12, 22));
    // Utilities, Buildings: the notice; one key closes it; Esc, Esc leave.
    term.keys({Down, Down, Down, Enter, Down, Down, Enter, closer, Esc, Esc});
    EXPECT_EQ(run(term), 0);
    EXPECT_EQ(term.pending(), 0u) << closer;
    bool shown = false;
    for (const Screen& s : term.frames)
      if (s.text(7, 26, 29) == "That choice is not available." &&
          s.text(9, 29, 22) == "(any key to continue.)" && s.attrAt(9, 29) == 0x1F)
        shown = true;
    EXPECT_TRUE(shown) << closer;
  }
}

// The chamber choice on its own: what is chosen lands in GLO.BODY.
TEST_F(Shell, ChamberChoice) {
  // list: the list of all main committees was shown ("All", or Alt-Z from
  // any choice); leaving it comes back to the choice.
  struct Case { std::vector<int> keys; const char* body; int16_t action; const char* name; bool list; } cases[] = {
      {{Enter}, "S", 2, "Senate", false},
      {{Right, Enter}, "H", 2, "House", false},
      {{'j'}, "J", 2, "Joint", false},
      {{Right, CtrlEnter}, "H", 2, "House", false},
      {{Esc}, "", 7, "", false},
      {{CtrlEsc}, "", 7, "", false},
      {{'a', Esc, Esc}, "A", 2, "? ? ?", true},
      {{Alt('Z'), Esc, Right, Enter}, "H", 2, "House", true},
      {{Left, Alt('Z'), Esc, Esc}, "", 7, "", true},
  };
  for (auto& c : cases) {
    Recorder term(noonOf(2026, 12, 22));
    for (int key : c.keys) term.key(key);
    Runtime rt(term);
    Kivo1 k(rt);
    k.setDirectory(dir);
    for (auto& step : k.openSteps()) step.file->open();
    k.ACTION = 7;
    SHJM(k);
    EXPECT_EQ(k.GLO.BODY.clip(), c.body) << c.keys.size();
    EXPECT_EQ(k.ACTION, c.action) << c.keys.size();
    EXPECT_EQ(k.GLO.BODYNAME.clip(), c.name) << c.keys.size();
    EXPECT_EQ(term.pending(), 0u) << c.keys.size();
    bool list = false;
    for (const Screen& s : term.frames) list = list || has(s, "All Main Committees");
    EXPECT_EQ(list, c.list) << c.keys.size();
    const Screen& s = term.frames.front();
    EXPECT_EQ(s.text(11, 32, 6), "Senate");
    EXPECT_EQ(s.text(11, 39, 5), "House");
    EXPECT_EQ(s.text(11, 45, 5), "Joint");
    EXPECT_EQ(s.text(11, 51, 3), "All");
    // Window 5 x 31 at row 9, column 26; "Senate" highlighted when nothing
    // was chosen before; the choice cell blinks while it has the cursor.
    EXPECT_TRUE(framed(s, 9, 26, 5, 31, Frame::Double));
    EXPECT_EQ(s.attrAt(11, 32), 0x9F);
    for (int col : {39, 45, 51}) EXPECT_EQ(s.attrAt(11, col), 0x1E) << col;
    EXPECT_EQ(s.attrAt(11, 29), 0xF0);
  }
}

TEST_F(Shell, ChamberChoiceOpensOnTheLastChoice) {
  Recorder term(noonOf(2026, 12, 22));
  term.key(Enter);
  Runtime rt(term);
  Kivo1 k(rt);
  k.GLO.BODY = "J";
  SHJM(k);
  EXPECT_EQ(k.GLO.BODY.clip(), "J");
  EXPECT_EQ(term.frames.front().attrAt(11, 45) & 0x7F, 0x1F);  // "Joint" highlighted
}

// A folder whose file system refuses every lock (an NFS mount without its
// lock service) stops the program at its first file with the file's name
// and what to do, never a hang; Enter shows it again, Esc ends the program
// with nothing in the folder changed.
TEST_F(Shell, AFolderWithoutWorkingLocksStopsAtStartNamingTheFile) {
  struct NoLocksIo : ReadOnlyIo {
    int open(const fs::path& p, bool c, bool t) override { return store::posixIo().open(p, c, t); }
    bool lock(int, Lock h, uint64_t, uint64_t, bool) override {
      if (h == Lock::Unlock) return true;
      errno = ENOLCK;
      return false;
    }
  } io;
  auto bytes = [&] {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      m[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return m;
  };
  const auto before = bytes();
  Recorder term(noonOf(2026, 12, 22));
  term.key(Enter);
  term.key(Esc);
  store::setIo(&io);
  const int rc = run(term);
  store::setIo(nullptr);
  EXPECT_EQ(rc, 1);
  ASSERT_FALSE(term.frames.empty());
  const Screen& s = term.frames.back();
  EXPECT_TRUE(has(s, ": NO FILE LOCKS: ") && has(s, ".DAT: No locks available")) << s.rowText(12);
  EXPECT_TRUE(has(s, ui::kNoLocksHint));
  EXPECT_TRUE(has(s, "Press Esc to quit program, Enter to continue"));
  EXPECT_EQ(io.attempts, 0) << "nothing written";
  EXPECT_EQ(bytes(), before);
}

}  // namespace
}  // namespace kivo::test
