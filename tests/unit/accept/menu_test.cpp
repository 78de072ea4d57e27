// Menu fields: moving among the items, choosing by Enter or first letter,
// the variable they store, and what completion and Esc leave in it.


#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Rt, MenuMovesAmongItemsAndEnterChooses) {
  Window w(rt, 1, 1, 25, 80);
  w.menu().item(15, 38, "Members").item(17, 37, "Committees").item(19, 38, "Letters").selected(0x70);
  w.DISPLAY();
  EXPECT_EQ(attr(15, 38), 0x70);
  term.keys({Down, Down, Up, Enter});
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(w.CHOICE(), 2);
  EXPECT_EQ(attr(17, 37), 0x70);
  EXPECT_EQ(attr(15, 38), 0x1E);
  term.keys({Up, Up, Enter});  // wraps from the first to the last
  w.SELECT(1);
  w.ACCEPT();
  EXPECT_EQ(w.CHOICE(), 3);
  term.keys({Home, Enter});
  w.SELECT(1);
  w.ACCEPT();
  EXPECT_EQ(w.CHOICE(), 1);
}

TEST_F(Rt, MenuOverAVariableStoresTheFirstCharacterByFirstLetter) {
  Window w(rt, 9, 26, 5, 31);
  Str<1> body("H");
  w.hidden();
  w.menu(3, 4, body, opt::FirstLetter | opt::Required)
      .item(3, 7, "Senate").item(3, 14, "House").item(3, 20, "Joint").item(3, 26, "All")
      .colors(0x1F, 0xF0).selected(0x9F);
  w.hidden();
  w.DISPLAY();
  EXPECT_EQ(w.CHOICE(2), 2);  // the item of the variable's value is highlighted
  rt.setKeycode(Enter);
  EXPECT_EQ(w.ACCEPT(), 1);
  term.key('j');
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(body.str(), "J");
  EXPECT_EQ(w.CHOICE(), 3);
  EXPECT_EQ(at(11, 29, 1), "J");  // the value cell at window (3,4)
  EXPECT_EQ(attr(11, 45), 0x9F);  // "Joint" highlighted
  term.key('x').key(Right).key(Enter);  // no item starts with x: beep
  w.SELECT(2);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(body.str(), "A");
  EXPECT_EQ(rt.screen().beeps(), 1);
}

// A menu that completion passes over keeps its variable's value: the item
// it holds, and also a value none of the items has (a blank, a party the
// menu does not offer).  Only a choice made on the menu changes it.
TEST_F(Rt, CompletionKeepsAMenusValue) {
  struct Case { const char* held; std::vector<int> keys; const char* stored; } cases[] = {
      {"F", {}, "F"},           // the second item, never the first
      {" ", {}, " "},           // blank stays blank
      {"I", {}, "I"},           // a letter no item has
      {"F", {Left, Enter}, "M"},  // chosen on the menu: the highlighted item
      {"M", {Right, Esc}, "M"},  // moved, then left with Esc: nothing chosen, completion keeps "M"
      // A value that is none of the items: nothing is highlighted, and
      // passing the menu without choosing keeps it.
      {"I", {Enter}, "I"},
      {" ", {Enter}, " "},
      {"I", {Tab}, "I"},
      {" ", {Down}, " "},
      {"I", {Up}, "I"},         // back to field 1, nothing stored
      {"I", {CtrlEnter}, "I"},
      {" ", {CtrlEnter}, " "},
      // One arrow or letter away from a choice.
      {" ", {Right, Enter}, "M"},
      {"I", {Left, Enter}, "F"},
      {"I", {Right, Right, Enter}, "F"},
      {" ", {Right, CtrlEnter}, "M"},  // Ctrl-Enter on the menu: the item highlighted there
      {"I", {'f'}, "F"},
      {" ", {'m'}, "M"},
  };
  for (const auto& c : cases) {
    Window w(rt, 1, 1, 25, 80);
    Str<1> v(c.held);
    w.hidden();
    w.menu(4, 10, v, opt::Required | opt::FirstLetter).item(4, 12, "M").item(4, 17, "F");
    w.hidden();
    w.DISPLAY();
    if (c.keys.empty()) {
      w.SELECT(2);
      w.SELECT();
      EXPECT_EQ(w.ACCEPT(), 2);
    } else {
      for (int key : c.keys) term.key(key);
      rt.ALERT();
      rt.ALERT(CtrlEnter);
      w.SELECT(2);
      const int field = w.ACCEPT();
      const bool back = rt.KEYCODE() == Esc || rt.KEYCODE() == Up;
      EXPECT_EQ(field, back ? 1 : 2) << c.held;
      if (rt.KEYCODE() == CtrlEnter || back) {  // as the engines complete a screen
        w.UPDATE();
        w.SELECT(2);
        w.SELECT();
        EXPECT_EQ(w.ACCEPT(), 2);
      }
    }
    EXPECT_EQ(v.str(), c.stored) << c.held << " keys " << c.keys.size();
  }
}

// A value none of the items has is shown with no item highlighted; an
// item's value highlights that item.
TEST_F(Rt, MenuHighlightsNothingForAValueNoItemHas) {
  for (const char* held : {" ", "I", "F"}) {
    Window w(rt, 1, 1, 25, 80);
    Str<1> v(held);
    w.hidden();
    w.menu(4, 10, v, opt::FirstLetter).item(4, 12, "M").item(4, 17, "F").selected(0x70);
    w.DISPLAY();
    const bool f = std::string(held) == "F";
    EXPECT_EQ(attr(4, 12), 0x1E) << held;
    EXPECT_EQ(attr(4, 17), f ? 0x70 : 0x1E) << held;
    EXPECT_EQ(w.CHOICE(2), f ? 2 : 0) << held;
  }
}

TEST_F(Rt, MenuEscGoesBackWithoutStoring) {
  Window w(rt, 1, 1, 25, 80);
  Str<1> v("N");
  w.hidden();
  w.menu(4, 22, v, opt::FirstLetter).item(4, 25, "No").item(4, 28, "Tag");
  w.SELECT(2);
  term.key(Right).key(Esc);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(v.str(), "N");
}

}  // namespace
}  // namespace kivo::test
