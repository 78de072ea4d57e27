// A member form on a full disk: the change that cannot be stored is an
// error the user may go on from, not the end of the program.
#include "fixture.h"
#include "support/fulldisk_io.h"

namespace kivo::test {
namespace {

using DiskFull = MemberFolder;

// The nickname changed from the list; the disk is full when the form stores
// it.  STOP shows the disk error; Enter goes back to the form with the typed
// nickname kept, and Ctrl-Enter (with room again) stores it.
TEST_F(DiskFull, AChangeTheDiskHadNoRoomForIsKeptInTheFormAndStoredOnTheNextTry) {
  const std::string error = "DISK ERROR: MNAMES.JNL: write: No space left on device";
  Recorder term;
  term.type("schu").key(Enter);  // the list on Schumer; the form
  term.key(Enter);               // the tag menu keeps "Tag"
  clearEntry(term, 9);
  term.type("Chas").key(CtrlEnter);  // the disk is full
  term.key(Enter);                   // STOP: go on
  term.key(CtrlEnter);               // stored; back in the list
  term.key(Esc);
  FullDiskIo io;
  io.once = true;  // space is freed while the user reads the message
  std::string nick;
  {
    FullDiskIo::Scope in(io);
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      io.fillAtWrite(0);
      BYNAMET(k);
      ASSERT_TRUE(memberOf(k, "NYSR"));
      nick = k.MNA.NICK.clip();
    });
  }
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(io.failedFile, "MNAMES.JNL");
  EXPECT_EQ(nick, "Chas");
  size_t stop = term.frames.size();
  for (size_t i = 0; i < term.frames.size() && stop == term.frames.size(); ++i)
    if (term.frames[i].dump().find(error) != std::string::npos) stop = i;
  ASSERT_LT(stop + 1, term.frames.size()) << "no STOP with the disk error";
  EXPECT_NE(term.frames[stop].dump().find("Press Esc to quit program, Enter to continue"), std::string::npos);
  const Screen& again = term.frames[stop + 1];  // the form, waiting for the next try
  EXPECT_EQ(again.dump().find(error), std::string::npos);
  EXPECT_EQ(kForm.text(again, 5, 43, 9), "Chas     ");
  for (const Screen& s : term.frames)
    EXPECT_EQ(s.dump().find("Press any key to end the program"), std::string::npos) << s.dump();
}

// Deleting a member takes the memberships along; one the disk has no room
// to delete is told in STOP (not passed over in silence), Enter goes on with
// the others.
TEST_F(DiskFull, AMembershipThatCannotBeDeletedWithItsMemberIsTold) {
  const std::string error = "DISK ERROR: M2C2M.JNL: write: No space left on device";
  Recorder term;
  term.type("schu").key(Del).key(Enter);  // delete Schumer with his memberships
  term.key(Enter);                        // STOP: go on
  term.key(Esc);
  FullDiskIo io;
  io.once = true;
  io.only = "M2C2M.JNL";
  bool member = true;
  std::vector<std::string> his;
  {
    FullDiskIo::Scope in(io);
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      io.fillAtWrite(1);  // the second membership
      BYNAMET(k);
      member = memberOf(k, "NYSR");
      his = committeesOf(k, "NYSR");
    });
  }
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_FALSE(member);
  EXPECT_EQ(his.size(), 1u) << "the membership the disk refused stays";
  const Screen* stop = nullptr;
  for (const Screen& s : term.frames)
    if (s.dump().find(error) != std::string::npos) stop = &s;
  ASSERT_NE(stop, nullptr) << "no STOP with the disk error";
  EXPECT_NE(stop->dump().find("Press Esc to quit program, Enter to continue"), std::string::npos);
}

}  // namespace
}  // namespace kivo::test
