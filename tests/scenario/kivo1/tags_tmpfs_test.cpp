// Tagging on a really full disk: the shipped roster on a small tmpfs,
// mounted in a private mount namespace of a child process (as root; skipped
// with a message otherwise), filled up to a few bytes from the end.  Alt-C,
// Alt-T and the switch of one member then either go through whole or end in
// a STOP that tells how many tags were not changed; Enter goes on, no record
// is lost or torn, the folder opens again, and with room again the same
// keys go through.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "support/kivo1.h"
#include "runtime/services/strings.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

using namespace kivo::key;
namespace fs = std::filesystem;

constexpr const char* kGoOn = "Press Esc to quit program, Enter to continue";

// Answers every STOP with Enter (go on), and plays the script otherwise.
class GoesOn : public Recorder {
 public:
  int readKey(int timeoutMs) override {
    if (has(lastFrame(), kGoOn)) {
      frames.push_back(lastFrame());
      stops.push_back(lastFrame());
      return Enter;
    }
    return Recorder::readKey(timeoutMs);
  }
  std::vector<Screen> stops;
};

enum class Act { ClearAll, TagCommittee, SwitchOne };
const char* actName(Act a) { return a == Act::ClearAll ? "Alt-C" : a == Act::TagCommittee ? "Alt-T" : "Enter"; }

// What a trial saw, sent from the child to the test.
struct Outcome {
  char skipped[200];  // why the trial could not run; empty when it ran
  char stopText[200]; // the first line of the STOP, if one was shown
  int status;         // the program's exit status (0: it went on)
  int ended;          // a screen said the program ends
  int stops;          // STOPs shown
  long told;          // the number of tags the STOP said were not changed (-1: none)
  int expected;       // changes the keys ask for
  int made;           // changes found in the file afterwards
  int lost;           // member records missing or torn afterwards
  int reopened;       // every file opens again (after a BUILD where asked)
  int madeWithRoom;   // changes in the file after the same keys with room again
};

// The number before " tag" in the line that tells the tags not changed.
long toldCount(const Screen& s) {
  for (int r = 1; r <= Screen::kRows; ++r) {
    const std::string line = s.rowText(r);
    const size_t at = line.find(" not changed: ");
    if (at == std::string::npos) continue;
    size_t i = line.find(" tag");
    size_t start = i;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == ','))
      --start;
    std::string digits;
    for (size_t j = start; j < i; ++j)
      if (line[j] != ',') digits += line[j];
    return digits.empty() ? -1 : std::stol(digits);
  }
  return -1;
}

// Runs the keys of act over the folder; returns the exit status.
int runAct(GoesOn& term, const fs::path& dir, Act act, const std::string& code) {
  OpenKivo1 o(term, dir);
  if (act == Act::TagCommittee) {
    term.keys({Alt('T'), Esc});
    return runProgram(o.rt, [&] {
      o.k.GLO.CCODE = code;
      ZFILLMEM(o.k);
      o.k.rt.setKeycode(Enter);
      CMEMBST(o.k);
    });
  }
  term.keys({act == Act::ClearAll ? Alt('C') : Enter, Esc});
  return o.call(LTAGMEMB);
}

// Opens every file as the program does at start (BUILD where asked); counts
// the member records that are not whole and returns how many are tagged.
int reopen(const fs::path& dir, int members, Outcome& out) {
  HeadlessTerminal term;
  Runtime rt(term);
  Kivo1 k(rt);
  k.setDirectory(dir);
  out.reopened = 1;
  for (auto& s : k.openSteps()) {
    s.file->open();
    if (ERRORCODE() == kKeyFileMustBeRebuilt) s.file->build();
    if (ERRORCODE() != 0) out.reopened = 0;
  }
  int n = 0, tagged = 0;
  store::File& f = k.MNAMES.file;
  f.setRecordOrder();
  for (f.next(); ERRORCODE() == 0; f.next()) {
    ++n;
    if (k.MNA.TAG != "T" && k.MNA.TAG != "N") ++out.lost;
    tagged += k.MNA.TAG == "T";
  }
  out.lost += members - n;
  return tagged;
}

// Fills the file system of dir to within `room` bytes of its end.
bool fill(const fs::path& dir, long room) {
  const fs::path filler = dir / "filler";
  int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> chunk(1 << 16, 'x');
  for (size_t n : {size_t(1) << 16, size_t(4096)})
    while (::write(fd, chunk.data(), n) > 0) {
    }
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const bool ok = errno == ENOSPC && ::ftruncate(fd, std::max<off_t>(0, size - room)) == 0;
  ::close(fd);
  return ok;
}

// One trial, in the child: the folder copied onto a new tmpfs at mnt, some
// every member tagged for Alt-C, the disk filled, the keys played.
void trial(const fs::path& shipped, const fs::path& mnt, Act act, long room, Outcome& out) {
  auto skip = [&](const std::string& why) {
    std::snprintf(out.skipped, sizeof out.skipped, "%s: %s", why.c_str(), std::strerror(errno));
  };
  if (::unshare(CLONE_NEWNS) != 0) return skip("no private mount namespace");
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return skip("mounts not private");
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m") != 0) return skip("no tmpfs");
  for (const auto& e : fs::directory_iterator(shipped))
    if (e.is_regular_file()) fs::copy_file(e.path(), mnt / e.path().filename());
  int members = 0;
  std::string code;
  {
    HeadlessTerminal term;
    OpenKivo1 o(term, mnt);
    members = o.k.MNAMES.file.records();
    code = firstCommittee(o.k, &out.expected);
    if (act == Act::ClearAll) {
      // Every member tagged: the largest group Alt-C writes.
      out.expected = 0;
      store::File& f = o.k.MNAMES.file;
      f.setRecordOrder();
      for (f.next(); ERRORCODE() == 0; f.next()) {
        o.k.MNA.TAG = "T";
        f.put();
        out.expected += ERRORCODE() == 0;
      }
    } else if (act == Act::SwitchOne) {
      out.expected = 1;
    }
  }
  if (!fill(mnt, room)) return skip("the disk could not be filled");
  GoesOn term;
  out.status = runAct(term, mnt, act, code);
  out.stops = int(term.stops.size());
  for (const Screen& s : term.frames) out.ended |= has(s, "Press any key to end the program");
  out.told = term.stops.empty() ? -1 : toldCount(term.stops[0]);
  // The row of the STOP that says what happened.
  for (int r = 1; !term.stops.empty() && r <= Screen::kRows; ++r) {
    std::string line = term.stops[0].rowText(r);
    if (line.find("not changed") == std::string::npos && line.find("DISK ERROR") == std::string::npos) continue;
    std::replace_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, ' ');
    std::snprintf(out.stopText, sizeof out.stopText, "%s", CLIP(line.substr(line.find_first_not_of(' '))).c_str());
    break;
  }
  const int tagged = reopen(mnt, members, out);
  out.made = act == Act::ClearAll ? out.expected - tagged : tagged;
  out.madeWithRoom = out.made;
  if (out.stops == 0) return;
  fs::remove(mnt / "filler");
  GoesOn again;
  runAct(again, mnt, act, code);
  const int taggedWithRoom = reopen(mnt, members, out);
  out.madeWithRoom = act == Act::ClearAll ? out.expected - taggedWithRoom : taggedWithRoom;
}

using TagsOnAFullTmpfs = Kivo1Folder;

TEST_F(TagsOnAFullTmpfs, AtEverySizeNearTheEndTheChangeIsWholeOrToldAndTheProgramGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs as root)";
  const fs::path mnt = dir / "mnt";
  int trials = 0, told = 0, whole = 0, lost = 0;
  for (Act act : {Act::ClearAll, Act::TagCommittee, Act::SwitchOne}) {
    std::vector<long> rooms;  // whole pages of tmpfs, then more
    for (long pages = 0; pages <= 16; ++pages) rooms.push_back(pages * 4096);
    for (long room : {1L << 17, 1L << 18}) rooms.push_back(room);
    for (long room : rooms) {
      SCOPED_TRACE(std::string(actName(act)) + " with " + std::to_string(room) + " bytes free");
      fs::create_directories(mnt);
      int pipefd[2];
      ASSERT_EQ(::pipe(pipefd), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(pipefd[0]);
        Outcome out{};
        out.told = -1;
        trial(dir, mnt, act, room, out);
        const bool sent = ::write(pipefd[1], &out, sizeof out) == ssize_t(sizeof out);
        ::_exit(sent ? 0 : 1);
      }
      ::close(pipefd[1]);
      Outcome out{};
      const bool got = ::read(pipefd[0], &out, sizeof out) == ssize_t(sizeof out);
      ::close(pipefd[0]);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(got && WIFEXITED(status)) << "the trial's process died";
      if (out.skipped[0]) GTEST_SKIP() << out.skipped;
      ++trials;
      std::printf("%s, %7ld bytes free: %s (%d of %d changed)\n", actName(act), room,
                  out.stops ? CLIP(out.stopText).c_str() : "stored", out.made, out.expected);
      EXPECT_EQ(out.status, 0) << "the program went on";
      EXPECT_EQ(out.ended, 0) << "no screen ends the program";
      EXPECT_EQ(out.lost, 0);
      lost += out.lost;
      EXPECT_EQ(out.reopened, 1);
      EXPECT_LE(out.stops, 1);
      if (out.stops == 0) {
        ++whole;
        EXPECT_EQ(out.made, out.expected) << "no STOP: every change stored";
      } else {
        ++told;
        if (act == Act::SwitchOne) {
          EXPECT_NE(std::string(out.stopText).find("DISK ERROR: MNAMES."), std::string::npos) << out.stopText;
          EXPECT_NE(std::string(out.stopText).find("No space left on device"), std::string::npos) << out.stopText;
        } else {
          EXPECT_NE(std::string(out.stopText).find("not changed: No space left on device"), std::string::npos)
              << out.stopText;
          EXPECT_EQ(out.told, out.expected - out.made) << "the STOP counts the tags as the file holds them";
        }
        // The change of one member, and a committee's, is one group: taken
        // back whole.  Alt-C over the whole file may have committed groups
        // before the one refused.
        if (act != Act::ClearAll) {
          EXPECT_EQ(out.made, 0) << "a group is taken back whole";
        }
      }
      EXPECT_EQ(out.madeWithRoom, out.expected) << "with room again the same keys go through";
    }
  }
  EXPECT_GT(told, 0) << "some sizes were too small for the change";
  RecordProperty("trials", trials);
  RecordProperty("told", told);
  RecordProperty("whole", whole);
  RecordProperty("lost", lost);
  std::printf("full tmpfs: %d trials, %d told, %d whole, %d records lost\n", trials, told, whole, lost);
}

}  // namespace
}  // namespace kivo::test
