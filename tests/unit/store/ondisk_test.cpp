// The names and key values the store exports (ondisk.h) are the ones it uses:
// the files it makes carry those names, and its keys walk records in the
// order of those values.
#include "runtime/store/ondisk.h"

#include <algorithm>
#include <set>
#include <vector>

#include "fixture.h"

namespace storetest {
namespace {

using namespace kivo;
using OnDisk = TempDir;

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(FileNames, KeyNumbersInTwoBase36DigitsAndReadBack) {
  struct Case {
    int key;
    const char* file;
  } cases[] = {{1, "MNAMES.K01"}, {7, "MNAMES.K07"}, {10, "MNAMES.K0A"}, {35, "MNAMES.K0Z"}, {36, "MNAMES.K10"},
               {36 * 36 - 1, "MNAMES.KZZ"}};
  for (const Case& c : cases) {
    EXPECT_EQ(keyFileName("MNAMES", c.key), c.file);
    StoreFileName n = parseFileName(c.file);
    EXPECT_EQ(n.kind, FileKind::Key) << c.file;
    EXPECT_EQ(n.name, "MNAMES") << c.file;
    EXPECT_EQ(n.keyNumber, c.key) << c.file;
  }
  struct Named {
    std::string file;
    FileKind kind;
  } named[] = {{dataFileName("M2C2M"), FileKind::Data}, {memoFileName("M2C2M"), FileKind::Memo},
               {journalFileName("M2C2M"), FileKind::Journal}};
  for (const Named& c : named) {
    EXPECT_EQ(parseFileName(c.file).kind, c.kind) << c.file;
    EXPECT_EQ(parseFileName(c.file).name, "M2C2M") << c.file;
  }
  EXPECT_EQ(dataFileName("M2C2M"), "M2C2M.DAT");
  EXPECT_EQ(memoFileName("M2C2M"), "M2C2M.MEM");
  EXPECT_EQ(journalFileName("M2C2M"), "M2C2M.JNL");
  for (const char* other : {"MNAMES.TXT", "MNAMES.K1", "MNAMES.K0a", "MNAMES.K!1", "MNAMES.DATA", ".DAT", "MNAMES",
                            "mnames.dat", "device.prn"})
    EXPECT_EQ(parseFileName(other).kind, FileKind::None) << other;
}

TEST_F(OnDisk, TheStoreMakesTheFilesItNames) {
  // Eleven keys, so that key numbers past 9 are named too.
  FileDecl d = letterDecl();
  for (int k = 3; k <= 11; ++k) d.keys.push_back({"K" + std::to_string(k), {1}, false});
  Letter rec;
  char memo[64];
  File f(d, &rec, memo);
  f.setDirectory(dir);
  f.create();
  ASSERT_EQ(ERRORCODE(), 0);
  f.close();
  std::set<std::string> want = {dataFileName(d.name), memoFileName(d.name), journalFileName(d.name)};
  for (int k = 1; k <= 11; ++k) want.insert(keyFileName(d.name, k));
  EXPECT_EQ(filesIn(dir), want);
  EXPECT_EQ(f.dataPath(), dir / dataFileName(d.name));
  // A key file removed under its exported name is the one OPEN misses.
  fs::remove(dir / keyFileName(d.name, 10));
  f.open();
  EXPECT_EQ(ERRORCODE(), kKeyFileMustBeRebuilt);
  f.build();
  EXPECT_TRUE(fs::exists(dir / keyFileName(d.name, 10)));
}

TEST_F(OnDisk, KeysWalkRecordsInTheOrderOfTheirValues) {
  Person p;
  FileDecl d = personDecl();
  File f(d, &p);
  f.setDirectory(dir);
  f.create();
  // Negative and positive numbers whose bytes in host order sort otherwise,
  // and names that differ in case only.
  const std::initializer_list<PersonRow> rows = {
      {"Young", "Ann", 'T', 5, -7},          {"adams", "Bo", 'N', -3, 100000},
      {"Baker", "Cy", 't', 300, 0},          {"Clark", "Di", 'N', 0, -2000000000},
      {"ames", "Ed", 'T', -32768, 2000000000}, {"AMES", "ed2", 'n', 256, 1},
      {"Ames", "Fay", 'N', 1, 256}};
  addPeople(f, p, rows);
  for (const KeyDecl& kd : d.keys) {
    SCOPED_TRACE(kd.name);
    // The store's walk, as (value, record number) pairs.
    std::vector<std::pair<std::string, int32_t>> walk;
    f.set(f.key(kd.name));
    for (f.next(); ERRORCODE() == 0; f.next()) {
      std::string v = keyValue(d, kd, &p);
      EXPECT_EQ(v.size(), keyValueLength(d, kd));
      walk.emplace_back(v, f.pointer());
    }
    ASSERT_EQ(walk.size(), rows.size());
    EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end()));
    // SET at a record's value and number reads that record next.
    for (const auto& [v, recno] : walk) {
      f.get(recno);
      ASSERT_EQ(ERRORCODE(), 0);
      f.setAt(f.key(kd.name), recno);
      f.next();
      ASSERT_EQ(ERRORCODE(), 0);
      EXPECT_EQ(f.pointer(), recno);
      EXPECT_EQ(keyValue(d, kd, &p), v);
    }
  }
  // The value of NAMEK's first component (the last name) ignores case: "ames"
  // and "AMES" give the same bytes; the first names still tell them apart.
  const KeyDecl& namek = d.keys[0];
  const uint32_t lnameBytes = keyValueLength(d, namek, 1);
  EXPECT_EQ(lnameBytes, 13u);
  Person a{}, b{};
  setStr(a.lname, 13, "ames");
  setStr(a.fname, 14, "Ed");
  setStr(b.lname, 13, "AMES");
  setStr(b.fname, 14, "ed2");
  std::string va = keyValue(d, namek, &a), vb = keyValue(d, namek, &b);
  EXPECT_EQ(va.substr(0, lnameBytes), vb.substr(0, lnameBytes));
  EXPECT_NE(va, vb);
  EXPECT_EQ(keyValueLength(d, namek, 0), 0u);
  EXPECT_EQ(keyValueLength(d, namek, 5), keyValueLength(d, namek));
}

}  // namespace
}  // namespace storetest
