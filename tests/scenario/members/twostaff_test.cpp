// Two staffers on one member: a member form is open in this program while
// another program (a child process with its own handles on the folder)
// stores the same member; then the form stores.  What the other stored in
// the fields the form did not change stays, the same field changed by both
// is the form's and the form says so, a member deleted meanwhile is not
// stored again.
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "shared/ui/form.h"

namespace kivo::test {
namespace {

// Work of the other program, on the member of a code read into its buffer.
using OtherWork = std::function<void(data::MNAMES&)>;

// Runs the other program's work in a child process; true when it stored
// cleanly.
bool otherStaffer(const fs::path& dir, const char* mcode, const OtherWork& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    data::MNAMES m;
    m.file.setDirectory(dir);
    m.file.open();
    m.RECORD.MCODE = mcode;
    m.file.get(m.MCODEK);
    if (ERRORCODE() != 0) ::_exit(2);
    work(m);
    const int err = ERRORCODE();
    m.file.close();
    ::_exit(err == 0 ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The recording terminal that lets the other program store just before the
// first Ctrl-Enter of the script is read: the form has read its member long
// before and stores right after.
class TwoStaff : public Recorder {
 public:
  std::function<void()> beforeStore;
  int readKey(int timeoutMs) override {
    if (beforeStore && peekKey() == CtrlEnter) {
      beforeStore();
      beforeStore = nullptr;
    }
    return Recorder::readKey(timeoutMs);
  }
};

bool shownOn(const std::vector<Screen>& frames, const std::string& text) {
  for (const auto& f : frames)
    if (has(f, text)) return true;
  return false;
}

using TwoStaffers = MemberFolder;

TEST_F(TwoStaffers, TheFormStoresWhatItChangedOverWhatTheOtherStored) {
  struct Case {
    const char* name;
    OtherWork other;  // nullptr: the other program does nothing
    bool viaNotes;    // the form's change is typed into the notes (Alt-N)
    const char* nick;
    const char* tag;
    const char* notes;  // first line of the notes
    const char* told;   // the message shown, or nullptr
    bool stored;
  } cases[] = {
      {"nothing meanwhile", nullptr, false, "Tom", "N", "", nullptr, true},
      {"the other tags the member",
       [](data::MNAMES& m) {
         m.RECORD.TAG = "T";
         m.file.put();
       },
       false, "Tom", "T", "", nullptr, true},
      {"the other changed the nickname too",
       [](data::MNAMES& m) {
         m.RECORD.NICK = "Tubs";
         m.file.put();
       },
       false, "Tom", "N", "", "Record Changed by Someone Else", true},
      {"the other wrote notes, the form changed the nickname",
       [](data::MNAMES& m) {
         m.NOTES.LINE[0] = "THEIR NOTE";
         m.file.put();
       },
       false, "Tom", "N", "THEIR NOTE", nullptr, true},
      {"the other tags the member while the notes are typed",
       [](data::MNAMES& m) {
         m.RECORD.TAG = "T";
         m.file.put();
       },
       true, "", "T", "MY NOTE", nullptr, true},
      {"the other deleted the member", [](data::MNAMES& m) { m.file.del(); }, false, nullptr, nullptr, nullptr,
       "Record Deleted by Someone Else", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    TwoStaff term;
    if (c.viaNotes) {
      // Alt-N, through the seven identity fields to the notes, typed, stored.
      term.key(Alt('N'));
      for (int i = 0; i < 7; ++i) term.key(Enter);
      term.type("my note").key(CtrlEnter);
    } else {
      term.key(Enter).type("Tom");  // past the tag, the nickname typed
    }
    term.key(CtrlEnter).key(Enter).key(Esc).key(Esc);  // stored; a key for a message
    int16_t action = -1;
    bool otherStored = true;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      if (c.other) term.beforeStore = [&] { otherStored = otherStaffer(dir, "ALSR", c.other); };
      openForm(k, "ALSR", ui::kChange);
      action = k.ACTION;
    });
    ASSERT_TRUE(otherStored);
    EXPECT_EQ(action, c.stored ? ui::kDone : ui::kChange);
    if (c.told) {
      EXPECT_TRUE(shownOn(term.frames, c.told)) << c.told;
    } else {
      EXPECT_FALSE(shownOn(term.frames, std::string(ui::kChangedMeanwhile)));
      EXPECT_FALSE(shownOn(term.frames, std::string(ui::kDeletedMeanwhile)));
    }
    // The member as the files now hold it, read by a program started afresh.
    Recorder again;
    runWith(again, [&](Kivo1& k) {
      if (!c.stored) {
        EXPECT_FALSE(readMemberByCode(k, "ALSR")) << "the deleted member is not stored again";
        return;
      }
      ASSERT_TRUE(readMemberByCode(k, "ALSR"));
      EXPECT_EQ(k.MNA.NICK.clip(), c.nick);
      EXPECT_EQ(k.MNA.TAG.clip(), c.tag);
      EXPECT_EQ(k.MNAMES.NOTES.LINE[0].clip(), c.notes);
      EXPECT_EQ(k.MNA.LNAME.clip(), "Tuberville");
    });
  }
}

}  // namespace
}  // namespace kivo::test
