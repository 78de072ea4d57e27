// kivodb load and create --force are one change each: killed at any step of
// moving the files in or at a random instant, or with the disk full, the
// folder holds none or all of the change, and no work is left behind.
#include <gtest/gtest.h>

#include <fstream>

#include "crash.h"
#include "helpers.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "support/readonly_io.h"

using namespace kivotest;

namespace {

// Member rows first .. first+n-1, with unique names and member codes.
fs::path memberCsv(const fs::path& p, int first, int n) {
  std::ofstream o(p, std::ios::binary);
  o << "LNAME,FNAME,MCODE,BODY,PARTY,TAG,NOTES\n";
  const char* b36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = first; i < first + n; ++i)
    o << "Name" << i % 97 << ",F" << i << "," << b36[i / 1296 % 36] << b36[i / 36 % 36] << b36[i % 36] << "X,"
      << (i % 5 ? 'H' : 'S') << ",D,N,Note of " << i << "|second line\n";
  return p;
}

void makeEmpty(const fs::path& dir) {
  TempFolder none;
  Result r = kivodb({"create", dir.string(), "--data", none.path.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
}

// A members file of 40 rows, into which the trials load 3,000 more.
class LoadTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    trial.pristine = t.path / "pristine";
    trial.db = t.path / "db";
    makeEmpty(trial.pristine);
    Result r = kivodb({"load", trial.pristine.string(), "MNAMES", memberCsv(t.path / "base.csv", 0, 40).string()});
    ASSERT_EQ(r.rc, 0) << r.err;
    trial.args = {"load", trial.db.string(), "MNAMES", memberCsv(t.path / "more.csv", 40, 3000).string()};
    trial.prepare();
  }
  TempFolder t;
  ChangeTrial trial;
};

}  // namespace

TEST_F(LoadTrial, KilledAtEveryStepOfTheMoveHoldsNoneOrAllRows) {
  Trials r = trial.killAtEveryStep();
  r.print("load killed at each step");
  expectNoneOrAllAndBoth(r);
}

TEST_F(LoadTrial, ProgramKilledAtRandomInstantsHoldsNoneOrAllRows) {
  Trials r = trial.killAtRandomInstants(16, trial.timeOfARun() * 3 / 2, 20261224);
  r.print("load program killed at random instants");
  EXPECT_EQ(r.other, 0);
}

TEST_F(LoadTrial, DiskFullAtAnyPointStoresNothingAndSaysSo) {
  Trials r = trial.fillDiskAtPoints(12);
  r.print("load with the disk full");
  EXPECT_EQ(r.other, 0);
  EXPECT_EQ(r.all, 0);
  // Room again: the same load goes through.
  copyFolder(trial.pristine, trial.db);
  EXPECT_EQ(kivodb(trial.args).rc, 0);
  EXPECT_TRUE(folderState(trial.db) == trial.after);
}

// A program that opens a file of the folder after a kill finishes the move
// the killed change had journalled, before it reads anything.
TEST_F(LoadTrial, OpeningAFileFinishesAMoveThatWasJournalled) {
  int journalled = 0;
  for (long step = 0; step < 1000; ++step) {
    copyFolder(trial.pristine, trial.db);
    if (runKilledAtStep(step, trial.args)) break;
    if (!fs::exists(trial.db / kivo::store::FolderChange::kJournal)) continue;
    ++journalled;
    {
      kivo::data::MNAMES m;
      m.file.setDirectory(trial.db);
      m.file.open();
      EXPECT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
      EXPECT_EQ(m.file.records(), 3040) << "step " << step;
    }
    EXPECT_EQ(leftovers(trial.db), "") << "step " << step;
    EXPECT_TRUE(folderState(trial.db) == trial.after) << "step " << step;
  }
  EXPECT_GT(journalled, 0);
}

// The tag of the member with first name "F<row>" as the folder holds it now.
std::string tagInFolder(const fs::path& dir, int row) {
  kivo::data::MNAMES m;
  m.file.setDirectory(dir);
  m.file.open();
  m.file.setRecordOrder();
  for (m.file.next(); kivo::ERRORCODE() == 0; m.file.next())
    if (m.RECORD.FNAME.clip() == "F" + std::to_string(row)) return m.RECORD.TAG.clip();
  return "(no such member)";
}

// kivo1 has MNAMES open while a load is killed at a step of moving its files
// in; the tag it switches afterwards is stored in the files the folder ends
// with, or refused: never reported stored and then thrown away by the rest
// of the move.
TEST_F(LoadTrial, ATagSwitchedAfterAKilledMoveIsStoredInTheNewFilesOrRefused) {
  int stored = 0, refused = 0, lost = 0;
  for (long step = 0; step < 1000; ++step) {
    copyFolder(trial.pristine, trial.db);
    kivo::data::MNAMES m;  // the running program's file, open before the load
    m.file.setDirectory(trial.db);
    m.file.open();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
    const bool ended = runKilledAtStep(step, trial.args);
    // The tag switch: read member 7, tag it, store it.
    bool ok = false;
    std::string why;
    try {
      m.file.setRecordOrder();
      for (m.file.next(); kivo::ERRORCODE() == 0 && m.RECORD.FNAME.clip() != "F7";) m.file.next();
      m.RECORD.TAG = "T";
      m.file.put();
      ok = kivo::ERRORCODE() == 0;
      why = kivo::ERROR();
    } catch (const kivo::Halt& h) {
      why = h.text;
    }
    m.file.close();
    const std::string tag = tagInFolder(trial.db, 7);
    if (ok) {
      ++stored;
      EXPECT_EQ(tag, "T") << "step " << step << ": the stored tag was lost";
      lost += tag != "T";
    } else {
      ++refused;
      EXPECT_NE(why.find("DATA FILE REPLACED: MNAMES.DAT"), std::string::npos) << "step " << step << ": " << why;
    }
    EXPECT_EQ(leftovers(trial.db), "") << "step " << step;
    if (ended) break;
  }
  std::printf("tag switch after a killed load: %d stored, %d refused, %d lost\n", stored, refused, lost);
  EXPECT_GT(refused, 0);
  EXPECT_GT(stored, 0);
}

// After a load killed at a step after its commit point (its journal of moves
// on disk), the commands that only read (check, dump, info, backup) say so
// and write nothing; rebuild finishes it.
TEST_F(LoadTrial, ReadingCommandsReportAKilledMoveAndLeaveItAsItIs) {
  int journalled = 0;
  for (long step = 0; step < 1000; ++step) {
    copyFolder(trial.pristine, trial.db);
    if (runKilledAtStep(step, trial.args)) break;
    if (!kivo::store::changeWaiting(trial.db)) continue;
    ++journalled;
    const auto before = snapshot(trial.db);
    kivo::test::ReadOnlyIo io;
    kivo::store::setIo(&io);
    Result check = kivodb({"check", trial.db.string()});
    Result dump = kivodb({"dump", trial.db.string(), "MNAMES"});
    Result info = kivodb({"info", trial.db.string()});
    const fs::path archive = t.path / "backup.tar.gz";
    Result backup = kivodb({"backup", trial.db.string(), archive.string()});
    kivo::store::setIo(nullptr);
    EXPECT_EQ(info.rc, 1) << "step " << step;
    EXPECT_NE(info.out.find("  An interrupted change is waiting: kivodb rebuild finishes it\n"), std::string::npos)
        << "step " << step << "\n" << info.out;
    EXPECT_EQ(backup.rc, 1) << "step " << step;
    EXPECT_NE(backup.err.find("An interrupted change is waiting: kivodb rebuild finishes it; nothing was written"),
              std::string::npos)
        << "step " << step << "\n" << backup.err;
    EXPECT_FALSE(fs::exists(archive)) << "step " << step;
    EXPECT_EQ(check.rc, 1) << "step " << step;
    EXPECT_NE(check.out.find("An interrupted change is waiting: kivodb rebuild finishes it\n"), std::string::npos)
        << "step " << step << "\n" << check.out;
    EXPECT_EQ(check.out.find("All files sound."), std::string::npos) << check.out;
    EXPECT_NE(dump.err.find("An interrupted change is waiting"), std::string::npos) << dump.err;
    EXPECT_EQ(io.attempts, 0) << "step " << step;
    EXPECT_EQ(snapshot(trial.db), before) << "step " << step;
    EXPECT_TRUE(kivo::store::changeWaiting(trial.db)) << "step " << step;
    Result rebuild = kivodb({"rebuild", trial.db.string()});
    EXPECT_EQ(rebuild.rc, 0) << rebuild.err;
    EXPECT_FALSE(kivo::store::changeWaiting(trial.db));
    EXPECT_EQ(kivodb({"check", trial.db.string()}).rc, 0) << "step " << step;
    EXPECT_TRUE(folderState(trial.db) == trial.after) << "step " << step;
  }
  std::printf("check, dump, info and backup after a killed load: %d trials with the move journalled\n", journalled);
  EXPECT_GT(journalled, 0);
}

TEST(LoadTogether, TwoLoadsStartedTogetherBothStoreAllTheirRows) {
  TempFolder t;
  const fs::path db = t.path / "db";
  makeEmpty(db);
  const fs::path a = memberCsv(t.path / "a.csv", 0, 1500), b = memberCsv(t.path / "b.csv", 1500, 1500);
  Trials r;
  for (int trial = 0; trial < 10; ++trial) {
    fs::remove_all(db);
    makeEmpty(db);
    int rcA = -1, rcB = -1;
    std::thread ta([&] { runProgramKilledAfter(std::chrono::seconds(60), {"load", db.string(), "MNAMES", a.string()}, &rcA); });
    std::thread tb([&] { runProgramKilledAfter(std::chrono::seconds(60), {"load", db.string(), "MNAMES", b.string()}, &rcB); });
    ta.join();
    tb.join();
    EXPECT_EQ(rcA, 0);
    EXPECT_EQ(rcB, 0);
    Result d = kivodb({"dump", db.string(), "MNAMES"});
    const long rows = std::count(d.out.begin(), d.out.end(), '\n') - 1;
    if (rows == 3000) ++r.all;
    else ++r.other;
    EXPECT_EQ(rows, 3000) << "trial " << trial;
    EXPECT_EQ(leftovers(db), "");
  }
  r.print("two loads started together");
}

TEST(CreateForce, KilledAtEveryStepHoldsTheOldFilesOrTheNew) {
  TempFolder t;
  ChangeTrial trial;
  trial.pristine = t.path / "pristine";
  trial.db = t.path / "db";
  ASSERT_EQ(kivodb({"create", trial.pristine.string()}).rc, 0);
  writeFile(t.path / "b.csv", "BCODE,BNAME\nZ,Extra building\n");
  writeFile(t.path / "l.csv", "LCODE,LDESC,LTEXT\nZ,Own letter,Dear Sir|text\n");
  ASSERT_EQ(kivodb({"load", trial.pristine.string(), "BUILDS", (t.path / "b.csv").string()}).rc, 0);
  ASSERT_EQ(kivodb({"load", trial.pristine.string(), "LETTERS", (t.path / "l.csv").string()}).rc, 0);
  trial.args = {"create", trial.db.string(), "--force"};
  trial.prepare();
  Trials r = trial.killAtEveryStep();
  r.print("create --force killed at each step");
  expectNoneOrAllAndBoth(r);
  Trials full = trial.fillDiskAtPoints(8);
  full.print("create --force with the disk full");
  EXPECT_EQ(full.other + full.all, 0);
}
