// Tagging a large committee killed with SIGKILL part-way: every member
// record is whole (old tag or new), the files open again (after a key
// rebuild if the store asks for one), and the tags show how far it got.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "support/kivo1_fixture.h"

namespace kivo::test {
namespace {

constexpr int kMembers = 3000;

std::string codeOf(int i) {
  std::string c;
  c += char('A' + (i / 100) / 26);
  c += char('A' + (i / 100) % 26);
  c += char('0' + (i / 10) % 10);
  c += char('0' + i % 10);
  return c;
}
std::string lastOf(int i) { return "Member" + std::to_string(i); }

// Every member sits on committee 1A.; the records carry their own number so
// that a record mixed from two writes shows.
void bigCommittee(Kivo1& k) {
  Fixture f(k);
  f.committee("1A.", "Agriculture", "S");
  k.MNAMES.file.stream();
  k.M2C2M.file.stream();
  for (int i = 0; i < kMembers; ++i) {
    const std::string code = codeOf(i);
    f.member(code.c_str(), lastOf(i).c_str(), ("First" + std::to_string(i)).c_str(), i % 2 ? "R" : "D");
    f.seat("1A.", code.c_str());
  }
  k.MNAMES.file.flush();
  k.M2C2M.file.flush();
}

// Opens the files as the program does at start; each must open, MNAMES after
// a rebuild of its keys if need be.  Returns the tags in membership order
// ("" when a record is not whole).
std::string reopenAndRead(const fs::path& dir, bool& rebuilt) {
  HeadlessTerminal term;
  Runtime rt(term);
  Kivo1 k(rt);
  k.setDirectory(dir);
  rebuilt = false;
  for (auto& s : k.openSteps()) {
    s.file->open();
    if (ERRORCODE() == kKeyFileMustBeRebuilt) {
      rebuilt = true;
      s.file->build();
    }
    EXPECT_EQ(ERRORCODE(), 0) << s.name << ": " << ERROR();
  }
  EXPECT_EQ(k.MNAMES.file.records(), kMembers);
  std::string tags;
  int tagged = 0;
  for (int i = 0; i < kMembers; ++i) {
    k.MNA.MCODE = codeOf(i);
    k.MNAMES.file.get(k.MNAMES.MCODEK);
    EXPECT_EQ(ERRORCODE(), 0) << codeOf(i);
    const bool whole = k.MNA.LNAME == lastOf(i) && k.MNA.FNAME == "First" + std::to_string(i) &&
                       k.MNA.PARTY == (i % 2 ? "R" : "D") && (k.MNA.TAG == "T" || k.MNA.TAG == "N");
    EXPECT_TRUE(whole) << "member " << i << " is not whole";
    if (!whole) return "";
    tags += k.MNA.TAG.clip();
    tagged += k.MNA.TAG == "T";
  }
  // The tag key agrees with the records.
  int byKey = 0;
  k.MNA.TAG = "T";
  k.MNA.LNAME = "";
  k.MNAMES.file.setAt(k.MNAMES.TAGK);
  for (k.MNAMES.file.next(); ERRORCODE() == 0 && k.MNA.TAG == "T"; k.MNAMES.file.next()) ++byKey;
  EXPECT_EQ(byKey, tagged);
  return tags;
}

// From nobody tagged, tagging runs in membership order and untagging after
// it, again and again: a cut leaves one run of each, T...TN...N or
// N...NT...T (or all of one).
bool oneCut(const std::string& tags) {
  size_t changes = 0;
  for (size_t i = 1; i < tags.size(); ++i) changes += tags[i] != tags[i - 1];
  return changes <= 1;
}

using MassTagCrash = CommitteeFolder;

TEST_F(MassTagCrash, KillNineLeavesEveryMemberWholeAndTheFilesOpen) {
  {
    HeadlessTerminal term;
    run(term, bigCommittee);
  }
  std::mt19937 rng(2026);
  int cutInside = 0, rebuilds = 0;
  constexpr int kTrials = 10;
  for (int trial = 0; trial < kTrials; ++trial) {
    {
      // Each trial starts with nobody tagged.
      HeadlessTerminal term;
      run(term, [](Kivo1& k) { ZUTAGEM(k, Str<4>("1A.")); });
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HeadlessTerminal term;
      Runtime rt(term);
      Kivo1 k(rt);
      k.setDirectory(dir);
      G_OPENFILES(k);
      for (;;) {
        ZTAGEM(k, Str<4>("1A."));
        ZUTAGEM(k, Str<4>("1A."));
      }
    }
    usleep(useconds_t(30000 + rng() % 250000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    bool rebuilt = false;
    const std::string tags = reopenAndRead(dir, rebuilt);
    ASSERT_EQ(tags.size(), size_t(kMembers)) << "trial " << trial;
    EXPECT_TRUE(oneCut(tags)) << "trial " << trial << ": " << tags;
    const size_t t = size_t(std::count(tags.begin(), tags.end(), 'T'));
    cutInside += t > 0 && t < tags.size();
    rebuilds += rebuilt;
  }
  RecordProperty("trials", kTrials);
  RecordProperty("cut_inside_a_run", cutInside);
  RecordProperty("key_rebuilds", rebuilds);
  // The writes of a run are streamed: they reach the files in groups, so a
  // kill cuts a run only where a group ends (a run of this size is usually
  // one group, whole or not at all).
}

}  // namespace
}  // namespace kivo::test
