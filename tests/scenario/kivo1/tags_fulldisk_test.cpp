// Tagging on a disk that refuses the writes (full, or a members file that
// may not be written, as an immutable file): Alt-C in the tagging list,
// Alt-T in a committee's list and the switch of one member end in a STOP
// that says what was not changed and why; Enter goes on with the list,
// redrawn from the file as it stands, and nothing is changed by halves.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "support/fulldisk_io.h"
#include "support/immutable.h"
#include "support/kivo1.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

constexpr const char* kGoOn = "Press Esc to quit program, Enter to continue";
constexpr const char* kEnd = "Press any key to end the program";

// Tags every fifth member in record order; returns how many.
int tagSome(Kivo1& k) {
  store::File& f = k.MNAMES.file;
  int n = 0, i = 0;
  f.setRecordOrder();
  for (f.next(); ERRORCODE() == 0; f.next()) {
    if (i++ % 5) continue;
    k.MNA.TAG = "T";
    f.put();
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    ++n;
  }
  clearError();
  return n;
}

// The index of the first frame showing text, or -1.
int frameWith(const Recorder& term, const std::string& text) {
  for (size_t i = 0; i < term.frames.size(); ++i)
    if (term.frames[i].dump().find(text) != std::string::npos) return int(i);
  return -1;
}

enum class Act { ClearAll, TagCommittee, SwitchOne };

struct Refusal {
  const char* what;
  int failure;       // the error of the refused call
  bool atReserve;    // refused when room is reserved, else at the journal record
  const char* file;  // the file that refuses
  const char* reason;
};
const Refusal kRefusals[] = {
    {"a full disk", ENOSPC, false, "MNAMES.JNL", "No space left on device"},
    {"a members file that may not be written", EPERM, true, "MNAMES.DAT", "Operation not permitted"},
};

using TagsOnAFullDisk = Kivo1Folder;

TEST_F(TagsOnAFullDisk, EachMassChangeAndTheSwitchOfOneEndInAStopAndTheListGoesOn) {
  int trials = 0;
  for (Act act : {Act::ClearAll, Act::TagCommittee, Act::SwitchOne}) {
    for (const Refusal& r : kRefusals) {
      SCOPED_TRACE(std::string(act == Act::ClearAll ? "Alt-C" : act == Act::TagCommittee ? "Alt-T" : "Enter") +
                   " on " + r.what);
      SetUp();  // a fresh folder
      FullDiskIo io;
      io.failure = r.failure;
      io.only = r.file;
      io.once = true;  // room again once the user has read the message
      FullDiskIo::Scope in(io);
      Recorder term;
      OpenKivo1 o(term, dir);
      Kivo1& k = o.k;
      ASSERT_EQ(taggedCount(k), 0) << "the shipped roster starts with nobody tagged";
      const int tagged = act == Act::ClearAll ? tagSome(k) : 0;
      int members = 0;
      const std::string code = firstCommittee(k, &members);
      const int expected = act == Act::ClearAll ? tagged : act == Act::TagCommittee ? members : 1;
      ASSERT_GT(expected, 0);
      if (r.atReserve) io.fillAtReserve(0);
      else io.fillAtWrite(0);
      ++trials;
      int status = 0;
      if (act == Act::TagCommittee) {
        term.keys({Alt('T'), Enter, Esc});
        status = runProgram(o.rt, [&] {
          k.GLO.CCODE = code;
          ZFILLMEM(k);
          k.rt.setKeycode(Enter);
          CMEMBST(k);
        });
      } else {
        term.keys({act == Act::ClearAll ? Alt('C') : Enter, Enter, Esc});
        status = o.call(LTAGMEMB);
      }
      EXPECT_EQ(status, 0);
      EXPECT_EQ(term.pending(), 0u);
      EXPECT_EQ(io.failedFile, r.file);
      EXPECT_EQ(frameWith(term, kEnd), -1) << "the program did not end";
      const int stop = frameWith(term, kGoOn);
      ASSERT_EQ(stop, 1) << "the STOP, waiting for Enter";
      const std::string error = std::string("DISK ERROR: ") + r.file + ": write: " + r.reason;
      const std::string told = act == Act::SwitchOne
                                   ? error
                                   : std::to_string(expected) + " tags were not changed: " + r.reason;
      EXPECT_NE(term.frames[1].dump().find(told), std::string::npos) << term.frames[1].dump();
      // The list again, without the message, over the file as it stands:
      // nothing changed.
      EXPECT_EQ(term.frames[2].dump().find(kGoOn), std::string::npos);
      for (int row = 6; row <= 19; ++row)
        EXPECT_EQ(term.frames[2].rowText(row), term.frames[0].rowText(row)) << "row " << row;
      EXPECT_EQ(taggedCount(k), tagged);
      // With room again the same change goes through.
      Recorder again;
      OpenKivo1 o2(again, dir);
      if (act == Act::TagCommittee) {
        again.keys({Alt('T'), Esc});
        runProgram(o2.rt, [&] {
          o2.k.GLO.CCODE = code;
          ZFILLMEM(o2.k);
          o2.k.rt.setKeycode(Enter);
          CMEMBST(o2.k);
        });
      } else {
        again.keys({act == Act::ClearAll ? Alt('C') : Enter, Esc});
        o2.call(LTAGMEMB);
      }
      EXPECT_EQ(frameWith(again, kGoOn), -1);
      EXPECT_EQ(taggedCount(o2.k), act == Act::ClearAll ? 0 : expected);
    }
  }
  RecordProperty("trials", trials);
}

// The members file made immutable by another user while the list is open
// (chattr +i): Enter on a member and Alt-C are refused before anything is
// stored, the STOP names the file and the reason, Enter goes on; with the
// flag gone the same keys go through.
TEST_F(TagsOnAFullDisk, AnImmutableMembersFileRefusesTheChangeAndTheProgramGoesOn) {
  for (bool clearAll : {false, true}) {
    SCOPED_TRACE(clearAll ? "Alt-C" : "Enter");
    SetUp();
    Recorder term;
    OpenKivo1 o(term, dir);
    const int tagged = clearAll ? tagSome(o.k) : 0;
    Immutable frozen(dir / "MNAMES.DAT");
    if (!frozen.available()) GTEST_SKIP() << frozen.why() << " (needs root and a file system with the flag)";
    term.keys({clearAll ? Alt('C') : Enter, Enter, Esc});
    EXPECT_EQ(o.call(LTAGMEMB), 0);
    frozen.release();
    EXPECT_EQ(frameWith(term, kEnd), -1);
    ASSERT_EQ(frameWith(term, kGoOn), 1);
    const std::string reason = "Operation not permitted";
    const std::string told = clearAll ? std::to_string(tagged) + " tags were not changed: " + reason
                                      : "DISK ERROR: MNAMES.DAT: write: " + reason;
    EXPECT_NE(term.frames[1].dump().find(told), std::string::npos) << term.frames[1].dump();
    EXPECT_EQ(taggedCount(o.k), tagged);
    Recorder again;
    again.keys({clearAll ? Alt('C') : Enter, Esc});
    OpenKivo1 o2(again, dir);
    EXPECT_EQ(o2.call(LTAGMEMB), 0);
    EXPECT_EQ(frameWith(again, kGoOn), -1);
    EXPECT_EQ(taggedCount(o2.k), clearAll ? 0 : 1);
  }
}

}  // namespace
}  // namespace kivo::test
