// A streamed group's key changes, many to a page: the key files a group
// leaves are the ones BUILD makes from the data, whatever the group did
// (every entry of a value moved to another, leaves emptied and freed, leaves
// and inner nodes split, a change taken back in the same group, reads
// through the key in the middle); each key page is written once per group;
// and a torn write or a kill -9 part-way leaves records and keys as after a
// single statement.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "crashkit.h"
#include "runtime/store/keyfile.h"
#include "support/countingio.h"

namespace storetest {
namespace {

class StreamKeys : public TempDir {};

constexpr int kPeople = 3000;

// Last names in an order unrelated to the record numbers, so that a pass in
// record order reaches the key's pages all over the tree.
std::string lastName(int r) { return "N" + std::to_string((r * 7919) % 10007); }

struct People {
  Person p;
  File f{personDecl(), &p};
  explicit People(const fs::path& dir) {
    f.setDirectory(dir);
    f.open();
  }
};

// kPeople people, all tagged "N", zip = record number % 50, n = 0 (added
// streamed: one sync, not one an ADD).
void makePeople(const fs::path& dir) {
  Person p;
  File f(personDecl(), &p);
  f.setDirectory(dir);
  f.create();
  f.stream();
  for (int r = 1; r <= kPeople; ++r) {
    f.clear();
    setStr(p.lname, 13, lastName(r));
    setStr(p.fname, 14, "F" + std::to_string(r));
    p.tag[0] = 'N';
    p.zip = int16_t(r % 50);
    p.n = 0;
    f.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  f.flush();
}

// The record numbers in the order of each key, walked from the start.
std::vector<std::vector<int32_t>> walkKeys(File& f) {
  std::vector<std::vector<int32_t>> out;
  for (int k = 1; k <= int(f.decl().keys.size()); ++k) {
    std::vector<int32_t> v;
    f.set(f.key(k));
    for (f.next(); ERRORCODE() == 0; f.next()) v.push_back(f.pointer());
    EXPECT_EQ(ERRORCODE(), kivo::kRecordNotAvailable) << ERROR();
    out.push_back(std::move(v));
  }
  return out;
}

// The key files as the group left them: sound at OPEN, and walked in the
// order BUILD makes from the data.
void expectKeysAsBuilt(const fs::path& dir) {
  People o(dir);
  ASSERT_EQ(ERRORCODE(), 0) << "OPEN after the group: " << ERROR();
  const auto left = walkKeys(o.f);
  o.f.build();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  const auto built = walkKeys(o.f);
  ASSERT_EQ(left.size(), built.size());
  for (size_t k = 0; k < left.size(); ++k) {
    EXPECT_EQ(left[k].size(), size_t(o.f.records())) << "key " << k + 1;
    EXPECT_TRUE(left[k] == built[k]) << "key " << k + 1 << " differs from the one BUILD makes";
  }
}

void put(File& f, Person& p, int32_t r, const std::function<void(Person&)>& change) {
  f.get(r);
  ASSERT_EQ(ERRORCODE(), 0) << r;
  change(p);
  f.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

TEST_F(StreamKeys, AGroupsKeyChangesLeaveTheKeysBuildWouldMake) {
  struct Case {
    const char* name;
    std::function<void(File&, Person&)> group;  // runs between STREAM and FLUSH
  };
  auto tagAll = [](char t) {
    return [t](File& f, Person& p) {
      for (int r = 1; r <= kPeople; ++r) put(f, p, r, [t](Person& q) { q.tag[0] = t; });
    };
  };
  const Case cases[] = {
      // Every entry of "N" to "T": the "N" leaves emptied and freed, the
      // "T" side split again and again; then back.
      {"all tagged", tagAll('T')},
      {"all tagged, then all untagged in the same group",
       [&](File& f, Person& p) {
         tagAll('T')(f, p);
         tagAll('N')(f, p);
       }},
      // Changes taken back before the commit, beside changes that stay.
      {"every third tagged and untagged again, the others tagged",
       [](File& f, Person& p) {
         for (int r = 1; r <= kPeople; ++r) {
           put(f, p, r, [](Person& q) { q.tag[0] = 'T'; });
           if (r % 3 == 0) put(f, p, r, [](Person& q) { q.tag[0] = 'N'; });
         }
       }},
      // Reads through the changed keys in the middle of the group find
      // what the group did so far.
      {"reads through the keys in between",
       [](File& f, Person& p) {
         for (int r = 1; r <= kPeople; ++r) {
           put(f, p, r, [r](Person& q) {
             q.tag[0] = 'T';
             q.zip = int16_t(7);
             q.n = kPeople - r;
           });
           if (r % 250 != 0) continue;
           f.clear();
           p.tag[0] = 'T';
           setStr(p.lname, 13, lastName(r));
           f.get(f.key("TAGK"));
           EXPECT_EQ(ERRORCODE(), 0) << "record " << r << " not found under its new tag";
           p.n = kPeople - r;
           f.get(f.key("NK"));
           EXPECT_EQ(f.pointer(), r);
         }
       }},
      // Deletes that empty whole stretches of each key, adds with new names
      // (each ADD looks up the unique name key), one record changed thrice.
      {"deletes, adds and one record moved thrice",
       [](File& f, Person& p) {
         for (int r = 1; r <= kPeople; r += 2) {
           f.get(r);
           f.del();
           ASSERT_EQ(ERRORCODE(), 0) << ERROR();
         }
         for (int i = 0; i < 1200; ++i) {
           f.clear();
           setStr(p.lname, 13, "A" + std::to_string(i));
           setStr(p.fname, 14, "new");
           p.tag[0] = i % 2 ? 'T' : 'X';
           p.zip = int16_t(-i);
           p.n = i;
           f.add();
           ASSERT_EQ(ERRORCODE(), 0) << ERROR();
         }
         for (char t : {'T', 'B', 'N'}) put(f, p, 2, [t](Person& q) { q.tag[0] = t; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    makePeople(dir);
    {
      People o(dir);
      o.f.stream();
      c.group(o.f, o.p);
      o.f.flush();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      // Within the same File after the commit, the keys are as a walk of
      // a fresh OPEN finds them.
      const auto now = walkKeys(o.f);
      People other(dir);
      EXPECT_TRUE(now == walkKeys(other.f));
    }
    expectKeysAsBuilt(dir);
  }
}

// An I/O layer that notes every write to a key file, by file and offset,
// and counts the journal's syncs (one per group committed).
class PageWrites : public kivo::test::CountingIo {
 public:
  std::map<std::pair<std::string, uint64_t>, int> count;
  int groups = 0;
  int open(const fs::path& p, bool c, bool t) override {
    int fd = CountingIo::open(p, c, t);
    if (fd >= 0) names_[fd] = p.filename().string();
    return fd;
  }
  bool write(int fd, uint64_t o, const void* b, size_t n) override {
    const std::string& name = names_[fd];
    if (name.size() > 4 && name[name.size() - 3] == 'K') ++count[{name, o}];
    return CountingIo::write(fd, o, b, n);
  }
  bool sync(int fd) override {
    groups += names_[fd].ends_with(".JNL");
    return CountingIo::sync(fd);
  }

 private:
  std::map<int, std::string> names_;
};

// A group that changes every record's tag (kPeople changes over a few
// dozen pages of the tag key) writes each key page it changed once (a
// group that reached its age bound under a loaded machine commits in more
// than one: once each).
TEST_F(StreamKeys, EachKeyPageIsWrittenOncePerGroup) {
  makePeople(dir);
  PageWrites io;
  kivo::test::CountingIo::Scope scope(io);
  People o(dir);
  o.f.stream();
  for (int r = 1; r <= kPeople; ++r) put(o.f, o.p, r, [](Person& q) { q.tag[0] = 'T'; });
  o.f.flush();
  ASSERT_GE(io.groups, 1);
  int pages = 0;
  for (const auto& [where, n] : io.count) {
    EXPECT_LE(n, io.groups) << where.first << " at " << where.second;
    pages += where.second > 0 ? n : 0;
  }
  EXPECT_GT(pages, 10);
  EXPECT_LT(pages, 60 * io.groups) << "a page written for each change";
}

// The tree itself, with entries so large that a page holds four and an
// inner node five children: a few hundred entries make a tree five levels
// deep.  Batches of random inserts and erases (with changes taken back in
// the same batch) leave the entries of a model set, found by walks that
// check every node against the separators above it; the pages written at
// commit open again as a sound tree with the same entries.
TEST_F(StreamKeys, BatchedChangesSplitAndFreeNodesAtEveryLevel) {
  constexpr uint32_t kSize = 1000;
  auto entry = [](uint32_t v) {
    std::vector<uint8_t> e(kSize, ' ');
    kivo::store::fmt::put32(e.data(), __builtin_bswap32(v));
    return e;
  };
  const fs::path p = dir / "T.K01";
  KeyFile k(posixIo(), "T.K01", kSize, 77);
  k.build(p, nullptr, 0, 1);
  std::set<uint32_t> model;
  std::mt19937 rng(26);
  auto walk = [&](KeyFile& t) {
    std::vector<uint32_t> got;
    std::vector<uint8_t> at(kSize, 0), out(kSize);
    for (bool strict = false; t.first(at.data(), strict, out.data()); strict = true) {
      got.push_back(__builtin_bswap32(kivo::store::fmt::get32(out.data())));
      at = out;
      if (got.size() > model.size() + 1) break;
    }
    return got;
  };
  // Rounds that grow the tree, thin it out, empty it and grow it again.
  const std::pair<int, int> rounds[] = {{400, 0}, {300, 200}, {50, 300}, {0, 1000}, {600, 50}, {200, 400}};
  uint64_t gen = 1;
  for (const auto& [adds, drops] : rounds) {
    SCOPED_TRACE("adds " + std::to_string(adds) + ", drops " + std::to_string(drops));
    k.deferChanges(true);
    std::set<uint32_t> after = model;
    for (int i = 0; i < adds; ++i) {
      uint32_t v = rng() % 5000;
      if (!after.insert(v).second) continue;
      ASSERT_TRUE(k.insert(entry(v).data()));
      if (i % 7 == 0) {  // taken back and made again
        ASSERT_TRUE(k.erase(entry(v).data()));
        ASSERT_TRUE(k.insert(entry(v).data()));
      }
      if (i % 11 == 0) {  // taken back for good
        ASSERT_TRUE(k.erase(entry(v).data()));
        after.erase(v);
      }
    }
    std::vector<uint32_t> present(after.begin(), after.end());
    std::shuffle(present.begin(), present.end(), rng);
    for (int i = 0; i < drops && i < int(present.size()); ++i) {
      ASSERT_TRUE(k.erase(entry(present[size_t(i)]).data()));
      after.erase(present[size_t(i)]);
    }
    model = after;
    k.commit(++gen);
    k.deferChanges(false);
    EXPECT_EQ(k.count(), model.size());
    EXPECT_EQ(walk(k), std::vector<uint32_t>(model.begin(), model.end()));
    KeyFile again(posixIo(), "T.K01", kSize, 77);
    ASSERT_EQ(again.open(p, gen), KeyFile::State::Sound);
    EXPECT_EQ(walk(again), std::vector<uint32_t>(model.begin(), model.end()));
  }
}

// An erase of an entry that is not there is damage, found when the batch is
// applied: 46 naming the key file.
TEST_F(StreamKeys, ABatchThatErasesAMissingEntryIsDamage) {
  constexpr uint32_t kSize = 8;
  const fs::path p = dir / "T.K01";
  for (int twice : {0, 1}) {
    SCOPED_TRACE(twice ? "erased twice" : "never there");
    KeyFile k(posixIo(), "T.K01", kSize, 77);
    std::vector<uint8_t> a(kSize, 'a'), b(kSize, 'b');
    k.build(p, a.data(), 1, 1);
    k.deferChanges(true);
    if (twice) {
      EXPECT_TRUE(k.erase(a.data()));
      EXPECT_TRUE(k.erase(a.data()));
    } else {
      EXPECT_TRUE(k.erase(b.data()));
    }
    try {
      k.applyChanges();
      ADD_FAILURE() << "no fault";
    } catch (const StoreFault& sf) {
      EXPECT_EQ(sf.code, kivo::kKeyFileMustBeRebuilt);
      EXPECT_NE(sf.text.find("T.K01"), std::string::npos) << sf.text;
    }
  }
}

// The group under test for the crash trials: every tag "N" to "T", every
// zip moved, n one more.
void tagGroup(File& f, Person& p) {
  f.stream();
  for (int r = 1; r <= kPeople; ++r)
    put(f, p, r, [](Person& q) {
      q.tag[0] = 'T';
      q.zip = int16_t(1000 + q.zip);
      q.n += 1;
    });
  f.flush();
}

// Whether every record is as before the group (0) or after it (1); -1 when
// the records differ among themselves or one is torn.
int stateOf(File& f, Person& p) {
  int state = -2;
  for (int r = 1; r <= kPeople; ++r) {
    f.get(r);
    if (ERRORCODE() != 0) return -1;
    const int s = p.n;
    const bool whole = (s == 0 && p.tag[0] == 'N' && p.zip == r % 50) ||
                       (s == 1 && p.tag[0] == 'T' && p.zip == 1000 + r % 50);
    if (!whole || (state != -2 && s != state)) return -1;
    state = s;
  }
  return state;
}

// A failing I/O layer cuts the group's writes at every write call and at
// bytes all through: the files open (after BUILD when asked), every record
// is as before or as after the whole group, and the keys are as BUILD makes
// them.
TEST_F(StreamKeys, TornWritesOfAGroupWithManyKeyChangesPerPage) {
  fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makePeople(pristine);
  int before = 0, after = 0, rebuilds = 0;
  auto group = [](const fs::path& w) {
    People o(w);
    tagGroup(o.f, o.p);
    const bool flushed = ERRORCODE() == 0;
    o.f.close();
    return flushed;
  };
  const int trials = eachTornWrite(pristine, work, 4093, group, [&](bool flushed) {
    {
      People o(work);
      const bool rebuilt = ERRORCODE() == kivo::kKeyFileMustBeRebuilt;
      if (rebuilt) o.f.build();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      rebuilds += rebuilt;
      const int s = stateOf(o.f, o.p);
      EXPECT_TRUE(s == 0 || s == 1) << "the group is there in part";
      if (flushed) {
        EXPECT_EQ(s, 1);
      }
      before += s == 0;
      after += s == 1;
    }
    expectKeysAsBuilt(work);
  });
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 1);
  RecordProperty("trials", trials);
  RecordProperty("key_rebuilds", rebuilds);
}

// A writer that flips every tag group after group is killed at random
// moments: every record is whole (its tag, zip and n agree), none is older
// than the last FLUSH the writer reported, and the keys are as BUILD makes
// them once OPEN (and BUILD when it asks) has run.
TEST_F(StreamKeys, KillNineDuringGroupsOfManyKeyChanges) {
  makePeople(dir);
  std::mt19937 rng(2626);
  int flushedRound = 0, rebuilds = 0;
  constexpr int kTrials = 8;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Each message: the round a FLUSH has just made durable.
    auto done = killedWhileWriting<int>(useconds_t(30000 + rng() % 250000), [&](auto report) {
      People o(dir);
      if (ERRORCODE() == kivo::kKeyFileMustBeRebuilt) o.f.build();
      for (;;) {
        o.f.get(1);
        const int round = o.p.n + 1;
        o.f.stream();
        for (int r = 1; r <= kPeople; ++r) {
          o.f.get(r);
          o.p.n = round;
          o.p.tag[0] = round % 2 ? 'T' : 'N';
          o.p.zip = int16_t(round % 2 ? 1000 + r : r);
          o.f.put();
          if (ERRORCODE() != 0) _exit(1);
        }
        o.f.flush();
        report(round);
      }
    });
    if (!done.empty()) flushedRound = done.back();
    People o(dir);
    const bool rebuilt = ERRORCODE() == kivo::kKeyFileMustBeRebuilt;
    if (rebuilt) o.f.build();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    rebuilds += rebuilt;
    std::set<int> rounds;
    for (int r = 1; r <= kPeople; ++r) {
      o.f.get(r);
      ASSERT_EQ(ERRORCODE(), 0);
      const int n = o.p.n;
      const bool whole = n == 0 ? o.p.tag[0] == 'N' && o.p.zip == r % 50
                                : o.p.tag[0] == (n % 2 ? 'T' : 'N') && o.p.zip == (n % 2 ? 1000 + r : r);
      ASSERT_TRUE(whole) << "record " << r << " is torn at round " << n;
      EXPECT_GE(n, flushedRound) << "record " << r << " lost a flushed round";
      rounds.insert(n);
    }
    // A round commits in groups: at most the round in progress and the one before.
    EXPECT_LE(rounds.size(), 2u);
    o.f.close();
    expectKeysAsBuilt(dir);
  }
  RecordProperty("trials", kTrials);
  RecordProperty("key_rebuilds", rebuilds);
}

}  // namespace
}  // namespace storetest
