// Bulk writing: records written straight into the files and the keys built
// by sort at the end give the file that adding them one by one gives, and
// runs of equal values of a unique key are reported, not stored silently.
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "runtime/store/sorter.h"

namespace storetest {
namespace {

using kivo::ERRORCODE;

// Person i of a series: names that share last names and differ in case,
// tags, and numbers of both signs, so every key has runs of equal values.
void personAt(Person& p, int i) {
  std::memset(&p, 0, sizeof p);
  setStr(p.lname, 13, (i % 3 ? "Lee" : "LEE") + std::to_string(i % 17));
  setStr(p.fname, 14, "F" + std::to_string(i));
  p.tag[0] = i % 4 ? 'N' : 'T';
  p.zip = int16_t(i % 11 - 5);
  p.n = i % 7 - 3;
}

// Everything a program can see of the file: every record by number, and
// each key's order of record numbers.
std::string everything(File& f, Person& p) {
  std::string s = "records " + std::to_string(f.records()) + "\n";
  f.setRecordOrder();
  while (!f.eof()) {
    f.next();
    s += std::to_string(f.pointer()) + ":" + std::string(reinterpret_cast<const char*>(&p), sizeof p) + "\n";
  }
  for (const char* k : {"NAMEK", "TAGK", "ZIPK", "NK"}) {
    f.set(f.key(k));
    while (!f.eof()) {
      f.next();
      s += std::to_string(f.pointer()) + " ";
    }
    s += "| ";
  }
  return s;
}

class Bulk : public TempDir {
 protected:
  // A file of `before` people of which every third is then deleted, so that
  // ADD takes deleted record numbers first.
  void start(File& f, Person& p, const fs::path& in, int before) {
    fs::create_directories(in);
    f.setDirectory(in);
    f.create();
    f.stream();
    for (int i = 0; i < before; ++i) {
      personAt(p, i);
      f.add();
      ASSERT_EQ(ERRORCODE(), 0);
    }
    for (int r = 1; r <= before; r += 3) {
      f.get(r);
      f.del();
      ASSERT_EQ(ERRORCODE(), 0);
    }
    f.flush();
  }
};

TEST_F(Bulk, RecordsAndKeysAreWhatAddingOneByOneGives) {
  struct Case {
    const char* what;
    int before, added;
    bool reclaim;
  } cases[] = {
      {"a new file", 0, 3000, true},
      {"a file with deleted records to take first", 300, 2000, true},
      {"more deleted records than new ones", 300, 40, true},
      {"a file that appends only", 300, 500, false},
      {"nothing added", 300, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDecl d = personDecl();
    d.reclaim = c.reclaim;
    Person pa, pb;
    File one(d, &pa), bulk(d, &pb);
    start(one, pa, dir / c.what / "one", c.before);
    start(bulk, pb, dir / c.what / "bulk", c.before);
    std::vector<int32_t> added;
    one.stream();
    for (int i = 0; i < c.added; ++i) {
      personAt(pa, 100000 + i);
      one.add();
      ASSERT_EQ(ERRORCODE(), 0);
      added.push_back(one.pointer());
    }
    one.flush();
    bulk.close();
    bulk.open();
    ASSERT_EQ(ERRORCODE(), 0);
    bulk.beginBulk(false);
    std::vector<int32_t> numbers;
    for (int i = 0; i < c.added; ++i) {
      personAt(pb, 100000 + i);
      bulk.bulkAdd();
      numbers.push_back(bulk.pointer());
    }
    int runs = 0;
    bulk.endBulk([&](int, const std::vector<uint32_t>&) { ++runs; });
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(runs, 0);
    const std::string want = everything(one, pa);
    EXPECT_EQ(everything(bulk, pb), want);
    // The record numbers given are those ADD gave, in the same order.
    EXPECT_EQ(numbers, added);
    // Opened again, the key files are sound and match (no BUILD asked for).
    bulk.close();
    bulk.open();
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(everything(bulk, pb), want);
    // And they are the ones BUILD makes.
    bulk.build();
    EXPECT_EQ(everything(bulk, pb), want);
    // The next ADD takes the number it takes after the adds one by one.
    personAt(pa, 7);
    personAt(pb, 7);
    one.add();
    bulk.add();
    EXPECT_EQ(bulk.pointer(), one.pointer());
    bulk.close();
    one.close();
  }
}

TEST_F(Bulk, AFreshFileTakesThePlaceOfCreateAndItsMemosTravelWithTheirRecords) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.beginBulk(true);
  ASSERT_EQ(ERRORCODE(), 0);
  for (int i = 0; i < 90; ++i) {
    f.clear();
    l.code[0] = char('!' + i);
    setStr(l.desc, 40, "letter " + std::to_string(89 - i));
    std::memset(memo, 'a' + i % 26, sizeof memo);
    f.bulkAdd();
  }
  f.endBulk();
  f.close();
  f.open();
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(f.records(), 90);
  f.set(f.key("LDESCK"));
  f.next();
  EXPECT_EQ(clip(l.desc, 40), "letter 0");
  EXPECT_EQ(l.code[0], char('!' + 89));
  EXPECT_EQ(std::string(memo, sizeof memo), std::string(sizeof memo, char('a' + 89 % 26)));
}

TEST_F(Bulk, RunsOfAUniqueKeysValueAreReportedWithTheirRecordNumbers) {
  Person p;
  File f(personDecl(), &p);
  start(f, p, dir, 0);
  addPeople(f, p, {{"Adams", "Ann", 'N', 1, 1}, {"Baker", "Bob", 'N', 2, 2}});
  f.beginBulk(false);
  for (PersonRow r : std::initializer_list<PersonRow>{{"Cole", "Cy", 'T', 1, 1},
                                                       {"ADAMS", "ANN", 'T', 1, 1},  // as record 1, in capitals
                                                       {"Cole", "Cy", 'N', 3, 3},
                                                       {"Dunn", "Di", 'N', 1, 1},
                                                       {"cole", "cy", 'N', 4, 4}}) {
    setPerson(f, p, r);
    f.bulkAdd();
  }
  std::vector<std::string> runs;
  f.endBulk([&](int key, const std::vector<uint32_t>& recnos) {
    std::string s = f.key(key).decl().name + ":";
    for (uint32_t r : recnos) s += " " + std::to_string(r);
    runs.push_back(s);
  });
  ASSERT_EQ(ERRORCODE(), 0);
  // NAMEK only: the other keys allow duplicates.
  EXPECT_EQ(runs, (std::vector<std::string>{"NAMEK: 1 4", "NAMEK: 3 5 7"}));
}

// Entries beyond the sort's memory are sorted in runs on a scratch file
// and merged: the key files are the same, a unique value repeated far apart
// (in different runs) is still found, and no scratch file stays behind.
TEST_F(Bulk, EntriesSortedInRunsGiveTheSameKeysAndFindDuplicatesAcrossRuns) {
  struct Budget {
    explicit Budget(size_t b) { setSortBudget(b); }
    ~Budget() { setSortBudget(0); }
  };
  Person pa, pb;
  File inMemory(personDecl(), &pa), inRuns(personDecl(), &pb);
  std::vector<std::string> runs[2];
  int which = 0;
  for (File* f : {&inMemory, &inRuns}) {
    Person& p = f == &inMemory ? pa : pb;
    const fs::path in = dir / (f == &inMemory ? "memory" : "runs");
    fs::create_directories(in);
    f->setDirectory(in);
    std::optional<Budget> small;
    if (f == &inRuns) small.emplace(4096);
    f->beginBulk(true);
    for (int i = 0; i < 5000; ++i) {
      personAt(p, i);
      if (i == 4990) {  // the name of person 7, in other letters
        setStr(p.lname, 13, "LEE7");
        setStr(p.fname, 14, "f7");
      }
      f->bulkAdd();
    }
    f->endBulk([&](int key, const std::vector<uint32_t>& recnos) {
      std::string s = std::to_string(key) + ":";
      for (uint32_t r : recnos) s += " " + std::to_string(r);
      runs[which].push_back(s);
    });
    ASSERT_EQ(ERRORCODE(), 0);
    ++which;
    for (const auto& e : fs::directory_iterator(in))
      EXPECT_EQ(e.path().filename().string().rfind(".kivo-sort", 0), std::string::npos) << e.path();
  }
  EXPECT_EQ(runs[0], (std::vector<std::string>{"1: 8 4991"}));
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(everything(inRuns, pb), everything(inMemory, pa));
  // BUILD sorts in runs as well, to the same files.
  {
    Budget small(4096);
    inMemory.build();
    ASSERT_EQ(ERRORCODE(), 0);
  }
  EXPECT_EQ(everything(inMemory, pa), everything(inRuns, pb));
  inRuns.close();
  inRuns.open();
  EXPECT_EQ(ERRORCODE(), 0);
}

TEST_F(Bulk, OtherStatementsHaltWhileABulkWriteIsOpen) {
  Person p;
  File f(personDecl(), &p);
  start(f, p, dir, 10);
  f.beginBulk(false);
  personAt(p, 50);
  f.bulkAdd();
  EXPECT_THROW(f.add(), kivo::Halt);
  EXPECT_THROW(f.get(2), kivo::Halt);
  EXPECT_THROW(f.set(f.key("NAMEK")), kivo::Halt);
  // A bulk write that never ended leaves nothing the program could use, and
  // bulkAdd without beginBulk halts.
  f.close();
  EXPECT_THROW(f.bulkAdd(), kivo::Halt);
  EXPECT_THROW(f.endBulk(), kivo::Halt);
}

}  // namespace
}  // namespace storetest
