// The four member lists: all members by name, by member code (state by
// state), senators only and representatives only.  Each is the table engine
// over MNAMES with its key, columns, locator and legends; EDITMCF is the form
// of all four.
#include <string>
#include <string_view>

#include "main/members/memberrow.h"
#include "main/members/members.h"
#include "runtime/accept/window.h"
#include "runtime/base/keys.h"
#include "shared/ui/legend.h"
#include "shared/ui/table.h"

namespace kivo {
namespace {

// What the four lists share: the window's frame lines, the member row in
// the list's columns, the last-name locator (BYSTATET's locator is the
// member code) and the member form.
void memberTable(Kivo1& k, ui::Table& t, const members::RowColumns& cols) {
  t.columns([&k, cols](ui::RowText& r) { members::memberRow(r, k.MNA, cols); });
  t.form([&k] { EDITMCF(k); });
}

void lastNameLocator(Kivo1& k, ui::Table& t, int row, int col) {
  t.locator(row, col, 13, [&k](const std::string& s) { k.MNA.LNAME = s; });
}

// The list of one chamber's members by last name (BYSENT, BYHOUSET): the
// same window, legends and locator, with the chamber's own title, headings
// and columns.  The locator follows the title's " : ".
struct ChamberList {
  const char* name;     // the window's name
  const char* body;     // the chamber: "S" or "H"
  const char* title;    // "Senate member"
  const char* heading;  // the column headings, at headingCol
  int headingCol;
  ui::KeyLegend esc;  // the Esc legend on the last help row
  int width;          // of the table
  members::RowColumns cols;
};

void chamberList(Kivo1& k, const ChamberList& c) {
  Window w(k.rt, 2, 8, 22, 66, 0x1E, Window::DoubleFrame, c.name);
  const int colon = 7 + int(std::string_view(c.title).size());
  w.show(2, 3, "Tag");
  w.show(2, 7, c.title);
  w.show(2, colon, " : ");
  w.show(2, c.headingCol, c.heading);
  w.separator(3, Frame::Double);
  w.separator(18, Frame::Double);
  ui::legend(w, 19, {{8, "Enter", " for detailed data on member", 0, 0x71}});
  ui::legend(w, 21, {c.esc});
  w.hideCursor();

  ui::Table t(w, k.ui(), k.MNAMES.file, k.MNAMES.NAMEK, 4, 2, 14, c.width);
  memberTable(k, t, c.cols);
  const std::string_view body = c.body;
  t.filter([&k, body] { return k.MNA.BODY == body; });
  lastNameLocator(k, t, 2, colon + 3);
  t.run();
}

}  // namespace

void BYNAMET(Kivo1& k) {
  Window w(k.rt, 2, 8, 22, 66, 0x1E, Window::DoubleFrame, "BYNAMET");
  w.show(2, 19, "Members alphabetically");
  w.show(3, 3, "Last name locator: ");
  w.show(5, 3, "Tag Last name ");
  w.show(5, 22, "First");
  w.show(5, 36, "Body Party State Sr./J");
  w.show(5, 58, "r.");
  w.show(5, 61, "Dist.");
  w.separator(6, Frame::Double);
  w.separator(18, Frame::Double);
  ui::legend(w, 19, {{3, "Enter", " for member"}, {29, "Esc", " Exits"}});
  w.show(19, 20, "data");
  ui::legend(w, 21, {{3, "Alt-H", " House only"}, {22, "Alt-S", "Senate only", 28}, {42, "Alt-T", " by state"}});
  w.hideCursor();

  ui::Table t(w, k.ui(), k.MNAMES.file, k.MNAMES.NAMEK, 7, 2, 11, 62);
  memberTable(k, t, {.tag = 3, .lname = 7, .fname = 22, .body = 38, .party = 42, .state = 48, .seat = 54, .dist = 61});
  lastNameLocator(k, t, 3, 22);
  t.hotKey(key::Alt('H'), [&k](int) { BYHOUSET(k); return false; });
  t.hotKey(key::Alt('S'), [&k](int) { BYSENT(k); return false; });
  t.hotKey(key::Alt('T'), [&k](int) { BYSTATET(k); return false; });
  t.run();
}

void BYSTATET(Kivo1& k) {
  Window w(k.rt, 2, 7, 22, 67, 0x1E, Window::DoubleFrame, "BYSTATET");
  w.show(2, 3, "Tag Member");
  w.show(2, 14, "State:");
  w.show(2, 37, "Body Party Sr./Jr  District");
  w.paint(2, 21, 1, 3, 0x0F);
  w.separator(3, Frame::Double);
  w.separator(20, Frame::Double);
  ui::legend(w, 21, {{19, "Enter", " for the member's detail data", 0, 0x71}});
  w.hideCursor();

  ui::Table t(w, k.ui(), k.MNAMES.file, k.MNAMES.MCODEK, 4, 2, 16, 59);
  memberTable(k, t, {.tag = 3, .stateCode = 7, .lname = 10, .fname = 24, .body = 40, .party = 43, .seat = 50, .dist = 58});
  t.locator(2, 21, 4, [&k](const std::string& s) { k.MNA.MCODE = s; });
  t.run();
}

void BYSENT(Kivo1& k) {
  chamberList(k, {.name = "BYSENT", .body = "S", .title = "Senate member", .heading = "Body Party State Sr./Jr.",
                  .headingCol = 37, .esc = {27, "Esc", " to return"}, .width = 56,
                  .cols = {.tag = 3, .lname = 7, .fname = 22, .body = 39, .party = 44, .state = 49, .seat = 55}});
}

void BYHOUSET(Kivo1& k) {
  chamberList(k, {.name = "BYHOUSET", .body = "H", .title = "House member", .heading = "Body Party State Dist",
                  .headingCol = 36, .esc = {26, "Esc", " to return "}, .width = 55,
                  .cols = {.tag = 3, .lname = 7, .fname = 22, .body = 38, .party = 43, .state = 48, .dist = 54}});
}

}  // namespace kivo
