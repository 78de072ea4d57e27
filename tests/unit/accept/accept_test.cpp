// The field engine's contract: hidden fields, movement, completion mode,
// alerts, relative SELECT, KEYBOARD(), and the pause field.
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

// ---- the pause field ---------------------------------------------------

TEST_F(Rt, PauseCompletesOnAnyKey) {
  for (int k : std::initializer_list<int>{Esc, 'x', Enter}) {
    Window w(rt, 6, 21, 5, 38);
    w.pause();
    term.key(k);
    EXPECT_EQ(w.ACCEPT(), 1);
    EXPECT_EQ(rt.KEYCODE(), k);
  }
}

}  // namespace
}  // namespace kivo::test
