/*
 * Checks the declarations of the ten record files and then how their records are stored and found
 * again. The first tests compare the declarations with the expected order, attributes and layout,
 * and a template then takes every file type through adding, reopening, lookup by each key and
 * refusal of duplicates. The later tests pin single rules, such as which values must be unique and
 * how the tag order runs. A record goes in and out through the file object's own buffers: a test
 * sets fields, calls the file and reads ERRORCODE() before it trusts the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// The directory must be set before create(). A failed ASSERT leaves only this function, so the
// calling test runs on.
template <typename T>
void createIn(T& f, const fs::path& dir) {
  f.file.setDirectory(dir);
  f.file.create();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

}  // namespace

TEST(Declarations, OpeningOrderAndAttributes) {
  std::vector<std::string> names;
  for (const auto* d : allDecls()) names.push_back(d->name);
  EXPECT_EQ(names, (std::vector<std::string>{"CNAMES", "M2C2M", "MNAMES", "TOPICS", "MAST1",
                                             "BUILDS", "DOW", "STATESCG", "LETTERS", "CTYPES"}));
  for (const auto* d : allDecls()) {
    SCOPED_TRACE(d->name);
    // All files reclaim but TOPICS and DOW, and below only MNAMES and LETTERS have a memo; a new
    // file needs its place in these rules and in the list above.
    EXPECT_EQ(d->reclaim, d->name != "TOPICS" && d->name != "DOW");
    EXPECT_EQ(d->memoSize != 0, d->name == "MNAMES" || d->name == "LETTERS");
    // Fields lie end to end and fill the record.
    uint32_t off = 0;
    for (const auto& f : d->fields) {
      EXPECT_EQ(f.offset, off) << f.name;
      off += f.width;
    }
    // With the offsets checked one by one, this last sum shows that no bytes are left over after
    // the last field.
    EXPECT_EQ(off, d->recordSize);
  }
  // A name is found in any case and gives the one declaration object itself, so the addresses can
  // be compared; an unknown name gives null.
  EXPECT_EQ(findDecl("mnames"), &mnamesDecl());
  EXPECT_EQ(findDecl("NOSUCH"), nullptr);
}

// Every field of record n (1, 2, ...) gets a value of its own: strings in
// small letters (the lookups below type them in capitals), numbers below
// and above zero.
void fillRecord(const store::FileDecl& d, uint8_t* rec, int n) {
  for (const auto& f : d.fields) {
    uint8_t* p = rec + f.offset;
    switch (f.type) {
      case store::FieldType::String:
        // The step of 7 keeps the records apart: at offset 0 the first letters are h, o, v and c
        // for records 1 to 4.
        for (uint32_t i = 0; i < f.width; ++i) p[i] = uint8_t('a' + (n * 7 + int(i) + int(f.offset)) % 26);
        break;
      // 40, 80, 120 and 160 for the four records used; from 7 on the value would no longer fit the
      // byte.
      case store::FieldType::Byte: p[0] = uint8_t(n * 40); break;
      case store::FieldType::Short: {
        // Odd records are negative: -1000, 2000, -3000 and 4000, so a key on the number has to
        // sort both signs.
        const int16_t v = int16_t(n % 2 ? -1000 * n : 1000 * n);
        std::memcpy(p, &v, 2);
        break;
      }
      case store::FieldType::Long:
      case store::FieldType::LongArray:
        // A Long is handled as an array of one. Each further element adds its byte offset, so
        // record 1 holds -100000, -99996 and so on, and elements that changed places would be
        // noticed.
        for (uint32_t i = 0; i + 4 <= f.width; i += 4) {
          const int32_t v = (n % 2 ? -100000 : 100000) * n + int32_t(i);
          // Copied bytewise because a field's offset need not suit the alignment of its type.
          std::memcpy(p + i, &v, 4);
        }
        break;
    }
  }
}

// Stores three records in file class T's file, opens it again and reads
// each back whole (record and memo) through every key, from a buffer that
// holds nothing but the key's components, typed in capitals; a file
// without keys by record number.
template <typename T>
void storeAndReadThroughEveryKey() {
  TempFolder tmp;
  const store::FileDecl* d = nullptr;
  std::vector<std::vector<uint8_t>> records, memos;
  {
    // This file object lives only in the block, so everything read further down comes from the
    // disk and not from buffers left over.
    T f;
    d = &f.file.decl();
    SCOPED_TRACE(d->name);
    createIn(f, tmp.path);
    auto* rec = static_cast<uint8_t*>(f.file.record());
    auto* memo = static_cast<uint8_t*>(f.file.memo());
    for (int n = 1; n <= 3; ++n) {
      f.file.clear();
      fillRecord(*d, rec, n);
      // The memo is filled with one letter per record, b, c or d; files without a memo give a null
      // pointer and skip this.
      if (memo) std::memset(memo, 'a' + n, d->memoSize);
      f.file.add();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      // The copy is taken after the add, from the buffer, and is what every later read is compared
      // with.
      records.emplace_back(rec, rec + d->recordSize);
      if (memo) memos.emplace_back(memo, memo + d->memoSize);
    }
  }
  T f;
  d = &f.file.decl();  // the first file's declaration went with it
  SCOPED_TRACE(d->name);
  f.file.setDirectory(tmp.path);
  f.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();  // the key files made by ADD are sound
  auto* rec = static_cast<uint8_t*>(f.file.record());
  auto* memo = static_cast<uint8_t*>(f.file.memo());
  // n counts from 0 as the copies do, while the file's record numbers count from 1. A failed
  // ASSERT here ends only this check.
  auto expectRecord = [&](size_t n, const std::string& how) {
    ASSERT_EQ(ERRORCODE(), 0) << how << ": " << ERROR();
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + d->recordSize), records[n]) << how;
    if (memo) {
      EXPECT_EQ(std::vector<uint8_t>(memo, memo + d->memoSize), memos[n]) << how;
    }
  };
  for (size_t n = 0; n < records.size(); ++n) {
    f.file.clear();
    f.file.get(int32_t(n + 1));
    expectRecord(n, "record number " + std::to_string(n + 1));
    for (const auto& kd : d->keys) {
      f.file.clear();
      for (int c : kd.components) {
        const auto& fd = d->fields[size_t(c)];
        for (uint32_t i = 0; i < fd.width; ++i) {
          const uint8_t b = records[n][fd.offset + i];
          // Only strings are put in capitals. A number's bytes must stay as they are, since one
          // that happens to look like a small letter would become another value.
          rec[fd.offset + i] = fd.type == store::FieldType::String ? cp437::upper(b) : b;
        }
      }
      f.file.get(f.file.key(kd.name));
      expectRecord(n, kd.name + " of record " + std::to_string(n + 1));
    }
  }
  // Each key lists every record once.
  for (const auto& kd : d->keys) {
    f.file.set(f.file.key(kd.name));
    int read = 0;
    // set() stands before the first record in the key's order, so the first next() reads it; the
    // error at the end of the file ends the loop.
    for (f.file.next(); ERRORCODE() == 0; f.file.next()) ++read;
    EXPECT_EQ(read, 3) << kd.name;
  }
  // A new record that shares the components of one key with record 1 (in
  // capitals) is refused when a unique key's components are among them.
  for (const auto& kd : d->keys) {
    // Marks the fields in which the new record will equal record 1; all others hold the values of
    // record 4, which no stored record has.
    std::vector<bool> shared(d->fields.size());
    f.file.clear();
    fillRecord(*d, rec, 4);
    for (int c : kd.components) {
      const auto& fd = d->fields[size_t(c)];
      shared[size_t(c)] = true;
      for (uint32_t i = 0; i < fd.width; ++i) {
        const uint8_t b = records[0][fd.offset + i];
        rec[fd.offset + i] = fd.type == store::FieldType::String ? cp437::upper(b) : b;
      }
    }
    bool refused = false;
    // Not only the key at hand matters. If it has the fields A and B and another, unique key has
    // only A, then sharing A and B repeats that one too, and the add must be refused.
    for (const auto& other : d->keys)
      if (other.unique && std::all_of(other.components.begin(), other.components.end(),
                                      [&](int c) { return shared[size_t(c)]; }))
        refused = true;
    f.file.add();
    EXPECT_EQ(ERRORCODE(), refused ? 40 : 0) << kd.name << ": " << ERROR();
    // An accepted record is taken out again, so that the next key starts from the same three.
    if (ERRORCODE() == 0) f.file.del();
    EXPECT_EQ(f.file.records(), 3) << kd.name;
  }
}

// The types are those of allDecls(), but written out by hand: a new file type is only tested when
// it gets a line here.
TEST(Declarations, EveryRecordComesBackWholeThroughEveryKey) {
  storeAndReadThroughEveryKey<CNAMES>();
  storeAndReadThroughEveryKey<M2C2M>();
  storeAndReadThroughEveryKey<MNAMES>();
  storeAndReadThroughEveryKey<TOPICS>();
  storeAndReadThroughEveryKey<MAST1>();
  storeAndReadThroughEveryKey<BUILDS>();
  storeAndReadThroughEveryKey<DOW>();
  storeAndReadThroughEveryKey<STATESCG>();
  storeAndReadThroughEveryKey<LETTERS>();
  storeAndReadThroughEveryKey<CTYPES>();
}

TEST(Records, BuffersStartBlankAndKeysHaveTheirNames) {
  MNAMES m;
  EXPECT_TRUE(m.RECORD.LNAME.isBlank());
  EXPECT_TRUE(m.NOTES.LINE[10].isBlank());
  EXPECT_EQ(m.RECORD.ZIP4, 0);
  // The file works directly on the object's RECORD and memo, so setting a field is all that is
  // needed before a call, and a get changes those same fields.
  EXPECT_EQ(m.file.record(), &m.RECORD);
  EXPECT_EQ(m.file.memo(), &m.NOTES);
  EXPECT_EQ(m.NAMEK.decl().name, "NAMEK");
  EXPECT_EQ(m.TAGK.decl().name, "TAGK");
  // The number is fixed here beside the name, so a key put in or moved ahead of it is noticed.
  EXPECT_EQ(m.TAGK.number(), 7);
  LETTERS l;
  EXPECT_EQ(l.file.memo(), &l.LTEXT);
  EXPECT_EQ(l.LDESCK.number(), 2);
  TOPICS t;
  EXPECT_EQ(int32_t{t.RECORD.ST_MAP[3]}, 0);  // a copy: the packed field is not aligned for a reference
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
  // The refused add left the buffer as it was, so one changed field makes a complete new record:
  // SMITH, Anne, OH02.
  m.RECORD.FNAME = "Anne";  // another first name is another member
  m.file.add();
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
}

TEST(Records, AMembershipPairIsStoredOnceInEitherKeyOrder) {
  TempFolder tmp;
  M2C2M mc;
  createIn(mc, tmp.path);
  // Only 1A. with OHSR is repeated, once in small letters and once exactly. A pair that shares
  // just the class code or just the member code is new, so three of the five are stored.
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
  // MCODEK covers both codes, with the member's first, so both are set before the lookup.
  mc.file.get(mc.MCODEK);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
}

TEST(Records, LetterCodesIgnoreCase) {
  TempFolder tmp;
  LETTERS l;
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
  // The refused add must not have written over the stored letter, so its description is still the
  // first.
  EXPECT_EQ(l.RECORD.LDESC.clip(), "first");
}

TEST(Records, TagOrderListsUntaggedThenTaggedEachByLastName) {
  TempFolder tmp;
  MNAMES m;
  createIn(m, tmp.path);
  // Given out of order and with one name in small letters: sorted by bytes, "baker" would come
  // after "Young".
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
  // The key goes by tag first, and N sorts before T, so the untagged members come out ahead of all
  // tagged ones.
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
  // Typed in small letters, while the record was stored with capitals.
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
  // Read from the raw bytes, because a field that had moved would still read back right by its
  // name while records already on disk would no longer fit.
  EXPECT_EQ(std::string(raw + 268, 4), "2312");
  EXPECT_EQ(std::string(raw + 40, 25), std::string(25, ' '));
  // FIELD11K holds the blank value for it.
  m.file.clear();
  // clear() has made the field blank, so this looks for the blank value, and the one record has
  // it.
  m.file.get(m.FIELD11K);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(m.RECORD.LNAME.clip(), "Doe");
}

TEST(Records, LettersMadeByOneProgramOpenInTheOther) {
  TempFolder tmp;
  {
    // There is no close() here: the end of the block alone has to leave a file that the second
    // object can open.
    LETTERS made;
    createIn(made, tmp.path);
    made.RECORD.LCODE = "1";
    made.RECORD.LDESC = "Thanks";
    made.LTEXT.LINE[0] = "Thank you.\xFF";
    made.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  LETTERS lib;
  lib.file.setDirectory(tmp.path);
  lib.file.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();  // sound keys, no rebuild
  lib.file.clear();
  lib.RECORD.LCODE = "1";
  lib.file.get(lib.LCODEK);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  // clip() takes off the blanks that fill the line but must leave the FF byte at the end of the
  // text.
  EXPECT_EQ(lib.LTEXT.LINE[0].clip(), "Thank you.\xFF");
}
