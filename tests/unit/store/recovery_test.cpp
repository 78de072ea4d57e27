// Recovery from the journal: it never takes a file back to an older state,
// damage in its middle is reported naming it, a reader never writes the
// folder, and a memo file or journal of another data file is refused.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "crashkit.h"
#include "support/readonly_io.h"
#include "runtime/store/format.h"
#include "runtime/store/header.h"
#include "runtime/store/journal.h"

namespace storetest {
namespace {

using kivo::test::ReadOnlyIo;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary | std::ios::trunc) << s; }
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = slurp(e.path());
  return m;
}
void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to);
}

// What the last versionsIn's OPEN reported.
int openCode;
std::string openText;

// The versions every record holds, read through the given kind of OPEN;
// empty when OPEN fails (openCode and openText say why).
std::vector<int> versionsIn(const fs::path& dir, bool readOnly) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  if (readOnly) f.openReadOnly();
  else f.open();
  openCode = ERRORCODE();
  openText = ERROR();
  if (ERRORCODE() == kivo::kKeyFileMustBeRebuilt && !readOnly) f.build();
  if (!f.isOpen() || (ERRORCODE() && ERRORCODE() != kivo::kKeyFileMustBeRebuilt)) return {};
  std::vector<int> v(kRecords + 1, 0);
  for (int r = 1; r <= kRecords; ++r) {
    f.get(r);
    v[size_t(r)] = versionOf(l, memo, r);
  }
  return v;
}

// Offsets of the journal's records.
std::vector<size_t> recordsOf(const std::string& j) {
  return scanJournal(reinterpret_cast<const uint8_t*>(j.data()), j.size()).records;
}

// A file in d whose data file stands `behind` statements behind its journal
// of `puts` (as after a writer that died with its writes still in memory and
// a restore of the data file alone).
void makeBehind(const fs::path& d, int puts, int behind) {
  fs::create_directories(d);
  makeFile(d);
  putsThenDie(d, puts, puts - behind);
  fs::rename(d / "OLD.DAT", d / "LETTERS.DAT");
  fs::rename(d / "OLD.MEM", d / "LETTERS.MEM");
}

// ---- recovery never rolls a file back ---------------------------------------

class Recovery : public TempDir {};

// The journal holds 60 applied statements; a byte changed in any of them, or
// the journal cut at any of them, must leave every record at its newest
// version, for a writer's OPEN and a reader's alike.
TEST_F(Recovery, DamageOrACutInAJournalOfAppliedStatementsLosesNothing) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  constexpr int kPuts = 60;
  putsThenDie(pristine, kPuts);
  const std::vector<int> newest = versionsAfter(kPuts);
  const std::string jnl = slurp(pristine / "LETTERS.JNL");
  const std::vector<size_t> recs = recordsOf(jnl);
  ASSERT_EQ(recs.size(), size_t(kPuts));
  int trials = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    size_t end = i + 1 < recs.size() ? recs[i + 1] : jnl.size();
    struct Harm {
      const char* what;
      std::string journal;
    };
    std::string flipped = jnl;
    flipped[recs[i] + (end - recs[i]) / 2] ^= 0x21;
    for (const Harm& h : {Harm{"byte changed", flipped}, Harm{"cut at the record", jnl.substr(0, recs[i])},
                          Harm{"cut inside the record", jnl.substr(0, (recs[i] + end) / 2)}}) {
      SCOPED_TRACE(std::string(h.what) + " in record " + std::to_string(i));
      for (bool readOnly : {true, false}) {
        copyFolder(pristine, work);
        spit(work / "LETTERS.JNL", h.journal);
        ReadOnlyIo ro;
        if (readOnly) setIo(&ro);
        std::vector<int> v = versionsIn(work, readOnly);
        setIo(nullptr);
        ASSERT_EQ(v, newest) << openText;
        EXPECT_EQ(ro.attempts, 0);
        ++trials;
      }
      EXPECT_TRUE(recordsOf(slurp(work / "LETTERS.JNL")).empty()) << "the writer's OPEN began a new lap";
    }
  }
  RecordProperty("trials", trials);
}

// The data file stands 30 statements behind its journal (as after a writer
// that died with its writes still in memory and a restore of the data file
// alone): recovery applies exactly those 30, also when a record it already
// has is damaged; damage among the 30 is reported and nothing is written; a
// reader is told that recovery is needed.
TEST_F(Recovery, DamageThatHidesStatementsTheDataLacksIsReportedAndNothingWritten) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  constexpr int kPuts = 60, kBehind = 30;
  makeBehind(pristine, kPuts, kBehind);
  const std::string jnl = slurp(pristine / "LETTERS.JNL");
  const std::vector<size_t> recs = recordsOf(jnl);
  ASSERT_EQ(recs.size(), size_t(kPuts));

  // Whole: a reader is told, a writer recovers all.
  copyFolder(pristine, work);
  {
    ReadOnlyIo ro;
    setIo(&ro);
    EXPECT_TRUE(versionsIn(work, true).empty());
    setIo(nullptr);
    EXPECT_EQ(openCode, kRecoveryNeeded);
    EXPECT_EQ(openText, "RECOVERY NEEDED: LETTERS.JNL");
    EXPECT_EQ(ro.attempts, 0);
  }
  EXPECT_EQ(versionsIn(work, false), versionsAfter(kPuts));

  int trials = 0;
  for (size_t i = 0; i + 1 < recs.size(); ++i) {
    const bool hides = i >= size_t(kPuts - kBehind);  // one of the statements the data lacks
    SCOPED_TRACE("byte changed in record " + std::to_string(i) + (hides ? " (lacking)" : " (in place)"));
    copyFolder(pristine, work);
    std::string d = jnl;
    d[recs[i] + 9] ^= 0x10;  // in the counter
    spit(work / "LETTERS.JNL", d);
    const auto before = snapshot(work);
    EXPECT_TRUE(versionsIn(work, true).empty());
    EXPECT_EQ(openCode, hides ? kDamagedFile : kRecoveryNeeded);
    EXPECT_EQ(openText, hides ? "DAMAGED JOURNAL: LETTERS.JNL" : "RECOVERY NEEDED: LETTERS.JNL");
    EXPECT_EQ(snapshot(work), before) << "a reader writes nothing";
    if (hides) {
      EXPECT_TRUE(versionsIn(work, false).empty());
      EXPECT_EQ(openCode, kDamagedFile);
      EXPECT_EQ(openText, "DAMAGED JOURNAL: LETTERS.JNL");
      EXPECT_EQ(snapshot(work), before) << "nothing written";
    } else {
      EXPECT_EQ(versionsIn(work, false), versionsAfter(kPuts)) << openText;
      EXPECT_TRUE(recordsOf(slurp(work / "LETTERS.JNL")).empty());
    }
    trials += 2;
  }
  // The last record damaged looks like a torn write: the others are applied.
  copyFolder(pristine, work);
  std::string d = jnl;
  d[recs.back() + 9] ^= 0x10;
  spit(work / "LETTERS.JNL", d);
  EXPECT_EQ(versionsIn(work, false), versionsAfter(kPuts - 1));
  RecordProperty("trials", trials + 1);
}

// Recovery itself cut off at every write (the layer fails from that byte on,
// as at a power loss during OPEN): the next OPEN still brings every record to
// its newest version, for a journal the data file is behind and for a
// damaged journal it is already past.
TEST_F(Recovery, RecoveryCutOffAtAnyWriteIsFinishedByTheNextOpen) {
  const fs::path behind = dir / "behind", past = dir / "past", work = dir / "work";
  constexpr int kPuts = 40, kBehind = 25;
  makeBehind(behind, kPuts, kBehind);
  fs::create_directories(past);
  makeFile(past);
  putsThenDie(past, kPuts);
  {
    std::string j = slurp(past / "LETTERS.JNL");
    j[recordsOf(j)[10] + 9] ^= 0x10;
    spit(past / "LETTERS.JNL", j);
  }
  int trials = 0;
  for (const fs::path& pristine : {behind, past}) {
    SCOPED_TRACE(pristine.filename().string());
    for (long budget = 0;; budget += 61) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      copyFolder(pristine, work);
      TornIo torn(budget);
      setIo(&torn);
      versionsIn(work, false);
      setIo(nullptr);
      ASSERT_EQ(versionsIn(work, false), versionsAfter(kPuts)) << openText;
      ++trials;
      if (!torn.dead()) break;  // the budget covered the whole recovery
    }
  }
  RecordProperty("trials", trials);
}

// ---- readers never write ----------------------------------------------------

TEST_F(Recovery, AReaderWritesNothingWhateverStateTheFilesAreIn) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  putsThenDie(pristine, 12);
  const std::vector<int> newest = versionsAfter(12);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> harm;
    int openCode;
    bool keysWalk;  // the description key can be walked
  };
  std::vector<Case> cases = {
      {"a journal of applied statements", [](const fs::path&) {}, 0, true},
      {"no journal", [](const fs::path& d) { fs::remove(d / "LETTERS.JNL"); }, 0, true},
      {"K02 missing", [](const fs::path& d) { fs::remove(d / "LETTERS.K02"); }, kivo::kKeyFileMustBeRebuilt, false},
      {"the K02 root (a leaf) damaged",
       [](const fs::path& d) {
         std::string k = slurp(d / "LETTERS.K02");
         k[4096 + 200] ^= 0x11;
         spit(d / "LETTERS.K02", k);
       },
       kivo::kKeyFileMustBeRebuilt, false},
      {"the sequence word left odd by a writer",
       [](const fs::path& d) {
         std::string s = slurp(d / "LETTERS.DAT");
         s[dat::kSeqAt] |= 1;
         spit(d / "LETTERS.DAT", s);
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copyFolder(pristine, work);
    c.harm(work);
    const auto before = snapshot(work);
    ReadOnlyIo ro;
    setIo(&ro);
    {
      Letter l;
      char memo[64];
      File f(letterDecl(), &l, memo);
      f.setDirectory(work);
      f.openReadOnly();
      EXPECT_EQ(ERRORCODE(), c.openCode) << ERROR();
      EXPECT_TRUE(f.isReadOnly());
      int n = 0;
      f.setRecordOrder();
      while (!f.eof()) {
        f.next();
        EXPECT_EQ(versionOf(l, memo, f.pointer()), newest[size_t(f.pointer())]);
        ++n;
      }
      EXPECT_EQ(n, kRecords);
      EXPECT_EQ(f.keyUsable(f.key(2)), c.openCode == 0);
      int inKey = 0;
      try {
        f.set(f.key(2));
        while (!f.eof()) {
          f.next();
          ++inKey;
        }
      } catch (const kivo::Halt& h) {
        EXPECT_EQ(h.text, "KEY FILE MUST BE REBUILT: LETTERS.K02");
      }
      EXPECT_EQ(inKey == kRecords, c.keysWalk);
      f.get(3);
      try {
        f.put();
        ADD_FAILURE() << "PUT on a file opened for reading";
      } catch (const kivo::Halt& h) {
        EXPECT_EQ(h.text, "FILE OPEN FOR READING ONLY: LETTERS.DAT");
      }
      EXPECT_THROW(f.build(), kivo::Halt);
      f.close();
    }
    setIo(nullptr);
    EXPECT_EQ(ro.attempts, 0);
    EXPECT_EQ(snapshot(work), before);
  }
}

// ---- files that belong together ---------------------------------------------

TEST_F(Recovery, AMemoFileOrJournalOfAnotherDataFileIsRefused) {
  const fs::path a = dir / "a", b = dir / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  makeFile(a);
  makeFile(b);  // the same records, another file
  putsThenDie(b, 5);
  struct Case {
    const char* what;
    const char* file;
    const char* text;
  };
  for (const Case& c : {Case{"memo file", "LETTERS.MEM", "MEMO FILE OF ANOTHER DATA FILE: LETTERS.MEM"},
                        Case{"journal", "LETTERS.JNL", "JOURNAL OF ANOTHER DATA FILE: LETTERS.JNL"}}) {
    SCOPED_TRACE(c.what);
    const fs::path work = dir / "work";
    copyFolder(a, work);
    fs::copy_file(b / c.file, work / c.file, fs::copy_options::overwrite_existing);
    const auto before = snapshot(work);
    for (bool readOnly : {true, false}) {
      EXPECT_TRUE(versionsIn(work, readOnly).empty());
      EXPECT_EQ(openCode, kDamagedFile);
      EXPECT_EQ(openText, c.text);
    }
    EXPECT_EQ(snapshot(work), before);
  }
}

// Another process moved a new data file in over the one this File has open
// (as kivodb load and import do): a write to the old one would be lost with
// it, so it halts; reads of the old one still work; OPEN again sees the new.
// Under STREAM the files may be moved while a group of writes is open: its
// commit (here at FLUSH) halts the same way.  On NFS the old file keeps a
// hidden name while a process of the same machine has it open, so its link
// count tells nothing: the name leading to another file does.
TEST_F(Recovery, AWriteToADataFileMovedAsideHaltsInsteadOfBeingLost) {
  for (int variant : {0, 1, 2}) {
    const bool streamed = variant == 1, keptAside = variant == 2;
    SCOPED_TRACE(streamed ? "streamed" : keptAside ? "old file kept under a hidden name" : "plain");
    fs::remove_all(dir);
    const fs::path in = dir / "in", fresh = dir / "fresh";
    fs::create_directories(in);
    makeFile(in);
    fs::create_directories(fresh);
    makeFile(fresh);
    putsThenDie(fresh, 3);
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    f.setDirectory(in);
    f.open();
    ASSERT_EQ(ERRORCODE(), 0);
    if (streamed) {
      f.stream();
      f.get(putTarget(1));
      stamp(l, memo, putTarget(1), 7);
      f.put();  // staged in the open group
      ASSERT_EQ(ERRORCODE(), 0);
    }
    for (const char* name : {"LETTERS.DAT", "LETTERS.MEM", "LETTERS.K01", "LETTERS.K02", "LETTERS.JNL"}) {
      if (keptAside) fs::create_hard_link(in / name, dir / (std::string(".nfs-") + name));
      fs::rename(fresh / name, in / name);
    }
    const auto moved = snapshot(in);
    f.get(putTarget(0));
    EXPECT_EQ(versionOf(l, memo, putTarget(0)), 0) << "the old file, as it was";
    stamp(l, memo, putTarget(0), 7);
    try {
      f.put();
      if (streamed) f.flush();
      ADD_FAILURE() << "a write went to a file no longer in the folder";
    } catch (const kivo::Halt& h) {
      EXPECT_EQ(h.statement, streamed ? "ERROR IN FLUSH" : "ERROR IN PUT");
      EXPECT_EQ(h.text, "DATA FILE REPLACED: LETTERS.DAT (open it again)");
      EXPECT_EQ(ERRORCODE(), kFileReplaced);
    }
    EXPECT_EQ(snapshot(in), moved);
    EXPECT_EQ(versionsIn(in, false), versionsAfter(3));
  }
}

// Journals of the layout that appended from the file's start (records
// "KJR2", cut to nothing at each checkpoint) are still recovered from, also
// with a torn last record; a writer's OPEN leaves the journal in the present
// layout, whose blocks later laps reuse.
TEST_F(Recovery, JournalsOfTheAppendingLayoutStillRecover) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  constexpr int kPuts = 8, kBehind = 5;
  makeBehind(pristine, kPuts, kBehind);
  const std::string j = slurp(pristine / "LETTERS.JNL");
  std::string appended;
  std::vector<size_t> at;
  for (size_t r : recordsOf(j)) {
    uint32_t len;
    std::memcpy(&len, &j[r + jnl::kLengthAt], 4);
    std::string rec = j.substr(r, len);
    const uint32_t magic = jnl::kMagicV2, zero = 0;
    std::memcpy(&rec[jnl::kMagicAt], &magic, 4);
    std::memcpy(&rec[jnl::kLapAt], &zero, 4);
    std::memcpy(&rec[len - 4], &magic, 4);
    uint64_t sum = fmt::checksum(reinterpret_cast<const uint8_t*>(rec.data()), len - jnl::kTrail);
    std::memcpy(&rec[len - jnl::kTrail], &sum, 8);
    at.push_back(appended.size());
    appended += rec;
  }
  ASSERT_EQ(at.size(), size_t(kPuts));
  struct Case {
    const char* what;
    std::string journal;
    int puts;  // the statements the files hold after recovery
  };
  for (const Case& c : {Case{"whole", appended, kPuts},
                        Case{"its last record torn", appended.substr(0, at.back() + 30), kPuts - 1}}) {
    SCOPED_TRACE(c.what);
    copyFolder(pristine, work);
    spit(work / "LETTERS.JNL", c.journal);
    EXPECT_TRUE(versionsIn(work, true).empty());
    EXPECT_EQ(openText, "RECOVERY NEEDED: LETTERS.JNL");
    EXPECT_EQ(versionsIn(work, false), versionsAfter(c.puts)) << openText;
    const std::string now = slurp(work / "LETTERS.JNL");
    EXPECT_EQ(journalHead(reinterpret_cast<const uint8_t*>(now.data()), now.size()).layout, JournalLayout::Laps);
    EXPECT_TRUE(recordsOf(now).empty());
    // Written again and left in the journal: the next OPEN finds it.
    putsThenDie(work, 1);
    std::vector<int> want = versionsAfter(c.puts);
    want[size_t(putTarget(0))]++;
    EXPECT_EQ(versionsIn(work, true), want) << openText;
  }
}

// Files written before data files carried an id (version 1, journal records
// "KJR1") are still read and written.
TEST_F(Recovery, FilesOfTheFirstFormatStillOpen) {
  makeFile(dir);
  putsThenDie(dir, 8);
  auto reseal = [](std::string& s, uint32_t versionAt, uint32_t idAt, uint32_t sumAt) {
    uint32_t one = 1;
    std::memcpy(&s[versionAt], &one, 4);
    std::memset(&s[idAt], 0, 8);
    uint64_t sum = fmt::checksum(reinterpret_cast<const uint8_t*>(s.data()), sumAt);
    std::memcpy(&s[sumAt], &sum, 8);
  };
  std::string d = slurp(dir / "LETTERS.DAT"), m = slurp(dir / "LETTERS.MEM");
  reseal(d, dat::kVersionAt, dat::kFileIdAt, dat::kChecksumAt);
  reseal(m, mem::kVersionAt, mem::kFileIdAt, mem::kChecksumAt);
  spit(dir / "LETTERS.DAT", d);
  spit(dir / "LETTERS.MEM", m);
  // Each journal record in the first form: no file id, regions at 40.
  std::string j = slurp(dir / "LETTERS.JNL"), old;
  for (size_t at : recordsOf(j)) {
    uint32_t len;
    std::memcpy(&len, &j[at + jnl::kLengthAt], 4);
    std::string r = j.substr(at, jnl::kFileIdAt) + j.substr(at + jnl::kHead, len - jnl::kHead);
    uint32_t magic = jnl::kMagicV1, n = uint32_t(r.size());
    std::memcpy(&r[0], &magic, 4);
    std::memcpy(&r[4], &n, 4);
    uint64_t sum = fmt::checksum(reinterpret_cast<const uint8_t*>(r.data()), n - jnl::kTrail);
    std::memcpy(&r[n - jnl::kTrail], &sum, 8);
    std::memcpy(&r[n - jnl::kTrail + 8], &n, 4);
    std::memcpy(&r[n - 4], &magic, 4);
    old += r;
  }
  spit(dir / "LETTERS.JNL", old);
  ASSERT_EQ(recordsOf(old).size(), 8u) << "the first form's records read as sound";
  EXPECT_EQ(versionsIn(dir, true), versionsAfter(8));
  {
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    f.get(2);
    stamp(l, memo, 2, 9);
    f.put();
    EXPECT_EQ(ERRORCODE(), 0);
  }
  std::vector<int> v = versionsIn(dir, false);
  ASSERT_FALSE(v.empty()) << openText;
  EXPECT_EQ(v[2], 9);
}

}  // namespace
}  // namespace storetest
