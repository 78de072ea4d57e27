// The member row of the member lists: each list's columns for a senator and
// a representative, the tag values and the seat columns.
#include <gtest/gtest.h>

#include <string>

#include "main/members/memberrow.h"
#include "runtime/term/ttyrender.h"

namespace kivo::test {
namespace {

using members::RowColumns;

// BODY and code go together: the last two letters of the code give the seat of a senator ("CASR",
// SR) or the district of a representative ("TX07", 07).
data::MNA_RECORD member(const char* last, const char* first, const char* code, const char* body, const char* tag,
                        const char* party, const char* state) {
  data::MNA_RECORD m{};
  m.LNAME = last;
  m.FNAME = first;
  m.MCODE = code;
  m.BODY = body;
  m.TAG = tag;
  m.PARTY = party;
  m.STATE = state;
  return m;
}

// The row as a list shows it: each part at its window column on a blank line.
std::string shown(const ui::RowText& r) {
  std::string line(80, ' ');
  // Columns count from 1 and string positions from 0, so the tag at column 3 goes in at index 2.
  // As many characters are taken out as are put in, so the parts after it keep their places.
  for (const auto& p : r.parts) line.replace(size_t(p.col - 1), p.text.size(), p.text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Trailing blanks are cut, so an expected row ends at its last visible character, and a part of
  // blanks at the end looks the same as no part.
  return line;
}

std::string rowOf(const data::MNA_RECORD& m, const RowColumns& cols, std::string_view stateName = {}) {
  ui::RowText r;
  members::memberRow(r, m, cols, stateName);
  return shown(r);
}

// The columns of the four member lists and the tagging list.
const RowColumns kByName{.tag = 3, .lname = 7, .fname = 22, .body = 38, .party = 42, .state = 48, .seat = 54, .dist = 61};
const RowColumns kByState{.tag = 3, .stateCode = 7, .lname = 10, .fname = 24, .body = 40, .party = 43, .seat = 50, .dist = 58};
// A column left out of the initialiser is one the list does not show: the Senate list has no
// district and the House list no seat, so their rows end at the one they have.
const RowColumns kSenate{.tag = 3, .lname = 7, .fname = 22, .body = 39, .party = 44, .state = 49, .seat = 55};
const RowColumns kHouse{.tag = 3, .lname = 7, .fname = 22, .body = 38, .party = 43, .state = 48, .dist = 54};
const RowColumns kTagging{.tag = 3, .lname = 7, .body = 22, .party = 27, .stateName = 32};

const data::MNA_RECORD kSenator = member("Smith", "John", "CASR", "S", "T", "D", "CA");
const data::MNA_RECORD kRepresentative = member("Ortiz-Lopez", "Maria", "TX07", "H", "N", "R", "TX");

// The tag mark is three characters wide from column 3, which puts the sun at column 4 and the name
// at 7. In the list by name a senator's district is " -" from column 61, so the dash stands at 62.
TEST(MemberRow, EachListsColumnsForASenatorAndARepresentative) {
  struct Case { const char* list; const data::MNA_RECORD* m; const RowColumns* cols; std::string want; } cases[] = {
      {"by name, senator", &kSenator, &kByName,
       "   \x0F" "  Smith          John            S   D     CA    SR      -"},
      {"by name, representative", &kRepresentative, &kByName,
       "      Ortiz-Lopez    Maria           H   R     TX     -     07"},
      {"by state, senator", &kSenator, &kByState,
       "   \x0F" "  CA Smith         John            S  D      SR       -"},
      {"by state, representative", &kRepresentative, &kByState,
       "      TX Ortiz-Lopez   Maria           H  R       -      07"},
      {"senate", &kSenator, &kSenate, "   \x0F" "  Smith          John             S    D    CA    SR"},
      {"house", &kRepresentative, &kHouse, "      Ortiz-Lopez    Maria           H    R    TX    07"},
  };
  for (const auto& c : cases) EXPECT_EQ(rowOf(*c.m, *c.cols), c.want) << c.list;
}

TEST(MemberRow, TaggingListShowsTheStateName) {
  // The name comes padded with blanks, as a record holds it; shown() cuts them from the end of the
  // row.
  EXPECT_EQ(rowOf(kSenator, kTagging, "California    "), "   \x0F" "  Smith          S    D    California");
  EXPECT_EQ(rowOf(kRepresentative, kTagging, ""), "      Ortiz-Lopez    H    R");  // no STATESCG record
}

TEST(MemberRow, OnlyTIsTagged) {
  for (const char* tag : {"N", " ", "t", "X"}) {
    // A copy of the senator, so that the tag is all that differs from the tagged record checked
    // below. The small "t" shows that case counts here.
    data::MNA_RECORD m = kSenator;
    m.TAG = tag;
    EXPECT_EQ(members::tagMark(m), "") << tag;
  }
  EXPECT_EQ(members::tagMark(kSenator), " \x0F ");
  // Where the sun cannot be drawn, the terminal shows "*" for it.
  EXPECT_EQ(TtyRenderer::asciiFor(uint8_t(members::tagMark(kSenator)[1])), '*');
}

// The second argument is the chamber whose column is filled. A member of that chamber gets the
// last two characters of the code ("NYJR" gives JR), any other gets " -". A district left blank in
// the code ("AK  ") stays blank, and a blank BODY gives the dash in both columns, whatever the
// code says.
TEST(MemberRow, SeatColumnsFollowTheChamber) {
  struct Case { const char* body; const char* code; const char* seat; const char* dist; } cases[] = {
      {"S", "NYJR", "JR", " -"}, {"H", "NY12", " -", "12"}, {"H", "AK  ", " -", "  "}, {" ", "DC00", " -", " -"},
  };
  for (const auto& c : cases) {
    data::MNA_RECORD m = member("A", "B", c.code, c.body, "N", "D", "NY");
    EXPECT_EQ(members::seatOf(m, 'S'), c.seat) << c.body << c.code;
    EXPECT_EQ(members::seatOf(m, 'H'), c.dist) << c.body << c.code;
  }
}

}  // namespace
}  // namespace kivo::test
