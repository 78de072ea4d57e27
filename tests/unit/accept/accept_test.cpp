// The field engine: hidden fields, movement, completion mode, alerts,
// entries with pictures and attributes, menus, point bars, pauses, text areas.
#include <functional>

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

// ---- the contract rules, one test each --------------------------------

// A hidden field selected again after a callee returns completes at once
// with the key that closed the callee still in KEYCODE().
TEST_F(Rt, HiddenFieldReselectedCompletesWithTheCalleesEsc) {
  Window caller(rt, 1, 1, 25, 80);
  caller.hidden();
  caller.hidden();
  Str<4> code("1A.");
  caller.entry(5, 5, code, "@s4");
  term.key(Enter);  // the caller's field 3 completes
  caller.SELECT(3);
  EXPECT_EQ(caller.ACCEPT(), 3);
  {
    Window callee(rt, 5, 5, 5, 20);
    callee.hidden();
    Str<4> v;
    callee.entry(2, 2, v, "@s4");
    EXPECT_EQ(callee.ACCEPT(), 1);  // entered with Enter: passes its hidden field
    term.key(Esc);
    EXPECT_EQ(callee.ACCEPT(), 1);  // Esc on its entry goes back to hidden field 1
    EXPECT_EQ(rt.KEYCODE(), Esc);
  }
  caller.SELECT(1);
  EXPECT_EQ(caller.ACCEPT(), 1);  // no key read: the script is empty
  EXPECT_EQ(rt.KEYCODE(), Esc);
  EXPECT_EQ(term.pending(), 0u);
}

// A menu entered from the caller's Enter passes fields 1 and 2 and waits on
// the menu; Esc there walks back through 2 and 1.
TEST_F(Rt, MenuEnteredWithEnterWaitsOnItsMenuAndEscWalksBack) {
  rt.setKeycode(Enter);
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.hidden();
  w.menu().item(5, 10, "One").item(6, 10, "Two");
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), Enter);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(rt.KEYCODE(), Enter);
  w.SELECT(kHere + 1);
  term.key(Esc);
  EXPECT_EQ(w.ACCEPT(), 2);  // back from the menu: field 2 completes with Esc
  EXPECT_EQ(rt.KEYCODE(), Esc);
  w.SELECT(kHere - 1);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), Esc);
  EXPECT_EQ(term.pending(), 0u);
}

// A form of only hidden fields runs to its commit field without a key.
TEST_F(Rt, FormOfHiddenFieldsRunsThroughWithoutAKey) {
  Window w(rt, 10, 10, 1, 1);
  w.hidden();
  w.hidden();
  w.hidden();
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(w.ACCEPT(), 3);
}

// SELECT() completes the remaining fields one at a time with KEYCODE() 0;
// a handler that selects a field ends it there.
TEST_F(Rt, CompletionModeCompletesEachFieldUntilAHandlerSelects) {
  Window w(rt, 1, 1, 25, 80);
  Str<5> a, b, c;
  w.hidden();
  w.entry(2, 2, a, "@s5");
  w.entry(3, 2, b, "@s5");
  w.entry(4, 2, c, "@s5");
  w.hidden();  // commit
  rt.ALERT(CtrlEnter);
  term.key(Enter).type("xy").key(CtrlEnter);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(w.ACCEPT(), 2);  // empty Enter on field 2
  EXPECT_EQ(w.ACCEPT(), 3);  // "xy" then Ctrl-Enter: alerted, field 3 not completed
  EXPECT_EQ(rt.KEYCODE(), CtrlEnter);
  EXPECT_EQ(b.clip(), "");
  w.UPDATE();
  EXPECT_EQ(b.clip(), "xy");
  w.SELECT(kHere);
  w.SELECT();
  EXPECT_TRUE(w.completing());
  EXPECT_EQ(w.ACCEPT(), 3);
  EXPECT_EQ(rt.KEYCODE(), 0);
  EXPECT_EQ(w.ACCEPT(), 4);
  EXPECT_EQ(rt.KEYCODE(), 0);
  w.SELECT(2);  // a handler refuses field 4's value: completion stops
  EXPECT_FALSE(w.completing());
  term.key(Tab);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(rt.KEYCODE(), Tab);
}

TEST_F(Rt, CompletionModeRunsToTheCommitField) {
  Window w(rt, 1, 1, 25, 80);
  Str<5> a, b;
  w.hidden();
  w.entry(2, 2, a, "@s5");
  w.entry(3, 2, b, "@s5");
  w.hidden();
  w.pause();
  w.SELECT(2);
  w.SELECT();
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(w.ACCEPT(), 3);
  EXPECT_EQ(w.ACCEPT(), 4);
  EXPECT_EQ(w.ACCEPT(), 5);  // completion goes on to the end unless a handler stops it
  EXPECT_FALSE(w.completing());
}

TEST_F(Rt, CompletionKeepsAValueAHandlerSetAfterDisplay) {
  Window w(rt, 1, 1, 25, 80);
  Str<5> a("one"), b("two");
  w.hidden();
  w.entry(2, 2, a, "@s5");
  w.entry(3, 2, b, "@s5");
  w.DISPLAY();
  b = "three";  // e.g. a looked-up value
  w.SELECT(2);
  w.SELECT();
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(w.ACCEPT(), 3);
  EXPECT_EQ(a.clip(), "one");
  EXPECT_EQ(b.clip(), "three");
  EXPECT_EQ(at(3, 2, 5), "three");
}

TEST_F(Rt, RequiredFieldStopsCompletionAndIsEditedAgain) {
  Window w(rt, 1, 1, 25, 80);
  Str<5> a;
  w.hidden();
  w.entry(2, 2, a, "@s5", opt::Required);
  w.hidden();
  w.SELECT(2);
  w.SELECT();
  term.type("q").key(Enter);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(rt.KEYCODE(), Enter);  // completed by the user after the beep
  EXPECT_EQ(a.clip(), "q");
  EXPECT_GE(rt.screen().beeps(), 1);
}

// An empty point bar completes at once.
TEST_F(Rt, EmptyPointBarCompletesAtOnce) {
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.hidden();
  w.pointBar(5, 2, 40, 10);
  w.SELECT(3);
  rt.setKeycode(Enter);
  EXPECT_EQ(w.ACCEPT(), 3);
  EXPECT_EQ(rt.KEYCODE(), Enter);
  EXPECT_EQ(term.pending(), 0u);
}

TEST_F(Rt, KeyboardPeeksWithoutTakingTheKey) {
  term.type("ab");
  EXPECT_EQ(rt.KEYBOARD(), 'a');
  EXPECT_EQ(rt.KEYBOARD(), 'a');
  EXPECT_EQ(rt.ASK(), 'a');
  EXPECT_EQ(rt.KEYCODE(), 'a');
  EXPECT_EQ(rt.KEYBOARD(), 'b');
  EXPECT_EQ(rt.ASK(), 'b');
  EXPECT_EQ(rt.KEYBOARD(), 0);
}

// Alerted keys end ACCEPT in any field without completing it; what was typed
// stays in the field when it is selected again.
TEST_F(Rt, AlertedKeyEndsAcceptWithoutCompleting) {
  Window w(rt, 1, 1, 25, 80);
  Str<6> a, b;
  w.hidden();
  w.entry(2, 2, a, "@s6");
  w.entry(3, 2, b, "@s6");
  rt.ALERT(key::Alt('C'));
  term.type("AB").key(key::Alt('C'));
  EXPECT_EQ(w.ACCEPT(), 1);  // hidden field 1 completes without a key
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(rt.KEYCODE(), key::Alt('C'));
  EXPECT_EQ(a.clip(), "");
  w.SELECT(kHere);
  term.type("C").key(Enter);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(a.clip(), "ABC");
  EXPECT_EQ(w.nextField(), 3);
}

TEST_F(Rt, AlertRangesAndClearing) {
  rt.ALERT(key::Alt('A'), key::Alt('Z'));
  EXPECT_TRUE(rt.alerted(key::Alt('M')));
  EXPECT_FALSE(rt.alerted(key::Alt('1')));
  rt.ALERT();
  EXPECT_FALSE(rt.alerted(key::Alt('M')));
  for (int i = 0; i < 20; ++i) rt.ALERT(1000 + i);
  EXPECT_TRUE(rt.alerted(1015));
  EXPECT_FALSE(rt.alerted(1016));  // at most 16 ranges are kept
}

// Moving back goes to the previous field without completing; back onto a
// hidden field completes it with the key that moved there.
TEST_F(Rt, MovingBackDoesNotComplete) {
  Window w(rt, 1, 1, 25, 80);
  Str<4> a, b;
  w.hidden();
  w.entry(2, 2, a, "@s4");
  w.entry(3, 2, b, "@s4");
  w.SELECT(3);
  term.type("zz").key(ShiftTab).type("q").key(Up);
  EXPECT_EQ(w.ACCEPT(), 1);  // field 3, back to 2, back to 1: completes with Up
  EXPECT_EQ(rt.KEYCODE(), Up);
  EXPECT_EQ(a.clip(), "");
  EXPECT_EQ(b.clip(), "");
}

TEST_F(Rt, EscOnAFirstEntryFieldCompletesItWithEsc) {
  Window w(rt, 1, 1, 25, 80);
  Str<4> a;
  w.entry(2, 2, a, "@s4");
  term.key(Esc);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), Esc);
}

TEST_F(Rt, ForwardKeysCompleteAndTheNextAcceptGoesOn) {
  for (int k : {Enter, Tab, Down}) {
    Window w(rt, 1, 1, 25, 80);
    Str<4> a, b;
    w.entry(2, 2, a, "@s4");
    w.entry(3, 2, b, "@s4");
    term.key(k);
    EXPECT_EQ(w.ACCEPT(), 1) << k;
    EXPECT_EQ(rt.KEYCODE(), k);
    EXPECT_EQ(w.nextField(), 2);
  }
}

TEST_F(Rt, RelativeSelect) {
  Window w(rt, 1, 1, 25, 80);
  for (int i = 0; i < 5; ++i) w.hidden();
  w.SELECT(3);
  EXPECT_EQ(w.ACCEPT(), 3);
  w.SELECT(kHere);
  EXPECT_EQ(w.ACCEPT(), 3);
  w.SELECT(kHere + 1);
  EXPECT_EQ(w.ACCEPT(), 4);
  w.SELECT(kHere - 2);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(kHere - 1, -16385);
}

// ---- entries: pictures and attributes ---------------------------------

struct EntryCase {
  const char* name;
  const char* picture;
  unsigned flags;
  const char* initial;
  std::vector<int> keys;
  const char* stored;   // value after completion
  int beeps;            // refused keys
};

class EntryCases : public Rt, public ::testing::WithParamInterface<EntryCase> {};

std::vector<int> typed(const char* s, std::vector<int> tail = {Enter}) {
  std::vector<int> v;
  for (const char* p = s; *p; ++p) v.push_back(uint8_t(*p));
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST_P(EntryCases, EditsAndStores) {
  const EntryCase& c = GetParam();
  Window w(rt, 1, 1, 25, 80);
  Str<8> v(c.initial);
  w.entry(3, 4, v, c.picture, c.flags);
  for (int k : c.keys) term.key(k);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(v.clip(), c.stored);
  EXPECT_EQ(rt.screen().beeps(), c.beeps);
  EXPECT_EQ(term.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Entry, EntryCases,
    ::testing::Values(
        EntryCase{"Upper", "@s5", opt::Upper, "", typed("abc"), "ABC", 0},
        EntryCase{"TypingInsertsAtTheCursor", "@s6", 0, "abcd", typed("X", {Right, 'Y', Enter}), "XaYbcd", 0},
        EntryCase{"InsertRefusedWhenFull", "@s4", 0, "abcd", typed("X"), "abcd", 1},
        EntryCase{"Overwrite", "@s6", opt::Overwrite, "abcd", typed("XY"), "XYcd", 0},
        EntryCase{"InsToggles", "@s6", 0, "abcd", typed("", {Ins, 'Z', Enter}), "Zbcd", 0},
        EntryCase{"LeftRemovesLeadingBlanks", "@s6", opt::Left, "", typed("  ab"), "ab", 0},
        EntryCase{"WithoutLeftBlanksStay", "@s6", 0, "", typed("  ab"), "  ab", 0},
        EntryCase{"FullCompletesOnLastPosition", "@s2", opt::Full | opt::Overwrite, "", typed("xy", {}), "xy", 0},
        EntryCase{"RequiredRefusesBlank", "@s4", opt::Required, "", typed("", {Enter, 'k', Enter}), "k", 1},
        EntryCase{"BackspaceAndDel", "@s6", 0, "abcd", typed("", {End, Backspace, Home, Del, Enter}), "bc", 0},
        EntryCase{"BackspaceAtStartBeeps", "@s6", 0, "ab", typed("", {Backspace, Enter}), "ab", 1},
        EntryCase{"EndGoesAfterTheText", "@s6", 0, "ab", typed("", {End, 'c', Enter}), "abc", 0},
        EntryCase{"PictureWidthLimitsTyping", "@s3", opt::Overwrite, "", typed("abcd"), "abd", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rt, NumberEntryReplacesOnFirstDigitAndShowsItsPicture) {
  Window w(rt, 1, 1, 25, 80);
  int16_t n = 5;
  w.entry(2, 10, n, "@n3");
  w.DISPLAY();
  EXPECT_EQ(at(2, 10, 3), "  5");
  term.type("42").key(Enter);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(at(2, 10, 3), " 42");
}

TEST_F(Rt, ZeroFilledNumberPicture) {
  Window w(rt, 1, 1, 25, 80);
  int16_t zip4 = 42;
  w.entry(2, 10, zip4, "@n04", opt::Full | opt::Overwrite);
  w.DISPLAY();
  EXPECT_EQ(at(2, 10, 4), "0042");
  term.type("0718");
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(zip4, 718);
  EXPECT_EQ(at(2, 10, 4), "0718");
}

TEST_F(Rt, ByteEntryRefusesValuesAbove255) {
  Window w(rt, 1, 1, 25, 80);
  uint8_t tel = 224;
  w.entry(2, 10, tel, "@n3");
  term.type("300").key(Enter);                      // refused: beep, still editing
  term.keys({Home, Del, Del, Del}).type("225").key(Enter);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(tel, 225);
  EXPECT_EQ(rt.screen().beeps(), 1);
}

// Ctrl-Enter on a refused value: UPDATE keeps the typed text, and the
// completion that follows stops on the field with a beep instead of
// completing it with the old value.
TEST_F(Rt, RefusedValueStopsTheCompletion) {
  Window w(rt, 1, 1, 25, 80);
  uint8_t tel = 224;
  w.entry(2, 10, tel, "@n3", opt::Overwrite);
  w.hidden();
  rt.ALERT(key::CtrlEnter);
  rt.ALERT(key::CtrlEsc);
  term.type("300").key(CtrlEnter).key(CtrlEsc);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), CtrlEnter);
  w.UPDATE();
  w.SELECT(kHere);
  w.SELECT();
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), CtrlEsc);  // the field waited for a key again
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(tel, 224);
  EXPECT_EQ(at(2, 10, 3), "300");
  EXPECT_EQ(rt.screen().beeps(), 1);
}

TEST_F(Rt, NumberEntryRefusesLetters) {
  Window w(rt, 1, 1, 25, 80);
  int32_t n = 0;
  w.entry(2, 10, n, "@n5");
  term.type("1x2").key(Enter);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(rt.screen().beeps(), 1);
}

TEST_F(Rt, EntryColoursFollowTheCursor) {
  Window w(rt, 1, 1, 25, 80);
  Str<3> a("abc"), b("def");
  w.entry(2, 10, a, "@s3").colors(0x1F, 0x70);
  w.entry(3, 10, b, "@s3").colors(0x1F, 0x70);
  w.DISPLAY();
  term.key(Enter).key(Enter);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(w.ACCEPT(), 2);
  // While field 2 waited for its key, field 1 was in its normal colours and
  // field 2 in its cursor colours.
  const Screen& s = term.frames[1];
  EXPECT_EQ(s.attrAt(2, 10), 0x1F);
  EXPECT_EQ(s.attrAt(3, 10), 0x70);
  EXPECT_EQ(s.cursorRow(), 3);
  EXPECT_EQ(s.cursorCol(), 10);
}

TEST_F(Rt, UpdateStoresOnlyTypedFields) {
  Window w(rt, 1, 1, 25, 80);
  Str<4> a("one"), b("two");
  w.entry(2, 2, a, "@s4");
  w.entry(3, 2, b, "@s4");
  w.DISPLAY();
  b = "new";  // the procedure changed b after DISPLAY; nothing typed into it
  rt.ALERT(F(2));
  term.key(End).type("x").key(F(2));
  EXPECT_EQ(w.ACCEPT(), 1);
  w.UPDATE();
  EXPECT_EQ(a.clip(), "onex");
  EXPECT_EQ(b.clip(), "new");
}

TEST_F(Rt, EraseBlanksFieldsAndVariables) {
  Window w(rt, 1, 1, 25, 80);
  Str<4> a("one");
  int16_t n = 7;
  w.entry(2, 2, a, "@s4");
  w.entry(3, 2, n, "@n2");
  w.DISPLAY();
  w.ERASE();
  EXPECT_TRUE(a.isBlank());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(at(2, 2, 4), "    ");
}

TEST_F(Rt, DisplayOnlyFieldsAreNotNumbered) {
  Window w(rt, 2, 3, 10, 40);
  Str<6> title("Title"), v;
  w.hidden();
  w.display(1, 5, title);
  w.entry(3, 5, v, "@s6");
  EXPECT_EQ(w.fieldCount(), 2);
  w.DISPLAY();
  EXPECT_EQ(at(2, 7, 6), "Title ");  // window (1,5) is screen (2,7)
}

// ---- menu fields -------------------------------------------------------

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
      {"I", {Enter}, "M"},      // chosen on the menu: the highlighted item
      {"F", {Left, Enter}, "M"},
      {" ", {Right, CtrlEnter}, "F"},  // Ctrl-Enter on the menu: the item highlighted there
      {"M", {Right, Esc}, "M"},  // moved, then left with Esc: nothing chosen, completion keeps "M"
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
      EXPECT_EQ(field, rt.KEYCODE() == Esc ? 1 : 2);
      if (rt.KEYCODE() == CtrlEnter || rt.KEYCODE() == Esc) {  // as the engines complete a screen
        w.UPDATE();
        w.SELECT(2);
        w.SELECT();
        EXPECT_EQ(w.ACCEPT(), 2);
      }
    }
    EXPECT_EQ(v.str(), c.stored) << c.held;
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

// ---- point bar ---------------------------------------------------------

struct BarCase {
  const char* name;
  std::vector<int> keys;
  int returnsWith;
  int rowIndex;
  bool locator;
};

class BarCases : public Rt, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarCases, MovesWithinThePageAndReturnsForItsKeys) {
  const BarCase& c = GetParam();
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.hidden();
  w.pointBar(5, 2, 30, 5).locator(c.locator);
  w.setRowsShown(4);
  w.SELECT(3);
  for (int k : c.keys) term.key(k);
  int f = w.ACCEPT();
  EXPECT_EQ(rt.KEYCODE(), c.returnsWith);
  EXPECT_EQ(w.ROW_INDEX(), c.rowIndex);
  EXPECT_EQ(f, c.returnsWith == Esc ? 2 : 3);
  EXPECT_EQ(term.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bar, BarCases,
    ::testing::Values(BarCase{"UpOnFirstRow", {Up}, Up, 1, false},
                      BarCase{"DownMovesThenDownOnLastRow", {Down, Down, Down, Down}, Down, 4, false},
                      BarCase{"DownThenUp", {Down, Down, Up, Enter}, Enter, 2, false},
                      BarCase{"PgDn", {Down, PgDn}, PgDn, 2, false},
                      BarCase{"PgUp", {PgUp}, PgUp, 1, false},
                      BarCase{"CtrlPgDn", {CtrlPgDn}, CtrlPgDn, 1, false},
                      BarCase{"CtrlPgUp", {CtrlPgUp}, CtrlPgUp, 1, false},
                      BarCase{"Ins", {Ins}, Ins, 1, false},
                      BarCase{"Del", {Down, Del}, Del, 2, false},
                      BarCase{"CtrlEnter", {CtrlEnter}, CtrlEnter, 1, false},
                      BarCase{"EscBackToField2", {Esc}, Esc, 1, false},
                      BarCase{"LettersIgnoredWithoutLocator", {'a', Backspace, Enter}, Enter, 1, false},
                      BarCase{"LetterWithLocator", {Down, 'a'}, 'a', 2, true},
                      BarCase{"BackspaceWithLocator", {Backspace}, Backspace, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rt, BarPaintsItsRowAndRestoresTheRowColours) {
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.hidden();
  w.pointBar(5, 2, 10, 3, 0x70);
  w.show(6, 2, "row two", 0x1B);
  w.setRowsShown(3);
  w.SELECT(3);
  term.keys({Down, Down, Enter});
  w.ACCEPT();
  EXPECT_EQ(w.ROW_INDEX(), 3);
  EXPECT_EQ(attr(7, 2), 0x70);
  EXPECT_EQ(attr(5, 2), 0x1E);
  EXPECT_EQ(attr(6, 2), 0x1B);  // row 2's own colours came back
  EXPECT_EQ(term.frames[1].attrAt(6, 2), 0x70);  // the bar was on row 2 for the second key
}

// ---- pause and text area -----------------------------------------------

TEST_F(Rt, PauseCompletesOnAnyKey) {
  for (int k : std::initializer_list<int>{Esc, 'x', Enter}) {
    Window w(rt, 6, 21, 5, 38);
    w.pause();
    term.key(k);
    EXPECT_EQ(w.ACCEPT(), 1);
    EXPECT_EQ(rt.KEYCODE(), k);
  }
}

TEST_F(Rt, TextAreaEditsFixedLineSlots) {
  char memo[550];
  std::memset(memo, ' ', sizeof memo);
  Window w(rt, 2, 9, 21, 64);
  w.hidden();
  w.textArea(10, 8, 10, 50, memo, sizeof memo, opt::Upper | opt::Overwrite);
  w.hidden();
  w.SELECT(2);
  term.type("ab").key(Enter).type("cd");
  for (int i = 0; i < 9; ++i) term.key(Enter);  // to the 11th line, beyond the 10 shown
  term.type("z").key(Enter);  // Enter on the last line completes the area
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(std::string(memo, 3), "AB ");
  EXPECT_EQ(std::string(memo + 50, 3), "CD ");
  EXPECT_EQ(std::string(memo + 500, 2), "Z ");
  // The area scrolled: its first row now shows the memo's second line.
  EXPECT_EQ(at(2 + 9, 9 + 7, 3), "CD ");
}

TEST_F(Rt, TextAreaEscGoesBackWithoutStoring) {
  char memo[100];
  std::memset(memo, ' ', sizeof memo);
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.textArea(3, 3, 2, 50, memo, sizeof memo);
  w.SELECT(2);
  term.type("hello").key(Esc);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(std::string(memo, 5), "     ");
}

}  // namespace
}  // namespace kivo::test
