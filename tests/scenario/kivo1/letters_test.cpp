// The letter screens of KIVO1 over the shipped data: the tagging list with
// its switch and clear, the letter selection, the stationery constants form,
// and the menu items that open them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "support/countingio.h"
#include "support/frames.h"
#include "support/kivo1.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

// ---- the members file ----

struct Member {
  std::string lname;
  int32_t recno;
};

// The members in name order (last name, first name).
std::vector<Member> byName(Kivo1& k) {
  std::vector<Member> out;
  store::File& f = k.MNAMES.file;
  f.set(k.MNAMES.NAMEK);
  for (f.next(); ERRORCODE() == 0; f.next()) out.push_back({k.MNA.LNAME.clip(), f.pointer()});
  clearError();
  return out;
}

// Changes one member's record (by record number) and stores it.
template <class Change>
void change(Kivo1& k, int32_t recno, Change c) {
  k.MNAMES.file.get(recno);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  c(k.MNA);
  k.MNAMES.file.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

std::string tagOf(Kivo1& k, int32_t recno) {
  k.MNAMES.file.get(recno);
  return std::string(k.MNA.TAG.view());
}

// ---- the tagging list on screen (window at row 2, column 14) ----

constexpr int kListTop = 7;     // screen row of the list's first row
constexpr int kListRows = 11;
constexpr int kBarCol = 15;     // the point bar's first column
constexpr int kMarkCol = 16, kNameCol = 20, kBodyCol = 35, kPartyCol = 40, kStateCol = 45;

struct Row {
  std::string mark, name, state;
  bool highlighted;
};

std::vector<Row> listRows(const Screen& s) {
  std::vector<Row> rows;
  for (int r = kListTop; r < kListTop + kListRows; ++r) {
    std::string name = CLIP(s.text(r, kNameCol, 13));
    if (name.empty()) continue;
    rows.push_back({s.text(r, kMarkCol, 3), name, s.text(r, kStateCol, 14), s.attrAt(r, kBarCol) == 0x70});
  }
  return rows;
}

const std::string kMark = " \x0F ";

using Tagging = Kivo1Folder;

TEST_F(Tagging, LayoutTextsAndFirstRow) {
  Recorder term;
  term.key(Esc);
  OpenKivo1 o(term, dir);
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  ASSERT_EQ(term.frames.size(), 1u);
  const Screen& s = term.frames[0];
  EXPECT_TRUE(framed(s, 2, 14, 21, 53, Frame::Double, true));
  for (int row : {4, 6, 18}) EXPECT_TRUE(separated(s, row, 14, 53, Frame::Double)) << row;
  struct Text { int row, col; const char* text; int attr; } texts[] = {
      {3, 27, "Untagged ", 0x1F},  {3, 36, "members are on top", 0x1E},
      {5, 16, "Tag ", 0x1E},       {5, 20, "Name", 0x1E},
      {5, 34, "Body Party State", 0x1E},
      {19, 27, "PgDn", 0x70},      {19, 31, " down for tagged members", 0x1E},
      {21, 16, "Enter ", 0x70},    {21, 22, " Untags", 0x1E},
      {21, 29, "/Tags", 0x1E},     {21, 40, "Alt-C", 0x70},
      {21, 46, "Clears all tags", 0x1E},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(s.text(t.row, t.col, int(strlen(t.text))), t.text);
    EXPECT_EQ(s.attrAt(t.row, t.col), t.attr) << t.text;
  }
  // The line between the two halves of the legend, from separator to frame.
  EXPECT_EQ(s.at(20, 36).ch, 194);
  EXPECT_EQ(s.at(21, 36).ch, 179);
  EXPECT_EQ(s.at(22, 36).ch, 207);
  // Nobody is tagged in the shipped data: the list starts with the first
  // name, highlighted; body, party and the state's name in their columns.
  const auto members = byName(o.k);
  ASSERT_FALSE(members.empty());
  EXPECT_EQ(CLIP(s.text(kListTop, kNameCol, 13)), members[0].lname);
  EXPECT_EQ(s.text(kListTop, kBodyCol, 1), "H");
  EXPECT_EQ(s.text(kListTop, kPartyCol, 1), "D");
  EXPECT_EQ(s.text(kListTop, kStateCol, 14), "North Carolina");
  EXPECT_EQ(s.attrAt(kListTop, kBarCol), 0x70);
  EXPECT_EQ(s.attrAt(kListTop + 1, kBarCol), 0x1E);
  EXPECT_EQ(listRows(s).size(), size_t(kListRows));
}

// Any tag but "T" (blank included) becomes "T" with one Enter, and "N" with
// the next; Ctrl-Enter on a row does the same.  The member stays highlighted
// wherever the list moves it.
TEST_F(Tagging, EnterSwitchesTheTag) {
  struct Case { const char* before; int enters; const char* after; int key = Enter; } cases[] = {
      {" ", 1, "T"}, {" ", 2, "N"}, {"N", 1, "T"}, {"N", 2, "N"},
      {"T", 1, "N"}, {"X", 1, "T"}, {"X", 2, "N"},
      {"N", 1, "T", CtrlEnter}, {"T", 1, "N", CtrlEnter},
  };
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(std::string("tag '") + c.before + "', " + std::to_string(c.enters) +
                 (c.key == Enter ? " x Enter" : " x Ctrl-Enter"));
    Recorder term;
    OpenKivo1 o(term, dir);
    const Member first = byName(o.k).front();
    change(o.k, first.recno, [&](data::MNA_RECORD& m) { m.TAG = c.before; });
    // A blank or "N" tag puts the member on the first row; "T" and "X" in a
    // group of its own at the end, on the last page's last row.
    const bool atEnd = std::string(c.before) == "T" || std::string(c.before) == "X";
    if (atEnd) term.key(CtrlPgDn);
    for (int i = 0; i < c.enters; ++i) term.key(c.key);
    term.key(Esc);
    EXPECT_EQ(o.call(LTAGMEMB), 0);
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_EQ(tagOf(o.k, first.recno), c.after);
    EXPECT_EQ(taggedCount(o.k), std::string(c.after) == "T" ? 1 : 0);
    bool shown = false;
    for (const Row& r : listRows(term.frames.back()))
      if (r.name == first.lname && r.highlighted) {
        shown = true;
        EXPECT_EQ(r.mark, std::string(c.after) == "T" ? kMark : "   ");
      }
    EXPECT_TRUE(shown);
  }
}

// Enter moves the member to the top of the page in its new group,
// highlighted: among the tagged, then back among the untagged.
TEST_F(Tagging, EnterJumpsToTheMemberInItsNewGroup) {
  Recorder term;
  OpenKivo1 o(term, dir);
  const auto members = byName(o.k);
  ASSERT_GT(members.size(), 40u);
  // Members 2 to 16 are tagged already: the tagged group then has a full
  // page after the first member.
  for (int i = 1; i <= 15; ++i) change(o.k, members[size_t(i)].recno, [](data::MNA_RECORD& m) { m.TAG = "T"; });
  term.keys({Enter, Enter, Esc});
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  ASSERT_EQ(term.frames.size(), 3u);

  auto before = listRows(term.frames[0]);
  EXPECT_EQ(before[0].name, members[0].lname);
  EXPECT_EQ(before[1].name, members[16].lname);  // the first untagged after it

  auto tagged = listRows(term.frames[1]);
  ASSERT_EQ(tagged.size(), size_t(kListRows));
  EXPECT_EQ(tagged[0].name, members[0].lname);
  EXPECT_TRUE(tagged[0].highlighted);
  for (size_t i = 0; i < tagged.size(); ++i) {
    EXPECT_EQ(tagged[i].mark, kMark) << i;
    if (i > 0) {
      EXPECT_EQ(tagged[i].name, members[i].lname);
      EXPECT_FALSE(tagged[i].highlighted);
    }
  }

  auto untagged = listRows(term.frames[2]);
  EXPECT_EQ(untagged[0].name, members[0].lname);
  EXPECT_TRUE(untagged[0].highlighted);
  EXPECT_EQ(untagged[0].mark, "   ");
  EXPECT_EQ(untagged[1].name, members[16].lname);
  EXPECT_EQ(tagOf(o.k, members[0].recno), "N");
}

// The counter window of Alt-C: "Untaging all..." and the records read so
// far, right-aligned in four positions (screen row 13, columns 46-49).
std::vector<std::string> counterShots(const Filmer& term) {
  std::vector<std::string> counts;
  for (const Screen& s : term.shots)
    if (s.text(13, 31, 15) == "Untaging all...") {
      EXPECT_EQ(s.attrAt(13, 46), 0x70);
      counts.push_back(s.text(13, 46, 4));
    }
  return counts;
}

TEST_F(Tagging, ClearWithNothingTaggedWritesNothing) {
  CountingIo io;
  CountingIo::Scope scope(io);
  Filmer term;
  OpenKivo1 o(term, dir);
  const int32_t records = o.k.MNAMES.file.records();
  term.keys({Alt('C'), Esc});
  io.reset();
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  EXPECT_EQ(io.writes, 0);
  const auto counts = counterShots(term);
  ASSERT_GE(counts.size(), 2u);
  EXPECT_EQ(counts.front(), "   0");
  char last[8];
  std::snprintf(last, sizeof last, "%4d", int(records));
  EXPECT_EQ(counts.back(), last);
  // The counter window is framed by full blocks.
  for (const Screen& s : term.shots)
    if (s.text(13, 31, 15) == "Untaging all...") {
      EXPECT_TRUE(framed(s, 11, 27, 5, 27, Frame::Block));
    }
}

// After Alt-C no member is tagged, no row has the mark, and the list shows
// the members from the first row that was on screen; the writes were
// streamed: far fewer syncs than records changed.  Every member keeps the
// notes it had (the pass reads and writes the tag without them).
TEST_F(Tagging, ClearRemovesEveryTagFromTheFirstRowShown) {
  CountingIo io;
  CountingIo::Scope scope(io);
  Filmer term;
  OpenKivo1 o(term, dir);
  const auto members = byName(o.k);
  auto noteOf = [&](size_t i) { return "note of member " + std::to_string(i); };
  for (size_t i = 0; i < members.size(); i += 7) {
    o.k.MNAMES.file.get(members[i].recno);
    o.k.MNA.TAG = "T";
    o.k.MNAMES.NOTES.LINE[0] = noteOf(i);
    o.k.MNAMES.file.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  term.keys({PgDn, Alt('C'), Esc});
  io.reset();
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  EXPECT_EQ(taggedCount(o.k), 0);
  for (size_t i = 0; i < members.size(); ++i) {
    o.k.MNAMES.file.get(members[i].recno);
    EXPECT_EQ(o.k.MNAMES.NOTES.LINE[0].clip(), i % 7 == 0 ? noteOf(i) : "") << members[i].lname;
  }
  EXPECT_LE(io.syncs, 3);
  EXPECT_GE(io.writes, 1);
  ASSERT_EQ(term.frames.size(), 3u);
  const auto shownBefore = listRows(term.frames[1]);
  const auto after = listRows(term.frames[2]);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0].name, shownBefore[0].name);
  for (const Row& r : after) EXPECT_EQ(r.mark, "   ") << r.name;
  EXPECT_GE(counterShots(term).size(), 2u);
}

// A member whose state code has no STATESCG record shows a blank state.
TEST_F(Tagging, UnknownStateShowsBlank) {
  Recorder term;
  OpenKivo1 o(term, dir);
  const auto members = byName(o.k);
  change(o.k, members[0].recno, [](data::MNA_RECORD& m) { m.STATE = "ZZ"; });
  term.key(Esc);
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  const auto rows = listRows(term.frames[0]);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, members[0].lname);
  EXPECT_EQ(rows[0].state, std::string(14, ' '));
  EXPECT_NE(rows[1].state, std::string(14, ' '));  // the next one still has its state
}

// Ins and Del neither add nor delete members here.
TEST_F(Tagging, InsAndDelDoNothing) {
  Recorder term;
  OpenKivo1 o(term, dir);
  const int32_t records = o.k.MNAMES.file.records();
  term.keys({Ins, Del, Esc});
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(o.k.MNAMES.file.records(), records);
  EXPECT_EQ(taggedCount(o.k), 0);
  ASSERT_EQ(term.frames.size(), 3u);
  for (const Screen& s : term.frames) EXPECT_EQ(listRows(s).size(), size_t(kListRows));
}

// With no members at all the list says how to get them and returns.
TEST_F(Tagging, EmptyMembersFileShowsANotice) {
  Recorder term;
  OpenKivo1 o(term, dir);
  o.k.MNAMES.file.create();
  term.key('x');
  EXPECT_EQ(o.call(LTAGMEMB), 0);
  EXPECT_EQ(term.pending(), 0u);
  ASSERT_EQ(term.frames.size(), 1u);
  EXPECT_TRUE(has(term.frames[0], "There are no members to tag."));
  EXPECT_TRUE(has(term.frames[0], "kivodb import-legislators"));
  EXPECT_EQ(o.k.MNAMES.file.records(), 0);
}

// ---- the letter selection (window at row 2, column 17) ----

using Selection = Kivo1Folder;

std::string headerCode(const Screen& s) { return s.text(5, 57, 1); }
std::string headerDesc(const Screen& s) { return s.text(6, 20, 40); }

TEST_F(Selection, HeaderShowsTheLastLetterChosen) {
  Recorder term;
  OpenKivo1 o(term, dir);
  // Enter prints letter 2; with no member tagged that is the notice, which
  // the Esc typed ahead closes, back to the list.
  term.keys({Down, Enter, Esc, Down, Down, Esc});
  EXPECT_EQ(o.call(SELLT), 0);
  EXPECT_EQ(term.pending(), 0u);
  ASSERT_EQ(term.frames.size(), 6u);
  EXPECT_TRUE(has(term.frames[2], "No members are tagged.")) << term.frames[2].dump();
  const Screen& first = term.frames[0];
  EXPECT_TRUE(framed(first, 2, 17, 16, 47, Frame::Double));
  EXPECT_TRUE(separated(first, 4, 17, 47, Frame::Double));
  EXPECT_TRUE(separated(first, 7, 17, 47, Frame::Double));
  EXPECT_EQ(first.text(3, 34, 13), "Letter Select");
  EXPECT_EQ(first.text(5, 23, 33), "The currently selected letter is:");
  EXPECT_EQ(first.text(8, 19, 16), "1 Support a bill");
  EXPECT_EQ(first.text(9, 19, 15), "2 Oppose a bill");
  // Nothing chosen yet: an empty code (blinking) and description.
  EXPECT_EQ(headerCode(first), " ");
  EXPECT_EQ(first.attrAt(5, 57), 0x9F);
  EXPECT_EQ(headerDesc(first), std::string(40, ' '));
  // After Enter on letter 2, and still after the bar moved on.
  for (size_t i : {3u, 4u, 5u}) {
    EXPECT_EQ(headerCode(term.frames[i]), "2") << i;
    EXPECT_EQ(headerDesc(term.frames[i]), CENTER("Oppose a bill", 40)) << i;
  }
  EXPECT_EQ(o.k.SEL_LCODE.clip(), "2");
  EXPECT_EQ(std::string(o.k.SEL_LDESC.view()), CENTER("Oppose a bill", 40));
  // The choice outlives the list: the next time it opens with it.
  Recorder again;
  again.key(Esc);
  OpenKivo1 o2(again, dir);
  o2.k.SEL_LCODE = o.k.SEL_LCODE.view();
  o2.k.SEL_LDESC = o.k.SEL_LDESC.view();
  EXPECT_EQ(o2.call(SELLT), 0);
  EXPECT_EQ(headerCode(again.frames[0]), "2");
}

TEST_F(Selection, InsAndDelDoNothing) {
  Recorder term;
  OpenKivo1 o(term, dir);
  const int32_t letters = o.k.LETTERS.file.records();
  term.keys({Ins, Del, Esc});
  EXPECT_EQ(o.call(SELLT), 0);
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(o.k.LETTERS.file.records(), letters);
  EXPECT_EQ(o.k.SEL_LCODE.clip(), "");
  for (const Screen& s : term.frames) EXPECT_EQ(headerCode(s), " ");
}

TEST_F(Selection, NoLettersSaysSoAndReturns) {
  Recorder term;
  OpenKivo1 o(term, dir);
  o.k.LETTERS.file.create();
  term.key(Enter);
  EXPECT_EQ(o.call(SELLT), 0);
  EXPECT_EQ(term.pending(), 0u);
  ASSERT_EQ(term.frames.size(), 1u);
  EXPECT_TRUE(has(term.frames[0], "There are no letters to print yet."));
  EXPECT_EQ(o.k.SEL_LCODE.clip(), "");
}

// ---- the stationery constants (window at row 2, column 4) ----

using Constants = Kivo1Folder;

struct Stored {
  std::string head1, hzip, szip;
  int htel, stel;
};

Stored storedConstants(Kivo1& k) {
  k.MAST1.file.get(1);
  EXPECT_EQ(ERRORCODE(), 0);
  return {k.MAS.HEAD1.clip(), k.MAS.HZIP.clip(), k.MAS.SZIP.clip(), k.MAS.HTEL, k.MAS.STEL};
}

TEST_F(Constants, LayoutOfTheForm) {
  Recorder term;
  term.key(Esc);
  OpenKivo1 o(term, dir);
  EXPECT_EQ(o.call(FILLMASTER1), 0);
  ASSERT_EQ(term.frames.size(), 1u);
  const Screen& s = term.frames[0];
  EXPECT_TRUE(framed(s, 2, 4, 20, 74, Frame::Double));
  EXPECT_TRUE(separated(s, 5, 4, 74, Frame::Double));
  EXPECT_TRUE(separated(s, 12, 4, 74, Frame::Double));
  // Window positions (row, column) of texts and entries.
  struct Text { int row, col; const char* text; } texts[] = {
      {2, 28, "fill master constants"},
      {5, 4, "These are the lines that will appear at the top of your stationery:"},
      {6, 4, "Line1:"}, {7, 4, "Line2:"}, {8, 4, "Line3:"},
      {9, 4, "Closing salutation:"}, {10, 4, "The name to type below your signature:"},
      {12, 4, "The lines below should not need to be changed.  Press"},
      {12, 58, "Ctrl-Enter"}, {13, 52, "save this data."},
      {14, 5, "House line 2:"}, {15, 5, "House zip f5:"}, {15, 29, "House tel f3:"},
      {16, 4, "Senate line 2:"}, {17, 4, "Senate zip f5:"}, {17, 28, "Senate tel f3:"},
      {18, 4, "Line 3 (for both):"}, {19, 12, "Title:"},
      {6, 11, "YOUR OFFICE NAME"}, {9, 24, "Sincerely"}, {14, 19, "House of Representatives"},
      {15, 19, "20515"}, {15, 43, "225"}, {16, 19, "United States Senate"}, {17, 19, "20510"},
      {17, 43, "224"}, {18, 23, "Washington, DC"}, {19, 19, "Hon."},
  };
  for (const auto& t : texts) EXPECT_EQ(s.text(t.row + 1, t.col + 3, int(strlen(t.text))), t.text);
  EXPECT_EQ(s.attrAt(13, 61), 0x70);  // "Ctrl-Enter"
  EXPECT_EQ(s.attrAt(7, 14), 0x1F);   // entries in bright white
  EXPECT_EQ(s.attrAt(16, 46), 0x1F);
  // The cursor waits on the first line of the stationery.
  EXPECT_EQ(s.cursorRow(), 7);
  EXPECT_EQ(s.cursorCol(), 14);
}

// Esc and Ctrl-Esc leave MAST1 as it was, even after edits; Ctrl-Enter and
// Enter past the last field store it, and the program's copies of the ZIP
// codes and exchanges follow at once.
TEST_F(Constants, StoreAndLeavePaths) {
  const std::string head = "YOUR OFFICE NAME - enter it in Utilities, User data";
  std::vector<int> toHzip(6, Enter);  // from Line1 to the House ZIP code
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string head1, hzip;
    int htel;
  } cases[] = {
      {"Esc after edits", {End, ' ', 'C', 'o', Enter, Esc, Esc}, head, "20515", 225},
      {"Ctrl-Esc after edits", {End, ' ', 'C', 'o', Enter, 'x', CtrlEsc}, head, "20515", 225},
      {"Ctrl-Enter stores", {End, ' ', 'C', 'o', CtrlEnter}, head + " Co", "20515", 225},
      {"Enter past the last field stores",
       {End, ' ', 'C', 'o', Enter, Enter, Enter, Enter, Enter, Enter, Enter, Enter, Enter, Enter, Enter, Enter, Enter},
       head + " Co", "20515", 225},
      {"ZIP code and exchange",
       {Enter, Enter, Enter, Enter, Enter, Enter, Home, '2', '0', '9', '9', '9', Enter, Home, '2', '2', '6', CtrlEnter},
       head, "20999", 226},
  };
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    Recorder term;
    for (int key : c.keys) term.key(key);
    OpenKivo1 o(term, dir);
    EXPECT_EQ(o.call(FILLMASTER1), 0);
    EXPECT_EQ(term.pending(), 0u);
    const Stored s = storedConstants(o.k);
    EXPECT_EQ(s.head1, c.head1);
    EXPECT_EQ(s.hzip, c.hzip);
    EXPECT_EQ(s.htel, c.htel);
    EXPECT_EQ(s.szip, "20510");
    EXPECT_EQ(s.stel, 224);
    EXPECT_EQ(o.k.GLO.HZIP.clip(), c.hzip);
    EXPECT_EQ(o.k.GLO.HTEL.clip(), std::to_string(c.htel));
    EXPECT_EQ(o.k.GLO.SZIP.clip(), "20510");
  }
}

// An exchange above 255 does not fit its byte: the entry beeps, says why,
// keeps the cursor and the typed digits, and the form cannot be stored with it.
TEST_F(Constants, ExchangeAbove255IsRefused) {
  Recorder term;
  term.keys({Enter, Enter, Enter, Enter, Enter, Enter, Enter, Home, '3', '0', '0', Enter, CtrlEnter, CtrlEsc});
  OpenKivo1 o(term, dir);
  EXPECT_EQ(o.call(FILLMASTER1), 0);
  EXPECT_EQ(term.pending(), 0u);
  const size_t n = term.frames.size();
  ASSERT_GE(n, 3u);
  const Screen& afterEnter = term.frames[n - 2];
  const Screen& afterCtrlEnter = term.frames[n - 1];
  const Screen& typed = term.frames[n - 3];
  EXPECT_EQ(typed.text(16, 46, 3), "300");
  for (const Screen* s : {&afterEnter, &afterCtrlEnter}) {
    EXPECT_EQ(s->cursorRow(), 16);  // still on the House exchange
    EXPECT_GE(s->cursorCol(), 46);
    EXPECT_LE(s->cursorCol(), 49);
    EXPECT_EQ(s->text(16, 46, 3), "300");
    EXPECT_EQ(s->text(4, 26, 30), CENTER("Exchange: a number 0 to 255", 30));
  }
  EXPECT_EQ(afterEnter.beeps(), typed.beeps() + 1);
  EXPECT_EQ(afterCtrlEnter.beeps(), afterEnter.beeps() + 1);
  EXPECT_EQ(storedConstants(o.k).htel, 225);
  EXPECT_EQ(o.k.GLO.HTEL.clip(), "225");
}

// The refused exchange says why on the form's message line, in place of
// "Record will be Changed", until the next key; a value that fits then goes
// on to the next field and Ctrl-Enter stores it.
TEST_F(Constants, RefusedExchangeSaysWhyUntilTheNextKey) {
  Recorder term;
  const std::vector<int> keys = {Enter, Enter, Enter, Enter, Enter, Enter, Enter, Home, '3', '0', '0',
                                 Enter,  // 11: refused
                                 Home,   // 12: the first key after the refusal
                                 '2', '2', '6', Enter, CtrlEnter};
  for (int key : keys) term.key(key);
  OpenKivo1 o(term, dir);
  EXPECT_EQ(o.call(FILLMASTER1), 0);
  EXPECT_EQ(term.pending(), 0u);
  ASSERT_EQ(term.frames.size(), keys.size());
  // The message line: window row 3 from column 23, 30 wide (screen 4, 26).
  const auto message = [&](size_t frame) { return term.frames[frame].text(4, 26, 30); };
  const Screen& refused = term.frames[12];
  EXPECT_EQ(message(11), CENTER("Record will be Changed", 30));
  EXPECT_EQ(message(12), CENTER("Exchange: a number 0 to 255", 30));
  EXPECT_EQ(refused.beeps(), term.frames[11].beeps() + 1);
  EXPECT_EQ(refused.text(16, 46, 3), "300");  // the field keeps its text and the cursor
  EXPECT_EQ(refused.cursorRow(), 16);
  for (size_t i = 13; i < keys.size(); ++i) EXPECT_EQ(message(i), CENTER("Record will be Changed", 30)) << i;
  // 226 fits: Enter goes on to the Senate line 2.
  EXPECT_EQ(term.frames[17].cursorRow(), 17);
  EXPECT_EQ(term.frames[17].beeps(), refused.beeps());
  EXPECT_EQ(storedConstants(o.k).htel, 226);
  EXPECT_EQ(o.k.GLO.HTEL.clip(), "226");
}

// ---- the menu items ----

TEST_F(Tagging, MenuItemsOpenTheLetterScreens) {
  struct Case { std::vector<int> keys; const char* text; } cases[] = {
      {{Down, Down, Enter, Enter, Esc, Esc, Esc}, "members are on top"},
      {{Down, Down, Enter, Down, Down, Enter, Esc, Esc, Esc}, "Letter Select"},
      {{Down, Down, Down, Enter, Enter, Esc, Esc, Esc}, "fill master constants"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Recorder term;
    for (int key : c.keys) term.key(key);
    EXPECT_EQ(run(term), 0);
    EXPECT_EQ(term.pending(), 0u);
    bool shown = false;
    for (const Screen& s : term.frames) shown = shown || has(s, c.text);
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace kivo::test
