/*
 * Checks KeyRange, which takes the records whose key begins with a given value, letters in any
 * case, and walks, counts or deletes them. The fixture gives each of its tests the same six pairs
 * in a new M2C2M file, with codes that differ in case or only in their last character. A range
 * reads through the file's own record buffer, so what it stands on is seen in m.RECORD, and a
 * count or a move changes that buffer. The last test declares a small file of its own, to check
 * keys that hold signed numbers.
 */
#include "shared/data/keyrange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "support/tempdir.h"

using namespace kivo;
using namespace kivo::data;

namespace {

using kivo::test::TempFolder;

// The folder is declared before the file, so the file object is destroyed first, while its folder
// is still there.
struct KeyRanges : ::testing::Test {
  TempFolder tmp;
  M2C2M m;
  void SetUp() override {
    m.file.setDirectory(tmp.path);
    m.file.create();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    for (auto [cc, mc] : {std::pair{"1A.", "NYSR"}, {"1a1", "nysr"}, {"1A.", "alsr"}, {"2B,", "NYSR"},
                          {"1B,", "NyJr"}, {"1A,", "TX02"}}) {
      m.file.clear();
      m.RECORD.CCODE = cc;
      m.RECORD.MCODE = mc;
      m.file.add();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
  }
  // The pairs a range walks, in its order.
  std::vector<std::string> walk(const KeyRange& r) {
    // setBefore() stands in front of the range, so the first next() gives its first record; the
    // pairs are read from the buffer after each step.
    std::vector<std::string> seen;
    r.setBefore();
    while (r.next()) seen.push_back(m.RECORD.CCODE.clip() + "/" + m.RECORD.MCODE.clip());
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();  // the end of the range is no error
    return seen;
  }
};

// "1a" stops inside the code and so takes four pairs: 1A, then the two of 1A. and then 1a1, as a
// comma sorts before a full stop and that before a digit. 1B, lies outside.
TEST_F(KeyRanges, ARangeHoldsOneValueInAnyCaseAndEndsAtTheNext) {
  struct Case { store::Key* key; const char* value; std::vector<std::string> seen; } cases[] = {
      {&m.MCODEK, "NYSR", {"1A./NYSR", "1a1/nysr", "2B,/NYSR"}},
      {&m.MCODEK, "nysr", {"1A./NYSR", "1a1/nysr", "2B,/NYSR"}},
      {&m.CCODEK, "1A.", {"1A./alsr", "1A./NYSR"}},
      {&m.CCODEK, "1a", {"1A,/TX02", "1A./alsr", "1A./NYSR", "1a1/nysr"}},  // inside the code
      {&m.MCODEK, "NYSR2B,", {"2B,/NYSR"}},                                 // two components
      {&m.MCODEK, "NYJ", {"1B,/NyJr"}},
      {&m.MCODEK, "ZZ99", {}},
  };
  for (const auto& c : cases) {
    const KeyRange r(*c.key, c.value);
    EXPECT_EQ(walk(r), c.seen) << c.value;
    // Counted with the range that was just walked to its end: the count does not depend on where
    // the file stands.
    EXPECT_EQ(r.count(), int(c.seen.size())) << c.value;
    EXPECT_TRUE(m.RECORD.CCODE.isBlank()) << "records() leaves the buffer cleared";
  }
}

TEST_F(KeyRanges, TheLastRecordOfARangeIsBeforeItsEnd) {
  const KeyRange r(m.MCODEK, "nysr");
  r.setAfter();
  m.file.previous();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(m.RECORD.CCODE.clip(), "2B,");
  // holds() judges the record now in the buffer, so it turns false by a plain next() of the file.
  EXPECT_TRUE(r.holds());
  m.file.next();
  EXPECT_FALSE(r.holds());  // TX02, the next member
}

TEST_F(KeyRanges, DeleteAllTakesTheRangeAndNothingElse) {
  // Three of the six pairs have this member code in some case; those of alsr, NyJr and TX02 stay,
  // and the first of them is the one pair left under 1A.
  EXPECT_TRUE(KeyRange(m.MCODEK, "NySr").deleteAll());
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(m.file.records(), 3);
  EXPECT_EQ(KeyRange(m.MCODEK, "NYSR").count(), 0);
  EXPECT_EQ(KeyRange(m.CCODEK, "1A.").count(), 1);
}

TEST(KeyRange, NumberComponentsCompareAsTheKeyOrdersThem) {
  store::FileDecl d;
  d.name = "NUMS";
  d.recordSize = 4;
  d.fields = {{"N", store::FieldType::Short, 0, 2}, {"S", store::FieldType::String, 2, 2}};
  d.keys = {{"NK", {0, 1}, false}};
  struct { int16_t n; char s[2]; } rec{};
  store::File f(d, &rec);
  TempFolder tmp;
  f.setDirectory(tmp.path);
  f.create();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  // 259 has the same low byte as 3, and -5 and -3 lie below zero: comparing single bytes instead
  // of whole signed numbers would put them in the wrong place or range.
  for (int16_t n : {int16_t(-5), int16_t(3), int16_t(-3), int16_t(3), int16_t(300), int16_t(256 + 3)}) {
    rec.n = n;
    std::memcpy(rec.s, "ab", 2);
    f.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  // A number goes into a range's value as its two bytes in memory, not as digits.
  auto value = [](int16_t n) { return std::string(reinterpret_cast<const char*>(&n), 2); };
  EXPECT_EQ(KeyRange(f.key("NK"), value(3)).count(), 2);
  EXPECT_EQ(KeyRange(f.key("NK"), value(-3)).count(), 1);
  EXPECT_EQ(KeyRange(f.key("NK"), value(-5) + "AB").count(), 1);
  // A value must be a prefix of the key that does not end inside a number.
  EXPECT_THROW(KeyRange(f.key("NK"), std::string(1, '\3')), std::logic_error);
  // Two bytes of number and three letters are one byte more than the whole key, which has four.
  EXPECT_THROW(KeyRange(f.key("NK"), value(3) + "abc"), std::logic_error);
}

}  // namespace
