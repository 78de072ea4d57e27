// A value a field refuses is never dropped: whatever key leaves the field,
// the form beeps, says why, and stays there with the typed text, storing nothing;
// a value it takes is stored, whichever way the form gets to its commit.
// And a store that fails in a form with nothing to wait for is not retried
// forever.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/services/strings.h"
#include "shared/ui/form.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

enum class Type { Byte, Short, Long, Text };

struct Typed {
  Type type;
  const char* text;  // what the user types (a number's first digit replaces the old value)
  bool takes;        // whether the field's variable can take it
  const char* name;
  const char* why = "";  // what the form says when it refuses
};

// Leaving keys: forward, back, the accept key and a hot key of the form.
struct LeavingKey {
  int code;
  operator int() const { return code; }
};
const LeavingKey kLeavingKeys[] = {{Enter}, {Tab}, {Down}, {Up}, {Esc}, {ShiftTab}, {CtrlEnter}, {Alt('X')}};

const char kByte[] = "Enter a number from 0 to 255";
const char kShort[] = "A number, -32768 to 32767";       // @n6: the type's whole range

const Typed kTyped[] = {
    {Type::Byte, "300", false, "ByteOver255", kByte},
    {Type::Byte, "255", true, "Byte255"},
    {Type::Byte, "-1", false, "ByteNegative", kByte},
    {Type::Byte, "1-", false, "ByteDashAfter", kByte},
    {Type::Short, "1-", false, "ShortDashAfter", kShort},
    {Type::Short, "-", false, "ShortDashOnly", kShort},
    {Type::Short, "40000", false, "ShortOver32767", kShort},
    {Type::Short, "-32768", true, "ShortLowest"},
    {Type::Long, "2147483648", false, "LongOverRange", "A number, -2147483648 to 2147483647"},
    {Type::Long, "12 34", false, "LongInnerBlank", "A number, -2147483648 to 2147483647"},
    {Type::Long, "1234567", true, "LongSeven"},
    {Type::Text, "abc", true, "Text"},
};

std::string keyName(int k) {
  switch (k) {
    case Enter: return "Enter";
    case Tab: return "Tab";
    case Down: return "Down";
    case Up: return "Up";
    case Esc: return "Esc";
    case ShiftTab: return "ShiftTab";
    case CtrlEnter: return "CtrlEnter";
    default: return "AltX";
  }
}

// How a case reads in test names and failures: "(Byte300, Enter)".
void PrintTo(const Typed& t, std::ostream* os) { *os << t.name; }
void PrintTo(const LeavingKey& k, std::ostream* os) { *os << keyName(k); }

struct Refused : ::testing::TestWithParam<std::tuple<Typed, LeavingKey>> {
  Recorder term;
  Runtime rt{term};
  int16_t ACTION = ui::kChange;
  Str<30> MESSAGE;
  ui::Globals g() { return {ACTION, MESSAGE}; }

  Str<4> first{"one"};
  uint8_t byte = 7;
  int16_t shrt = 7;
  int32_t lng = 7;
  Str<12> text{"old"};
  int stores = 0;
  std::vector<std::string> seenByHotKey;

  // The variable under test, as text.
  std::string value(Type t) const {
    switch (t) {
      case Type::Byte: return std::to_string(byte);
      case Type::Short: return std::to_string(shrt);
      case Type::Long: return std::to_string(lng);
      case Type::Text: return text.clip();
    }
    return {};
  }

  // Field 2 a text before the field under test (3); 4 the commit.  The
  // form's window is at row 5, column 15: field 3 is on screen row 8 from
  // column 24.
  void FORM(Type t) {
    Window w(rt, 5, 15, 10, 50, 0x1E, Window::DoubleFrame, "FORM");
    ui::Form f(w, g(), nullptr);
    w.entry(3, 10, first, "@s4");
    switch (t) {
      case Type::Byte: w.entry(4, 10, byte, "@n3"); break;
      case Type::Short: w.entry(4, 10, shrt, "@n6"); break;
      case Type::Long: w.entry(4, 10, lng, "@n11"); break;
      case Type::Text: w.entry(4, 10, text, "@s12"); break;
    }
    f.commit();
    f.storeWith([&] {
      ++stores;
      return true;
    });
    f.hotKey(Alt('X'), [&](int) { seenByHotKey.push_back(value(t)); });
    f.run();
  }
};

TEST_P(Refused, StoredValueOrBeep) {
  const auto& [typed, leave] = GetParam();
  const std::string before = value(typed.type);
  term.key(Enter);  // through the first field
  if (typed.type == Type::Text) term.keys({Del, Del, Del});
  term.type(typed.text).key(leave);
  const bool back = leave == Up || leave == Esc || leave == ShiftTab;
  if (!typed.takes) {
    term.key(CtrlEsc);  // the field still holds the typed text: leave the form
  } else if (back) {
    term.key(CtrlEnter);  // from the first field: the typed value is stored
  } else if (leave == Alt('X')) {
    term.key(Enter);  // back in the field after the hot key: store
  }
  FORM(typed.type);

  EXPECT_EQ(term.pending(), 0u);
  if (typed.takes) {
    EXPECT_EQ(rt.screen().beeps(), 0);
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(ACTION, ui::kDone);
    EXPECT_EQ(value(typed.type), typed.text);
    if (leave == Alt('X')) {
      EXPECT_EQ(seenByHotKey, std::vector<std::string>{typed.text});
    }
  } else {
    EXPECT_EQ(rt.screen().beeps(), 1);
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(ACTION, ui::kChange);
    EXPECT_EQ(value(typed.type), before);  // nothing stored, nothing replaced
    EXPECT_TRUE(seenByHotKey.empty());     // the hot key was held back
    // At the last wait the cursor is still in the field, the typed text in it.
    const Screen& s = term.frames.back();
    EXPECT_EQ(s.text(8, 24, int(std::string(typed.text).size())), typed.text);
    EXPECT_EQ(s.cursorRow(), 8);
    // The form has no message line: the reason stands on the window's
    // bottom line, centred, and is gone when the window closes.
    const std::string notice = std::string(" ") + typed.why + " ";
    EXPECT_EQ(s.text(14, 15 + (50 - int(notice.size())) / 2, int(notice.size())), notice);
    EXPECT_EQ(rt.screen().text(14, 15, 50), std::string(50, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(Form, Refused, ::testing::Combine(::testing::ValuesIn(kTyped), ::testing::ValuesIn(kLeavingKeys)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + keyName(std::get<1>(info.param));
                         });

// On a form with a message line the reason takes MESSAGE's place until the
// next key; the field's own text, when it has one, comes before its type's.
TEST(RefusalOnTheMessageLine, ShownUntilTheNextKey) {
  struct Case {
    const char* what;
    const char* typed;
    bool required;
    const char* own;  // the field's own text ("": none)
    const char* why;
  } cases[] = {
      {"a dash after the digits", "1-", false, "", "Enter a number from -99 to 999"},
      {"a lone dash", "-", false, "", "Enter a number from -99 to 999"},
      {"the field's own text", "1-", false, "Level: -99 to 999 only", "Level: -99 to 999 only"},
      {"a required field left blank", "   ", true, "", "This field must be filled in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder term;
    Runtime rt{term};
    int16_t action = ui::kChange;
    Str<30> message{"Record will be Changed"};
    int16_t level = 5;
    term.type(c.typed).key(Enter);  // refused
    term.key(Home).key(CtrlEsc);               // the next key; leave
    {
      Window w(rt, 3, 10, 8, 60, 0x1E, Window::DoubleFrame, "FORM");
      ui::Form f(w, {action, message}, nullptr);
      Field& e = w.entry(4, 10, level, "@n3", c.required ? unsigned(opt::Required) : 0u);
      if (*c.own) e.refusal(c.own);
      f.commit();
      f.messageAt(2, 16);
      f.run();
    }
    EXPECT_EQ(term.pending(), 0u);
    const size_t n = term.frames.size();
    ASSERT_EQ(n, std::string(c.typed).size() + 3);
    // Message line: screen row 4 from column 25.  The frames at the Enter
    // that is refused, at the key after it, and at the last key.
    const Screen &atEnter = term.frames[n - 3], &refused = term.frames[n - 2], &after = term.frames[n - 1];
    EXPECT_EQ(atEnter.text(4, 25, 30), CENTER("Record will be Changed", 30));
    EXPECT_EQ(refused.text(4, 25, 30), CENTER(c.why, 30));
    EXPECT_EQ(refused.beeps(), 1);
    EXPECT_EQ(refused.cursorRow(), 6);  // still in the field, its text kept
    EXPECT_EQ(refused.text(6, 19, 3), (std::string(c.typed) + "   ").substr(0, 3));
    EXPECT_EQ(after.text(4, 25, 30), atEnter.text(4, 25, 30));
    EXPECT_EQ(level, 5);
    EXPECT_EQ(action, ui::kChange);
  }
}

// A field that completes on its last position refuses in the same way.
TEST(RefusedFull, LastPositionTypedCompletesOnlyATakenValue) {
  Recorder term;
  Runtime rt{term};
  uint8_t tel = 224;
  Window w(rt, 1, 1, 25, 80);
  w.entry(2, 10, tel, "@n3", opt::Full | opt::Overwrite);
  term.type("300");                            // refused: beep, still in the field
  term.keys({Home}).type("225");               // overwritten: completes
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(tel, 225);
  EXPECT_EQ(rt.screen().beeps(), 1);
  EXPECT_EQ(term.pending(), 0u);
}

// After a store that fails, Enter at STOP goes on at field 1.  A form whose
// fields are all hidden has nothing to go on with: it returns with ACTION
// unchanged instead of storing again and again.
TEST(FailedStore, FormOfHiddenFieldsReturnsAfterStop) {
  for (bool withEntry : {false, true}) {
    Recorder term;
    Runtime rt{term};
    int16_t action = ui::kAdd;
    Str<30> message;
    Str<4> code{"ab"};
    int tries = 0;
    if (withEntry) term.key(Enter);  // the entry completes: the store is tried
    term.key(Enter);                 // STOP: go on
    if (withEntry) term.key(CtrlEsc);  // the entry waits again; leave
    {
      Window w(rt, 12, 40, 3, 10, 0x1E, Window::NoFrame);
      ui::Form f(w, {action, message}, nullptr);
      if (withEntry) w.entry(2, 2, code, "@s4");
      else w.hidden();
      f.commit();
      f.storeWith([&] {
        ++tries;
        setError(kRecordNotFound, "DISK FULL");
        return false;
      });
      f.run();
    }
    EXPECT_EQ(action, ui::kAdd) << withEntry;
    EXPECT_EQ(term.pending(), 0u) << withEntry;
    int stops = 0;
    for (const Screen& s : term.frames) stops += has(s, "DISK FULL") ? 1 : 0;
    EXPECT_EQ(stops, 1) << withEntry;
    EXPECT_EQ(tries, 1) << withEntry;
  }
}

}  // namespace
}  // namespace kivo::test
