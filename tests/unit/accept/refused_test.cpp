// The field engine's side of a refused value: UPDATE keeps it typed and names
// the field, the keys that move back beep instead of leaving it, and the
// reason is told to the screen until the next key.
#include <gtest/gtest.h>

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Rt, UpdateNamesTheFirstRefusedFieldAndKeepsItsText) {
  Window w(rt, 1, 1, 25, 80);
  Str<4> a("one");
  uint8_t b = 7;
  int16_t c = 8;
  w.entry(2, 2, a, "@s4");
  w.entry(3, 2, b, "@n3");
  w.entry(4, 2, c, "@n6");
  w.DISPLAY();
  rt.ALERT(F(2));
  term.type("x").key(Enter).type("300").key(Tab).key(F(2));  // "300" refused: beep, still there
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(w.ACCEPT(), 2);  // F2 ends ACCEPT in field 2
  EXPECT_EQ(w.UPDATE(), 2);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(at(3, 2, 3), "300");  // the text stays on screen
  EXPECT_EQ(w.UPDATE(3), 0);       // nothing typed into field 3
  // The next ACCEPT resumes in field 2 with the text; fixed, it is stored.
  term.keys({Home, Del, Del, Del}).type("25").key(Enter);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(b, 25);
  EXPECT_EQ(w.UPDATE(), 0);
  EXPECT_EQ(rt.screen().beeps(), 1);
}

TEST_F(Rt, BackKeysBeepOnARefusedValueAndLeaveATakenOne) {
  for (int back : {Esc, Up, ShiftTab}) {
    Window w(rt, 1, 1, 25, 80);
    Str<4> a;
    int16_t n = 5;
    w.hidden();
    w.entry(2, 2, a, "@s4");
    w.entry(3, 2, n, "@n6");
    w.SELECT(3);
    const int beeps = rt.screen().beeps();
    // "1-" refused: the back key beeps; "12" is taken: the key goes back
    // (without storing) and Esc, Up or Shift-Tab on field 2 reaches field 1.
    term.type("1-").key(back).key(Backspace).key(Backspace).type("12").key(back).key(back);
    EXPECT_EQ(w.ACCEPT(), 1) << back;
    EXPECT_EQ(rt.screen().beeps() - beeps, 1) << back;
    EXPECT_EQ(n, 5) << back;  // moving back stores nothing
    EXPECT_EQ(term.pending(), 0u) << back;
  }
}

// The reason a number field gives: its type's range, narrowed to what its
// picture's places can hold, said shortly when it would not fit 30 columns.
TEST(NumberRefusal, RangeOfTheTypeAndThePicture) {
  struct Case { int64_t lo, hi; const char* pic; const char* why; } cases[] = {
      {0, 255, "@n3", "Enter a number from 0 to 255"},
      {0, 255, "@n2", "Enter a number from 0 to 99"},
      {0, 255, "", "Enter a number from 0 to 255"},
      {-32768, 32767, "@n3", "Enter a number from -99 to 999"},
      {-32768, 32767, "@n1", "Enter a number from 0 to 9"},
      {-32768, 32767, "@n6", "A number, -32768 to 32767"},
      {-2147483648LL, 2147483647, "@n11", "A number, -2147483648 to 2147483647"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numberRefusal(c.lo, c.hi, Picture::parse(c.pic)), c.why) << c.pic << " " << c.hi;
}

TEST_F(Rt, RefusalIsToldUntilTheNextKeyAndRecordedByUpdate) {
  Window w(rt, 1, 1, 25, 80);
  uint8_t tel = 7;
  int16_t n = 8;
  std::vector<std::string> told;
  w.onRefusal([&](const std::string& why) { told.push_back(why); });
  w.entry(2, 2, tel, "@n3").refusal("Exchange: a number 0 to 255");
  w.entry(3, 2, n, "@n3");
  rt.ALERT(F(2));
  term.type("300").key(Enter).key(Home).key(F(2));  // refused, then the next key
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(told, (std::vector<std::string>{"Exchange: a number 0 to 255", ""}));
  EXPECT_EQ(w.REFUSAL(), "Exchange: a number 0 to 255");
  EXPECT_EQ(rt.screen().beeps(), 1);
  // UPDATE records the reason of the field it names, silently.
  term.keys({Home, Del, Del, Del}).type("25").key(Enter).type("1-").key(F(2));
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(w.UPDATE(), 2);
  EXPECT_EQ(w.REFUSAL(), "Enter a number from -99 to 999");
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(rt.screen().beeps(), 1);
  EXPECT_EQ(tel, 25);
  EXPECT_EQ(n, 8);
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// A typed character the files cannot hold (the decoder's key::NoChar) is
// refused with a beep and a message naming it, in every kind of field that
// types; the keys around it are typed as usual.
TEST_F(Rt, ACharacterTheFilesCannotHoldIsRefusedAndNamed) {
  for (char32_t u : {char32_t(0x2603), char32_t(0xFFFD)}) {
    Window w(rt, 1, 1, 25, 80);
    Str<6> v;
    std::vector<std::string> told;
    w.onRefusal([&](const std::string& why) { told.push_back(why); });
    w.entry(2, 2, v, "@s6");
    const int beeps = rt.screen().beeps();
    term.type("a").key(key::NoChar(u)).type("b").key(Enter);
    EXPECT_EQ(w.ACCEPT(), 1);
    EXPECT_EQ(v.clip(), "ab");
    EXPECT_EQ(rt.screen().beeps(), beeps + 1);
    ASSERT_EQ(told.size(), 2u);  // said, then gone at the next key
    EXPECT_EQ(told[0], u == 0xFFFD ? "Typed bytes are no character" : "Cannot store character U+2603");
    EXPECT_EQ(told[1], "");
  }
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// Typing into a full field beeps and says so, once for each character that
// does not fit, with the way out in insert mode; the text stays whole.
TEST_F(Rt, TypingIntoAFullFieldSaysItIsFull) {
  struct Case { unsigned flags; const char* told; } cases[] = {
      {0, "Field is full (Ins overwrites)"},
      {opt::Overwrite, "The field is full"},
  };
  for (const auto& c : cases) {
    Window w(rt, 1, 1, 25, 80);
    Str<9> v("Friends o");
    std::vector<std::string> told;
    w.onRefusal([&](const std::string& why) { told.push_back(why); });
    w.entry(2, 2, v, "@s9", c.flags);
    const int beeps = rt.screen().beeps();
    if (c.flags & opt::Overwrite) term.key(End);
    term.type("fx").key(Enter);
    EXPECT_EQ(w.ACCEPT(), 1);
    const int typedOver = (c.flags & opt::Overwrite) ? 1 : 0;  // End sits on the last "o": "f" types over it
    EXPECT_EQ(v.str(), typedOver ? "Friends f" : "Friends o");
    EXPECT_EQ(rt.screen().beeps(), beeps + 2 - typedOver);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], c.told);
  }
}

}  // namespace
}  // namespace kivo::test
