// An import is one change: killed at any step of moving its files in or at a
// random instant, or with the disk full, the folder holds the members,
// committees and memberships from before with their notes, or those after.
#include <gtest/gtest.h>

#include "../kivodb/crash.h"
#include "roster_helpers.h"
#include "runtime/base/error.h"
#include "shared/data/records.h"

using namespace kivotest;

namespace {

class ImportTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    const RosterFiles& fix = fixtureRoster();
    trial.pristine = referenceOnlyFolder(t.path / "pristine");
    trial.db = t.path / "db";
    Result first = importRoster(trial.pristine, fix);
    ASSERT_EQ(first.rc, 0) << first.err;
    // Every member carries a note of its own, so that a members file paired
    // with another's notes shows.
    {
      kivo::data::MNAMES m;
      m.file.setDirectory(trial.pristine);
      m.file.open();
      ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
      m.file.setRecordOrder();
      for (m.file.next(); kivo::ERRORCODE() == 0; m.file.next()) {
        m.NOTES.LINE[0] = "Note of " + m.RECORD.FIELD5.clip();
        m.RECORD.TAG = "T";
        m.file.put();
        ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
      }
      m.file.close();
    }
    // The next roster: one member gone with her seats, one party changed.
    const std::string legislators = writeLegislators(fix, t.path, [](YAML::Node& m) {
      if (bioguide(m) == "R000005") return false;
      if (bioguide(m) == "S000001") m["terms"][m["terms"].size() - 1]["party"] = "Independent";
      return true;
    });
    YAML::Node seats(YAML::NodeType::Map);
    for (const auto& kv : YAML::LoadFile(fix.membership())) {
      YAML::Node list(YAML::NodeType::Sequence);
      for (const auto& s : kv.second)
        if (s["bioguide"].as<std::string>() != "R000005") list.push_back(YAML::Clone(s));
      seats[kv.first.as<std::string>()] = list;
    }
    writeYaml(t.path / "membership.yaml", seats);
    trial.args = {"import-legislators", trial.db.string(), legislators, fix.committees(),
                  (t.path / "membership.yaml").string()};
    trial.prepare();
  }
  TempFolder t;
  ChangeTrial trial;
};

}  // namespace

TEST_F(ImportTrial, KilledAtEveryStepOfTheMoveHoldsTheOldRosterOrTheNew) {
  Trials r = trial.killAtEveryStep();
  r.print("import killed at each step");
  expectNoneOrAllAndBoth(r);
  // Each member kept its own note in either state.
  const Table m = dumpTable(trial.db, "MNAMES");
  for (const auto& row : m.rows) EXPECT_EQ(row.at("NOTES"), "Note of " + row.at("FIELD5"));
}

TEST_F(ImportTrial, ProgramKilledAtRandomInstantsHoldsTheOldRosterOrTheNew) {
  Trials r = trial.killAtRandomInstants(20, trial.timeOfARun(), 537);
  r.print("import program killed at random instants");
  EXPECT_EQ(r.other, 0);
}

TEST_F(ImportTrial, DiskFullAtAnyPointStoresNothingAndSaysSo) {
  Trials r = trial.fillDiskAtPoints(12);
  r.print("import with the disk full");
  EXPECT_EQ(r.other + r.all, 0);
}
