// Entry fields: pictures and attributes, numbers, colours, and UPDATE,
// ERASE and DISPLAY over them.
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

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

// A case reads by its name in test listings and failures.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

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
        // A character that does not fit beeps and is not typed over the last.
        EntryCase{"PictureWidthLimitsTyping", "@s3", opt::Overwrite, "", typed("abcd"), "abc", 1},
        EntryCase{"TypingIntoAFullFieldBeeps", "@s3", 0, "abc", typed("xy"), "abc", 2},
        EntryCase{"AfterAMoveTheLastIsTypedOver", "@s3", opt::Overwrite, "", typed("abcd", {Left, Right, 'e', Enter}), "abe", 1}),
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

}  // namespace
}  // namespace kivo::test
