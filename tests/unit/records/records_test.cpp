#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "support/tempdir.h"

using namespace kivo;
using namespace kivo::data;
namespace fs = std::filesystem;

namespace {

using kivo::test::TempFolder;

template <typename T>
void createIn(T& f, const fs::path& dir) {
  f.file.setDirectory(dir);
  f.file.create();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

std::vector<std::string> keyNames(const store::FileDecl& d) {
  std::vector<std::string> v;
  for (const auto& k : d.keys) v.push_back(k.name);
  return v;
}

}  // namespace

TEST(Declarations, OpeningOrderAndAttributesPerProgram) {
  std::vector<std::string> names;
  for (const auto* d : allDecls()) names.push_back(d->name);
  EXPECT_EQ(names, (std::vector<std::string>{"CNAMES", "M2C2M", "MNAMES", "TOPICS", "MAST1",
                                             "BUILDS", "DOW", "STATESCG", "LETTERS", "CTYPES"}));
  for (const auto* d : allDecls()) {
    SCOPED_TRACE(d->name);
    EXPECT_EQ(d->create, d->name == "TOPICS");
    EXPECT_EQ(d->reclaim, d->name != "TOPICS" && d->name != "DOW");
    EXPECT_EQ(d->memoSize != 0, d->name == "MNAMES" || d->name == "LETTERS");
    // Fields lie end to end and fill the record.
    uint32_t off = 0;
    for (const auto& f : d->fields) {
      EXPECT_EQ(f.offset, off) << f.name;
      off += f.width;
    }
    EXPECT_EQ(off, d->recordSize);
  }
  EXPECT_FALSE(lettersDecl(Program::Kivo1).create);
  EXPECT_TRUE(lettersDecl(Program::Kivol).create);
  EXPECT_TRUE(findDecl("LETTERS", Program::Kivol)->create);
  EXPECT_EQ(findDecl("mnames"), &mnamesDecl());
  EXPECT_EQ(findDecl("NOSUCH"), nullptr);
}

TEST(Declarations, KeysWithComponentsAndUniqueness) {
  struct Case {
    const store::FileDecl* d;
    std::vector<std::string> keys;
    std::vector<bool> unique;
    std::string memo;
    uint32_t memoSize;
  } cases[] = {
      {&mnamesDecl(), {"NAMEK", "MCODEK", "BODYK", "PARTYK", "FIELD11K", "LNAMEK", "TAGK"},
       {true, true, false, false, false, false, false}, "NOTES", 550},
      {&cnamesDecl(), {"CNAMEK", "CCODEK", "MAINK", "CTYPEK", "BODYK"},
       {true, true, false, false, false}, "", 0},
      {&m2c2mDecl(), {"CCODEK", "MCODEK"}, {true, true}, "", 0},
      {&topicsDecl(), {"TOPICK", "TOPICNRK"}, {true, true}, "", 0},
      {&mast1Decl(), {}, {}, "", 0},
      {&buildsDecl(), {"BCODEK"}, {true}, "", 0},
      {&dowDecl(), {}, {}, "", 0},
      {&statescgDecl(), {"STNAMEK", "STCODEK"}, {true, true}, "", 0},
      {&lettersDecl(), {"LCODEK", "LDESCK"}, {true, false}, "LTEXT", 2640},
      {&ctypesDecl(), {"TCODEK"}, {true}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d->name);
    EXPECT_EQ(keyNames(*c.d), c.keys);
    for (size_t i = 0; i < c.d->keys.size() && i < c.unique.size(); ++i)
      EXPECT_EQ(c.d->keys[i].unique, c.unique[i]) << c.keys[i];
    EXPECT_EQ(c.d->memoName, c.memo);
    EXPECT_EQ(c.d->memoSize, c.memoSize);
  }
  // Components in key order, e.g. BODYK is BODY then LNAME, M2C2M's keys mirror each other.
  auto comp = [](const store::FileDecl& d, int key) {
    std::string s;
    for (int i : d.keys[size_t(key)].components) s += d.fields[size_t(i)].name + "+";
    return s;
  };
  EXPECT_EQ(comp(mnamesDecl(), 0), "LNAME+FNAME+");
  EXPECT_EQ(comp(mnamesDecl(), 2), "BODY+LNAME+");
  EXPECT_EQ(comp(mnamesDecl(), 6), "TAG+LNAME+");
  EXPECT_EQ(comp(cnamesDecl(), 3), "CTYPE+CCODE+");
  EXPECT_EQ(comp(cnamesDecl(), 4), "BODY+CCODE+");
  EXPECT_EQ(comp(m2c2mDecl(), 0), "CCODE+MCODE+");
  EXPECT_EQ(comp(m2c2mDecl(), 1), "MCODE+CCODE+");
}

TEST(Records, BuffersStartBlankAndKeysHaveTheirNames) {
  MNAMES m;
  EXPECT_TRUE(m.RECORD.LNAME.isBlank());
  EXPECT_TRUE(m.NOTES.LINE[10].isBlank());
  EXPECT_EQ(m.RECORD.ZIP4, 0);
  EXPECT_EQ(m.file.record(), &m.RECORD);
  EXPECT_EQ(m.file.memo(), &m.NOTES);
  EXPECT_EQ(m.NAMEK.decl().name, "NAMEK");
  EXPECT_EQ(m.TAGK.decl().name, "TAGK");
  EXPECT_EQ(m.TAGK.number(), 7);
  LETTERS l(Program::Kivol);
  EXPECT_TRUE(l.file.decl().create);
  EXPECT_EQ(l.file.memo(), &l.LTEXT);
  EXPECT_EQ(l.LDESCK.number(), 2);
  TOPICS t;
  EXPECT_EQ(t.RECORD.ST_MAP[3], 0);
  EXPECT_EQ(t.TOPICNRK.decl().name, "TOPICNRK");
}

TEST(Records, MemberNamesAreUniqueRegardlessOfCase) {
  TempFolder tmp;
  MNAMES m;
  createIn(m, tmp.path);
  m.file.clear();
  m.RECORD.LNAME = "Smith";
  m.RECORD.FNAME = "Anna";
  m.RECORD.MCODE = "OH01";
  m.file.add();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  m.file.clear();
  m.RECORD.LNAME = "SMITH";
  m.RECORD.FNAME = "anna";
  m.RECORD.MCODE = "OH02";
  m.file.add();
  EXPECT_EQ(ERRORCODE(), 40);
  EXPECT_EQ(m.file.records(), 1);
  m.RECORD.FNAME = "Anne";  // another first name is another member
  m.file.add();
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
}

TEST(Records, AMembershipPairIsStoredOnceInEitherKeyOrder) {
  TempFolder tmp;
  M2C2M mc;
  createIn(mc, tmp.path);
  struct Case { const char *ccode, *mcode; int code; } cases[] = {
      {"1A.", "OHSR", 0}, {"1a.", "ohsr", 40}, {"1A1", "OHSR", 0}, {"1A.", "OHJR", 0},
      {"1A.", "OHSR", 40}};
  for (const auto& c : cases) {
    mc.file.clear();
    mc.RECORD.CCODE = c.ccode;
    mc.RECORD.MCODE = c.mcode;
    mc.file.add();
    EXPECT_EQ(ERRORCODE(), c.code) << c.ccode << " " << c.mcode;
  }
  EXPECT_EQ(mc.file.records(), 3);
  // Looking the pair up from the member's side finds the one record.
  mc.file.clear();
  mc.RECORD.MCODE = "OHSR";
  mc.RECORD.CCODE = "1A.";
  mc.file.get(mc.MCODEK);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
}

TEST(Records, LetterCodesIgnoreCase) {
  TempFolder tmp;
  LETTERS l(Program::Kivol);
  createIn(l, tmp.path);
  l.file.clear();
  l.RECORD.LCODE = "a";
  l.RECORD.LDESC = "first";
  l.file.add();
  ASSERT_EQ(ERRORCODE(), 0);
  l.RECORD.LCODE = "A";
  l.RECORD.LDESC = "second";
  l.file.add();
  EXPECT_EQ(ERRORCODE(), 40);
  l.file.clear();
  l.RECORD.LCODE = "A";
  l.file.get(l.LCODEK);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(l.RECORD.LDESC.clip(), "first");
}

TEST(Records, TagOrderListsUntaggedThenTaggedEachByLastName) {
  TempFolder tmp;
  MNAMES m;
  createIn(m, tmp.path);
  struct Row { const char *last, *tag, *code; } rows[] = {
      {"Young", "T", "AK01"}, {"Adams", "N", "NC12"}, {"baker", "T", "CA01"},
      {"Cole", "N", "OK04"}, {"Allen", "T", "GA12"}};
  for (const auto& r : rows) {
    m.file.clear();
    m.RECORD.LNAME = r.last;
    m.RECORD.FNAME = "X";
    m.RECORD.TAG = r.tag;
    m.RECORD.MCODE = r.code;
    m.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  m.file.set(m.TAGK);
  std::vector<std::string> order;
  for (;;) {
    m.file.next();
    if (ERRORCODE()) break;
    order.push_back(m.RECORD.TAG.clip() + m.RECORD.LNAME.clip());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"NAdams", "NCole", "TAllen", "Tbaker", "TYoung"}));
}

TEST(Records, AMemberWithBlankUnusedFieldsIsCompleteAndTheyKeepTheirPlace) {
  TempFolder tmp;
  {
    MNAMES m;
    createIn(m, tmp.path);
    m.file.clear();
    m.RECORD.LNAME = "Doe";
    m.RECORD.FNAME = "Jane";
    m.RECORD.MCODE = "TX02";
    m.RECORD.ROOM = "2312";
    m.RECORD.ZIP4 = 4302;
    m.NOTES.LINE[0] = "first note";
    m.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    m.file.close();
  }
  MNAMES m;
  m.file.setDirectory(tmp.path);
  m.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  m.file.clear();
  m.RECORD.MCODE = "tx02";
  m.file.get(m.MCODEK);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_TRUE(m.RECORD.FIELD5.isBlank());
  EXPECT_TRUE(m.RECORD.FIELD6.isBlank());
  EXPECT_TRUE(m.RECORD.FIELD11.isBlank());
  EXPECT_TRUE(m.RECORD.FIELD14.isBlank());
  EXPECT_EQ(m.RECORD.ROOM.clip(), "2312");
  EXPECT_EQ(m.RECORD.ZIP4, 4302);
  EXPECT_EQ(m.NOTES.LINE[0].clip(), "first note");
  // The bytes sit at the declared offsets.
  const auto* raw = reinterpret_cast<const char*>(&m.RECORD);
  EXPECT_EQ(std::string(raw + 268, 4), "2312");
  EXPECT_EQ(std::string(raw + 40, 25), std::string(25, ' '));
  // FIELD11K holds the blank value for it.
  m.file.clear();
  m.file.get(m.FIELD11K);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(m.RECORD.LNAME.clip(), "Doe");
}

TEST(Records, LettersMadeByOneProgramOpenInTheOther) {
  TempFolder tmp;
  {
    LETTERS made(Program::Kivo1);
    createIn(made, tmp.path);
    made.RECORD.LCODE = "1";
    made.RECORD.LDESC = "Thanks";
    made.LTEXT.LINE[0] = "Thank you.\xFF";
    made.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  LETTERS lib(Program::Kivol);
  lib.file.setDirectory(tmp.path);
  lib.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();  // sound keys, no rebuild
  lib.file.clear();
  lib.RECORD.LCODE = "1";
  lib.file.get(lib.LCODEK);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(lib.LTEXT.LINE[0].clip(), "Thank you.\xFF");
}
