// The form engine: a failed store, MESSAGE, the computed fields, hot keys,
// a form without a file, the commit hook, forms of hidden fields only, and
// a change stored while another program stored the same record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "runtime/base/keys.h"
#include "shared/ui/form.h"

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Ui, StoreErrorOtherThanADuplicateCodeEndsInStop) {
  addItems(3);
  // A new record whose name is already taken: the NAMEK key refuses it (40),
  // and without a field for it the form shows the error in STOP.
  term.key(Ins).type("D001").type("Item C002").key(Enter);
  term.key(Enter);               // STOP: Enter goes on, the form starts again at field 1
  term.key(CtrlEsc).key(Esc);    // leave form and list
  LISTT(false);
  bool shown = false;
  for (const auto& f : term.frames)
    if (f.dump().find("CREATES DUPLICATE KEY") != std::string::npos &&
        f.dump().find("Press Esc to quit program, Enter to continue") != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(ITEMS.records(), 3);
}

TEST_F(Ui, StoreErrorFortyGoesBackToTheNamedField) {
  addItems(3);
  dupTo = 2;
  term.key(Ins).type("D001").type("Item C002").key(Enter);
  term.key(CtrlEsc).key(Esc);
  LISTT(false);
  const Screen& s = term.frames[term.frames.size() - 2];  // waiting in the form again
  EXPECT_NE(s.dump().find("CREATES DUPLICATE KEY"), std::string::npos);
  EXPECT_EQ(s.cursorRow(), 5 + 3 - 1);  // on the code field
  EXPECT_EQ(ITEMS.records(), 3);
}

TEST_F(Ui, MessageIsCentredInThirty) {
  addItems(3);
  term.keys({Enter, CtrlEsc, Esc});
  LISTT(false);
  const Screen& s = term.frames[1];
  EXPECT_EQ(s.text(5 + 2 - 1, 15 + 10 - 1, 30), "    Record will be Changed    ");
}

TEST_F(Ui, RefreshIsSkippedWhileTheFormCompletesItself) {
  addItems(3);
  term.keys({Enter, CtrlEnter, Esc});
  LISTT(false);
  // Refreshes: before field 1, before the code waits, after Ctrl-Enter (a
  // key), then none for the fields completed with KEYCODE() 0.
  EXPECT_EQ(refreshes, 3);
}

TEST_F(Ui, FormHotKeyUpdatesTheFieldAndComesBackToIt) {
  addItems(3);
  std::string during;
  formExtra = [&](ui::Form& f, Window&) {
    f.hotKey(key::Alt('N'), [&](int) { during = ITM.NAME.clip(); });
  };
  term.keys({Enter, Down}).type("X").key(key::Alt('N')).type("Y").key(Enter);
  term.key(Esc);
  LISTT(false);
  EXPECT_EQ(during, "XItem C001");
  EXPECT_EQ(nameOf("C001"), "XYItem C001");
}

TEST_F(Ui, FormWithoutAFileStoresItsOwnWay) {
  Str<1> choice("S");
  int stores = 0;
  term.keys({Right, Enter});
  {
    Window w(rt, 9, 26, 5, 31, 0x1E, Window::DoubleFrame, "SHJM");
    ui::Form f(w, g(), nullptr);
    w.menu(3, 4, choice, opt::FirstLetter | opt::Required)
        .item(3, 7, "Senate").item(3, 14, "House").item(3, 20, "Joint").item(3, 26, "All");
    f.commit();
    f.storeWith([&] { ++stores; return true; });
    ACTION = 0;
    f.run();
  }
  EXPECT_EQ(choice.str(), "H");
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(ACTION, ui::kDone);
}

// A commit hook decides whether the form stays: Leave returns with ACTION as
// the hook left it; Stay goes on at the field the hook selected, else from
// field 1 again; a form with nothing that waits for a key returns instead of
// running its hook again and again.
TEST_F(Ui, CommitHookStaysOrLeaves) {
  struct Case {
    bool entry;             // the form has an entry field (else hidden fields only)
    std::vector<int> keys;
    int staysFor;           // the hook returns Stay this many times, then Leave
    bool selectsEntry;      // the hook selects the entry field when it stays
    int commits;            // expected hook calls
    const char* name;       // expected ITM.NAME
  } cases[] = {
      {true, {Enter}, 0, false, 1, "A"},
      {true, {Enter, 'B', Enter}, 1, true, 2, "BA"},   // back at the entry, cursor at its start
      {true, {Enter, 'C', Enter}, 1, false, 2, "CA"},  // from field 1 again: the entry waits
      {true, {Enter, Esc}, 1, false, 1, "A"},          // Esc there leaves the form
      {false, {}, 1, false, 1, "A"},                   // nothing waits: returns at once
  };
  for (const auto& c : cases) {
    for (int key : c.keys) term.key(key);
    rt.setKeycode(0);  // not the Esc of the case before
    ITM.NAME = "A";
    ACTION = ui::kChange;
    int commits = 0;
    {
      Window w(rt, 5, 15, 10, 50, 0x1E, Window::DoubleFrame, "DIALOG");
      ui::Form f(w, g(), nullptr);
      if (c.entry) w.entry(3, 10, ITM.NAME, "@s20");
      f.commit();
      f.onCommit([&] {
        if (++commits > c.staysFor) return ui::Form::Leave;
        if (c.selectsEntry) w.SELECT(2);
        return ui::Form::Stay;
      });
      f.run();
    }
    EXPECT_EQ(commits, c.commits) << c.keys.size() << c.entry;
    EXPECT_EQ(ITM.NAME.clip(), c.name) << c.keys.size() << c.entry;
    EXPECT_EQ(ACTION, ui::kChange);  // the hook left it as it was
    EXPECT_EQ(term.pending(), 0u);
  }
}

// A form whose only fields are hidden runs to its commit without a key.
TEST_F(Ui, FormOfHiddenFieldsStoresWithoutAKey) {
  ITM.CODE = "H001";
  ITM.NAME = "Hidden";
  ACTION = ui::kAdd;
  {
    Window w(rt, 12, 40, 1, 1, 0x1E, Window::NoFrame);
    ui::Form f(w, g(), &ITEMS);
    f.commit();
    f.run();
  }
  EXPECT_EQ(ACTION, ui::kDone);
  EXPECT_EQ(nameOf("H001"), "Hidden");
  EXPECT_TRUE(term.frames.empty());  // no key was read
}

// The hidden first field selected again after a list returns completes with
// the Esc that closed the list, so the invisible form returns at once.
TEST_F(Ui, InvisibleFormReturnsWithTheEscThatClosedItsList) {
  addItems(3);
  int lists = 0;
  term.keys({Down, Esc});  // in the list: move, then leave it
  ACTION = ui::kChange;
  {
    Window w(rt, 12, 40, 1, 1, 0x1E, Window::NoFrame);
    ui::Form f(w, g(), &ITEMS);
    f.commit();
    f.pause();
    f.on(2, [&] {
      ++lists;
      LISTT(false);
      w.SELECT(1);
    });
    f.run();
  }
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(rt.KEYCODE(), Esc);
  EXPECT_EQ(term.pending(), 0u);
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// Another program at work on the file: a child process with its own handle,
// on the record of a code.
bool otherProgram(const std::filesystem::path& dir, const char* code, const std::function<void(store::File&, ItemRecord&)>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ItemRecord r;
    store::File f(itemsDecl(), &r);
    f.setDirectory(dir);
    f.open();
    r.CODE = code;
    f.get(f.key(1));
    if (ERRORCODE() != 0) ::_exit(2);
    work(f, r);
    ::_exit(ERRORCODE() == 0 ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Any form of the engine, while another program stores the record it has
// open: the form writes only the field typed in; both changed the name: the
// form's name, and the message line says so until a key; deleted: nothing
// is stored and the form returns unstored.
struct EditCase {
  const char* name;
  std::function<void(store::File&, ItemRecord&)> other;
  const char* wantName;
  const char* wantGroup;  // nullptr: the record is gone
  const char* told;
};
const EditCase kEditCases[] = {
    {"nothing meanwhile", nullptr, "XItem C001", "C", nullptr},
    {"the other changed the group",
     [](store::File& f, ItemRecord& r) {
       r.GRP = "Z";
       f.put();
     },
     "XItem C001", "Z", nullptr},
    {"the other changed the name",
     [](store::File& f, ItemRecord& r) {
       r.NAME = "Their name";
       f.put();
     },
     "XItem C001", "C", "Record Changed by Someone Else"},
    {"the other deleted the record", [](store::File& f, ItemRecord&) { f.del(); }, nullptr, nullptr,
     "Record Deleted by Someone Else"},
};

struct UiEdits : Ui, ::testing::WithParamInterface<int> {};

TEST_P(UiEdits, AChangeStoresOnlyTheTypedFieldsOverWhatAnotherProgramStored) {
  const EditCase& c = kEditCases[GetParam()];
  SCOPED_TRACE(c.name);
  addItems(2);
  bool stored = true;
  formExtra = [&](ui::Form& f, Window&) {
    f.hotKey(key::Alt('O'), [&](int) {
      if (c.other) stored = otherProgram(dir, "C001", c.other);
    });
  };
  term.keys({Enter, Enter}).type("X").key(key::Alt('O')).key(Enter);  // the name typed, stored
  if (c.told) term.key(Enter);                                        // a key for the message
  term.key(Esc);                                                      // the list left
  LISTT(false);
  ASSERT_TRUE(stored);
  EXPECT_EQ(term.pending(), 0u);
  bool toldIt = false;
  for (const auto& s : term.frames)
    if (c.told && s.text(5 + 2 - 1, 15 + 10 - 1, 30) == c.told) toldIt = true;
  EXPECT_EQ(toldIt, c.told != nullptr);
  if (!c.wantGroup) {
    EXPECT_FALSE(exists("C001"));
    EXPECT_EQ(ITEMS.records(), 1);
    return;
  }
  ASSERT_TRUE(exists("C001"));
  EXPECT_EQ(ITM.NAME.clip(), c.wantName);
  EXPECT_EQ(ITM.GRP.clip(), c.wantGroup);
}

INSTANTIATE_TEST_SUITE_P(Cases, UiEdits, ::testing::Range(0, int(std::size(kEditCases))));

}  // namespace
}  // namespace kivo::test
