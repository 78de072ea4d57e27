// What the member form and the notes form leave in a member's record on the
// shipped roster when the user only passes through their fields: every
// member there has a blank race, three are independents ("I"), and neither
// value is an item of its menu.  Passing the form changes nothing.
#include <cstring>

#include "fixture.h"

namespace kivo::test {
namespace {

using Values = MemberFolder;

struct Pass {
  const char* what;
  std::vector<int> keys;
};

// The keys that pass a form from its first entry field to its end.  (Down
// is no such key: on a menu whose value is an item, the tag "N" or the sex,
// it moves the highlight; passing a menu of no item's value with Down is in
// the menu field's own test.)
std::vector<Pass> memberFormPasses() {
  return {
      {"Enter", std::vector<int>(13, Enter)},
      {"Tab", std::vector<int>(13, Tab)},
      {"Ctrl-Enter", {CtrlEnter}},
      {"Enter to the race, Ctrl-Enter", {Enter, Enter, Enter, Enter, Enter, Enter, Enter, CtrlEnter}},
  };
}
std::vector<Pass> notesFormPasses() {  // fields 2 to 8, then the notes
  return {
      {"Enter", {Enter, Enter, Enter, Enter, Enter, Enter, Enter, Tab}},
      {"Tab", {Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab}},
      {"Ctrl-Enter", {CtrlEnter}},
      {"Enter to the party, Ctrl-Enter", {Enter, Enter, Enter, Enter, CtrlEnter}},
  };
}

TEST_F(Values, PassingTheFormsChangesNoMember) {
  struct Form { const char* name; void (*open)(Kivo1&); std::vector<Pass> passes; } forms[] = {
      {"member form", [](Kivo1& k) { EDITMCF(k); }, memberFormPasses()},
      {"notes form", [](Kivo1& k) { MNOTES(k); }, notesFormPasses()},
  };
  for (const auto& form : forms)
    for (const auto& pass : form.passes)
      for (const char* mcode : {"MEJR", "VTSR", "CA11"}) {  // King, Sanders (I); Pelosi (D)
        SCOPED_TRACE(std::string(form.name) + ", " + pass.what + ", " + mcode);
        fresh();
        shipped();
        Recorder term;
        for (int key : pass.keys) term.key(key);
        data::MNA_RECORD before{}, after{};
        int16_t action = -1;
        runWith(term, [&](Kivo1& k) {
          ASSERT_TRUE(memberOf(k, mcode));
          before = k.MNA;
          k.ACTION = ui::kChange;
          form.open(k);
          action = k.ACTION;
          ASSERT_TRUE(memberOf(k, mcode));
          after = k.MNA;
        });
        const std::string where = std::string(form.name) + ", " + pass.what + ", " + mcode;
        EXPECT_EQ(action, ui::kDone) << where;
        EXPECT_EQ(term.pending(), 0u) << where;
        EXPECT_EQ(after.RACE.str(), " ") << where;
        EXPECT_EQ(after.PARTY.str(), before.PARTY.str()) << where;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << where;
      }
}

// On the form the race menu of a member with a blank race, and the party
// menu of an independent, highlight no item.
TEST_F(Values, MenusOfValuesNoItemHasHighlightNothing) {
  shipped();
  Recorder term;
  term.key(CtrlEsc);
  runWith(term, [&](Kivo1& k) {
    ASSERT_TRUE(memberOf(k, "MEJR"));
    k.ACTION = ui::kChange;
    MNOTES(k);
  });
  const Screen& s = term.frames.at(0);
  EXPECT_EQ(kNotes.text(s, 5, 27, 1), "I");
  EXPECT_EQ(kNotes.attr(s, 5, 30), 0x1E) << s.dump();  // "R"
  EXPECT_EQ(kNotes.attr(s, 5, 32), 0x1E);              // "D"
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// A member added from a committee's list (whose form stores the tag menu's
// value as it is) starts untagged: the form shows "N" and the record the
// notes form adds holds it.
TEST_F(Values, ANewMemberIsNotTagged) {
  Recorder term;
  term.key(Alt('N'));
  term.type("Newman").key(Enter).key(Enter).type("XX01");  // name, code (full)
  term.type("h").type("d").type("NY").type("m");           // body, party, state (full), sex
  term.key(CtrlEnter).key(CtrlEnter);                      // the notes form stores, then the member form
  std::string tag;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    k.MNAMES.file.clear();
    k.M2C2M.file.clear();
    k.M2C.CCODE = "1A.";
    k.ACTION = ui::kAdd;
    EDITMCFC(k);
    ASSERT_TRUE(memberOf(k, "XX01"));
    tag = k.MNA.TAG.str();
  });
  EXPECT_EQ(tag, "N");
  EXPECT_EQ(kFormC.text(term.frames.at(0), 4, 21, 1), "N") << term.frames.at(0).dump();
}

}  // namespace
}  // namespace kivo::test
