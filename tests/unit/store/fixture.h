// Small declarations and a temporary folder for the store's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "runtime/base/error.h"
#include "runtime/store/store.h"
#include "support/tempdir.h"

namespace storetest {

using namespace kivo::store;
namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards (SetUp and TearDown may run
// again inside a test for a fresh folder per case).
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.emplace("kivo-store");
    dir = tmp->path;
  }
  void TearDown() override { tmp.reset(); }
  std::optional<kivo::test::TempFolder> tmp;
  fs::path dir;
};

inline FieldDecl str(const char* n, uint32_t off, uint32_t w) { return {n, FieldType::String, off, w}; }

// A letter library: code (unique), description (duplicates), a memo.
struct Letter {
  char code[1];
  char desc[40];
};
inline FileDecl letterDecl(bool reclaim = true) {
  FileDecl d;
  d.name = "LETTERS";
  d.recordSize = sizeof(Letter);
  d.fields = {str("LCODE", 0, 1), str("LDESC", 1, 40)};
  d.keys = {{"LCODEK", {0}, true}, {"LDESCK", {1}, false}};
  d.memoSize = 64;
  d.memoName = "LTEXT";
  d.reclaim = reclaim;
  return d;
}

// Membership: two codes keyed in both orders, both unique.
struct Member2 {
  char ccode[4];
  char mcode[4];
  char pos[1];
};
inline FileDecl m2cDecl() {
  FileDecl d;
  d.name = "M2C2M";
  d.recordSize = sizeof(Member2);
  d.fields = {str("CCODE", 0, 4), str("MCODE", 4, 4), str("POS", 8, 1)};
  d.keys = {{"CCODEK", {0, 1}, true}, {"MCODEK", {1, 0}, true}};
  d.reclaim = true;
  return d;
}

// Names with a status byte, a SHORT and a LONG.
#pragma pack(push, 1)
struct Person {
  char lname[13];
  char fname[14];
  char tag[1];
  int16_t zip;
  int32_t n;
};
#pragma pack(pop)
inline FileDecl personDecl() {
  FileDecl d;
  d.name = "PEOPLE";
  d.recordSize = sizeof(Person);
  d.fields = {str("LNAME", 0, 13), str("FNAME", 13, 14), str("TAG", 27, 1),
              {"ZIP", FieldType::Short, 28, 2}, {"N", FieldType::Long, 30, 4}};
  d.keys = {{"NAMEK", {0, 1}, true}, {"TAGK", {2, 0}, false}, {"ZIPK", {3}, false}, {"NK", {4}, false}};
  d.reclaim = true;
  return d;
}

inline void setStr(char* dst, size_t n, const std::string& s) {
  std::memset(dst, ' ', n);
  std::memcpy(dst, s.data(), std::min(n, s.size()));
}

// Adds one person per row to f (whose record buffer is p).
struct PersonRow {
  const char* lname;
  const char* fname;
  char tag;
  int16_t zip;
  int32_t n;
};
// The row into the record buffer p of file f.
inline void setPerson(File& f, Person& p, const PersonRow& r) {
  f.clear();
  setStr(p.lname, 13, r.lname);
  setStr(p.fname, 14, r.fname);
  p.tag[0] = r.tag;
  p.zip = r.zip;
  p.n = r.n;
}
inline void addPeople(File& f, Person& p, std::initializer_list<PersonRow> rows) {
  for (const PersonRow& r : rows) {
    setPerson(f, p, r);
    f.add();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << r.lname;
  }
}
inline std::string clip(const char* p, size_t n) {
  std::string s(p, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace storetest
