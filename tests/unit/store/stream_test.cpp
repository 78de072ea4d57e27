// Statements between STREAM and FLUSH: what they see of their own writes,
// and what a torn write or a kill -9 part-way leaves (a reader in another
// process during a stream: crash_test.cpp).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <random>
#include <vector>

#include "crashkit.h"
#include "runtime/store/stagedindex.h"

namespace storetest {
namespace {

class Stream : public TempDir {};

struct Open {
  Letter l;
  char memo[64];
  File f{letterDecl(), &l, memo};
  explicit Open(const fs::path& dir) {
    f.setDirectory(dir);
    f.open();
  }
};

// Every record found again through the description key at its own number,
// and the code key holding each once.
void expectKeysAgree(File& f, const Letter& l) {
  for (int r = 1; r <= kRecords; ++r) {
    f.get(r);
    ASSERT_EQ(ERRORCODE(), 0) << r;
    f.get(f.key("LDESCK"));
    bool found = false;
    // Equal descriptions follow in record order.
    for (int guard = 0; ERRORCODE() == 0 && guard <= kRecords; ++guard) {
      if (f.pointer() == r) {
        found = true;
        break;
      }
      f.next();
    }
    EXPECT_TRUE(found) << "record " << r << " not under its description";
  }
  EXPECT_EQ(walk(f, l, 1), kRecords);
}

TEST_F(Stream, StatementsInsideAStreamSeeTheirOwnWrites) {
  makeFile(dir);
  Open o(dir);
  File& f = o.f;
  Letter& l = o.l;
  f.stream();
  // A PUT that moves the record in the description key.
  f.get(5);
  setStr(l.desc, 40, "AAA MOVED");
  std::memcpy(o.memo, "new memo of five", 16);
  f.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  f.clear();
  setStr(l.desc, 40, "aaa moved");
  f.get(f.key("LDESCK"));
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(f.pointer(), 5);
  EXPECT_EQ(std::string(o.memo, 16), "new memo of five");
  f.set(f.key("LDESCK"));
  f.next();
  EXPECT_EQ(f.pointer(), 5) << "first in the description order now";
  // ADD, a duplicate refused, DUPLICATE on a value added in the stream.
  f.clear();
  l.code[0] = 'z';
  setStr(l.desc, 40, "zzz added");
  f.add();
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(f.pointer(), kRecords + 1);
  f.add();
  EXPECT_EQ(ERRORCODE(), kivo::kCreatesDuplicateKey);
  EXPECT_EQ(f.records(), kRecords + 1);
  f.get(3);
  l.code[0] = 'z';
  EXPECT_TRUE(f.duplicate(f.key("LCODEK")));
  // DELETE, then an ADD that takes the deleted number again.
  f.get(7);
  f.del();
  f.get(7);
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotFound);
  EXPECT_EQ(f.records(), kRecords);
  f.clear();
  l.code[0] = 'y';
  setStr(l.desc, 40, "yyy in seven");
  f.add();
  EXPECT_EQ(f.pointer(), 7);
  // Record order and the key order walk over the staged records.
  EXPECT_EQ(walk(f, l, 0), kRecords + 1);
  std::string last;
  walk(f, l, 2, &last);
  EXPECT_EQ(last, "zzz added");
  {
    // Another File of this process on the same data sees all of it.
    Open other(dir);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    other.f.get(5);
    EXPECT_EQ(clip(other.l.desc, 40), "AAA MOVED");
    EXPECT_EQ(other.f.records(), kRecords + 1);
  }
  // The stream goes on after that and is flushed.
  f.get(6);
  setStr(l.desc, 40, "BBB after");
  f.put();
  EXPECT_EQ(ERRORCODE(), 0);
  f.flush();
  f.close();
  Open again(dir);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  File& g = again.f;
  g.get(5);
  EXPECT_EQ(clip(again.l.desc, 40), "AAA MOVED");
  EXPECT_EQ(std::string(again.memo, 16), "new memo of five");
  g.get(6);
  EXPECT_EQ(clip(again.l.desc, 40), "BBB after");
  g.get(7);
  EXPECT_EQ(clip(again.l.desc, 40), "yyy in seven");
  EXPECT_EQ(g.records(), kRecords + 1);
  setStr(again.l.desc, 40, "zzz added");
  g.get(g.key("LDESCK"));
  EXPECT_EQ(g.pointer(), kRecords + 1);
}

// The index of a group's staged records: every record number added is
// found at the place it was given first, the others are not found, and the
// records come back in the order of staging, through many growths of the
// table and numbers that crowd together.
TEST(StagedRecords, EveryRecordAtItsPlaceThroughGrowth) {
  kivo::store::StagedIndex index;
  std::map<uint32_t, uint32_t> model;
  std::vector<uint32_t> order;
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Runs of neighbours and numbers from all over the range.
    const uint32_t r = i % 3 ? 1 + uint32_t(i / 3) : 1 + rng() % 1000000;
    bool fresh = false;
    const uint32_t place = index.add(r, &fresh);
    auto [it, isNew] = model.try_emplace(r, uint32_t(model.size()));
    EXPECT_EQ(fresh, isNew) << r;
    EXPECT_EQ(place, it->second) << r;
    if (isNew) order.push_back(r);
  }
  EXPECT_EQ(index.size(), model.size());
  EXPECT_EQ(index.records(), order);
  for (const auto& [r, place] : model) ASSERT_EQ(index.find(r), place) << r;
  for (uint32_t r : {1000001u, 1000002u, 4000000000u}) EXPECT_EQ(index.find(r), kivo::store::StagedIndex::kNone);
  index.clear();
  EXPECT_EQ(index.find(1), kivo::store::StagedIndex::kNone);
  bool fresh = false;
  EXPECT_EQ(index.add(5, &fresh), 0u);
  EXPECT_TRUE(fresh);
}

// The batch under test: twelve PUTs, then record 7 deleted and added again
// (the same number, as the file re-uses deleted numbers) at version 5.
constexpr int kBatchPuts = 12;
std::vector<int> batchAfter() {
  std::vector<int> v = versionsAfter(kBatchPuts);
  v[0] = -1;  // no record 0 (as reopenAndCheck gives it)
  v[7] = 5;
  return v;
}
void runBatch(File& f, Letter& l, char* memo) {
  f.stream();
  for (int i = 0; i < kBatchPuts; ++i) {
    int r = putTarget(i);
    f.get(r);
    stamp(l, memo, r, versionOf(l, memo, r) + 1);
    f.put();
  }
  f.get(7);
  f.del();
  stamp(l, memo, 7, 5);
  f.add();
  f.flush();
}

// A failing I/O layer cuts the writes at every step: before each write call
// in turn, and part-way through a write at byte after byte.  Whatever the
// cut, the files open (after a key rebuild if asked), every record is whole
// and the batch is there whole or not at all; once FLUSH returned it is there.
TEST_F(Stream, TornWritesAtEveryStepOfAStreamedBatchAndItsFlush) {
  fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  std::vector<int> before(kRecords + 1, 0);
  before[0] = -1;
  const std::vector<int> after = batchAfter();
  int none = 0, whole = 0, rebuilds = 0;
  auto batch = [](const fs::path& w) {
    Open o(w);
    runBatch(o.f, o.l, o.memo);
    const bool flushed = ERRORCODE() == 0;
    o.f.close();
    return flushed;
  };
  const int trials = eachTornWrite(pristine, work, 61, batch, [&](bool flushed) {
    bool rebuilt = false;
    std::vector<int> v = reopenAndCheck(work, &rebuilt);
    rebuilds += rebuilt;
    EXPECT_TRUE(v == before || v == after) << "the batch is there in part";
    if (flushed) {
      EXPECT_EQ(v, after);
    }
    none += v == before;
    whole += v == after;
    Open o(work);
    if (ERRORCODE() == kivo::kKeyFileMustBeRebuilt) o.f.build();
    expectKeysAgree(o.f, o.l);
  });
  EXPECT_GT(none, 0);
  EXPECT_GT(whole, 1);
  RecordProperty("trials", trials);
  RecordProperty("batch_absent", none);
  RecordProperty("batch_whole", whole);
  RecordProperty("key_rebuilds", rebuilds);
}

// A group's journal record holds only the bytes its statements changed.
// A power loss may lose the writes in place of the group (and of anything
// since the last checkpoint): with the data and memo files back as they
// were before the batch, OPEN brings the whole batch back from the journal,
// on the same boot and after a reboot (when it also asks for BUILD).
TEST_F(Stream, AGroupsJournalRecordBringsBackWritesInPlaceThatWereLost) {
  fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  fs::copy_file(pristine / "LETTERS.DAT", dir / "OLD.DAT");
  fs::copy_file(pristine / "LETTERS.MEM", dir / "OLD.MEM");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Open* o = new Open(pristine);  // never closed: the journal keeps the group
    runBatch(o->f, o->l, o->memo);
    _exit(ERRORCODE() == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (bool otherBoot : {false, true}) {
    SCOPED_TRACE(otherBoot ? "another boot" : "same boot");
    fs::remove_all(work);
    fs::copy(pristine, work);
    fs::copy_file(dir / "OLD.DAT", work / "LETTERS.DAT", fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "OLD.MEM", work / "LETTERS.MEM", fs::copy_options::overwrite_existing);
    if (otherBoot) fromAnotherBoot(work / "LETTERS.JNL");
    bool rebuilt = false;
    EXPECT_EQ(reopenAndCheck(work, &rebuilt), batchAfter());
    EXPECT_EQ(rebuilt, otherBoot);
    Open o(work);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    expectKeysAgree(o.f, o.l);
  }
}

// A writer streaming PUTs is killed at random moments.  It flushes every 300
// PUTs and says so only after FLUSH returned; everything flushed is there,
// every record is whole, the files open and the keys agree.
TEST_F(Stream, KillNineDuringALongStream) {
  makeFile(dir);
  std::mt19937 rng(4242);
  std::vector<int> flushed(kRecords + 1, 0);
  constexpr int kTrials = 12;
  int rebuilds = 0, pastFlush = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Each message: the version of every record as the last FLUSH left it
    // (-1: not written in this trial).
    using Flushed = std::array<int, kRecords + 1>;
    auto done = killedWhileWriting<Flushed>(useconds_t(40000 + rng() % 300000), [&](auto report) {
      Open o(dir);
      if (ERRORCODE() == kivo::kKeyFileMustBeRebuilt) o.f.build();
      std::mt19937 crng(unsigned(trial) * 31 + 7);
      Flushed v;
      v.fill(-1);
      for (int i = 1;; ++i) {
        if (i % 300 == 1) o.f.stream();
        int r = int(crng() % kRecords) + 1;
        o.f.get(r);
        v[size_t(r)] = versionOf(o.l, o.memo, r) + 1;
        stamp(o.l, o.memo, r, v[size_t(r)]);
        setStr(o.l.desc + 20, 20, std::to_string(crng() % 1000));  // moves it in the key
        o.f.put();
        if (ERRORCODE() != 0) _exit(1);
        if (i % 300 == 0) {
          o.f.flush();
          report(v);
        }
      }
    });
    for (const Flushed& msg : done)
      for (int r = 1; r <= kRecords; ++r)
        if (msg[size_t(r)] >= 0) flushed[size_t(r)] = msg[size_t(r)];
    // Descriptions carry a changing tail: the versions are read by hand.
    Open o(dir);
    bool rebuilt = ERRORCODE() == kivo::kKeyFileMustBeRebuilt;
    if (rebuilt) o.f.build();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    rebuilds += rebuilt;
    bool newer = false;
    for (int r = 1; r <= kRecords; ++r) {
      o.f.get(r);
      ASSERT_EQ(ERRORCODE(), 0);
      std::string d = clip(o.l.desc, 20);
      std::string pre = "r" + std::to_string(r) + " v";
      ASSERT_EQ(d.rfind(pre, 0), 0u) << "record " << r << " is torn: " << d;
      int ver = std::stoi(d.substr(pre.size()));
      Letter x;
      char m[64];
      stamp(x, m, r, ver);
      EXPECT_EQ(std::memcmp(m, o.memo, 64), 0) << "record " << r << ": its memo is of another version";
      EXPECT_GE(ver, flushed[size_t(r)]) << "record " << r << " lost a flushed write";
      newer |= ver > flushed[size_t(r)];
      flushed[size_t(r)] = ver;
    }
    pastFlush += newer;
    expectKeysAgree(o.f, o.l);
  }
  RecordProperty("trials", kTrials);
  RecordProperty("key_rebuilds", rebuilds);
  // Trials in which groups committed after the last FLUSH reached the files.
  RecordProperty("newer_than_last_flush", pastFlush);
}

}  // namespace
}  // namespace storetest
