// Key files as rebuildable caches (46 and BUILD) and damaged or foreign data
// files, which must give a clear error at OPEN and never a crash.
#include <fstream>
#include <functional>
#include <vector>

#include "fixture.h"
#include "runtime/base/cp437.h"
#include "runtime/store/format.h"
#include "runtime/store/header.h"

namespace storetest {
namespace {

using kivo::ERRORCODE;
using kivo::ERROR;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}
void flipByte(const fs::path& p, size_t at) {
  std::string s = slurp(p);
  ASSERT_LT(at, s.size());
  s[at] = char(s[at] ^ 0x5A);
  spit(p, s);
}

constexpr int kFill = 200;

// A letter file with 200 records (several key pages), each with its own code.
class KeyFiles : public TempDir {
 protected:
  void fill(File& f) {
    f.create();
    int b = 0;
    for (int i = 0; i < kFill; ++i) {
      while (kivo::cp437::upper(uint8_t(b)) != b) ++b;  // one code per upper-case value
      f.clear();
      l.code[0] = char(b++);
      setStr(l.desc, 40, "desc " + std::to_string((i * 7919) % 150));
      std::memset(memo, 'a' + i % 26, 64);
      f.add();
      ASSERT_EQ(ERRORCODE(), 0) << i;
    }
  }
  // A folder holding only a freshly filled file.
  void fillAfresh() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    fill(f);
  }
  // The descriptions in key order, with their record numbers.
  std::vector<std::pair<std::string, int>> byDesc(File& f) {
    std::vector<std::pair<std::string, int>> out;
    f.set(f.key("LDESCK"));
    while (!f.eof()) {
      f.next();
      out.push_back({clip(l.desc, 40), f.pointer()});
    }
    return out;
  }
  Letter l;
  char memo[64];
};

TEST_F(KeyFiles, Missing_Damaged_StaleOrForeignKeysReport46AndBuildMendsThem) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir, File& f)> harm;
    bool otherDecl;
  };
  std::vector<Case> cases = {
      {"K01 deleted", [](const fs::path& d, File&) { fs::remove(d / "LETTERS.K01"); }, false},
      {"K02 deleted", [](const fs::path& d, File&) { fs::remove(d / "LETTERS.K02"); }, false},
      {"a byte of the K02 root page changed",
       [](const fs::path& d, File&) {
         std::string k = slurp(d / "LETTERS.K02");
         uint32_t root;
         std::memcpy(&root, &k[36], 4);  // the header names the root page
         flipByte(d / "LETTERS.K02", size_t(root) * 4096 + 100);
       },
       false},
      {"K01 header changed", [](const fs::path& d, File&) { flipByte(d / "LETTERS.K01", 40); }, false},
      {"K02 cut short", [](const fs::path& d, File&) { fs::resize_file(d / "LETTERS.K02", 5000); }, false},
      {"K01 replaced by foreign bytes", [](const fs::path& d, File&) { spit(d / "LETTERS.K01", std::string(8192, 'z')); }, false},
      {"K02 older than the data (a write after it was saved)",
       [this](const fs::path& d, File& f) {
         std::string old = slurp(d / "LETTERS.K02");
         f.open();
         f.get(5);
         setStr(l.desc, 40, "changed later");
         f.put();
         f.close();
         spit(d / "LETTERS.K02", old);
       },
       false},
      {"keys declared differently", [](const fs::path&, File&) {}, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fillAfresh();
    {
      File f(letterDecl(), &l, memo);
      f.setDirectory(dir);
      c.harm(dir, f);
    }
    FileDecl d = letterDecl();
    if (c.otherDecl) d.keys[1].unique = true;
    File f(d, &l, memo);
    f.setDirectory(dir);
    f.open();
    EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt);
    EXPECT_EQ(ERROR(), "KEY FILE MUST BE REBUILT");
    EXPECT_TRUE(f.isOpen());
    EXPECT_THROW(f.set(f.key(1)), kivo::Halt) << "only BUILD works after 46";
    f.build();
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    // The rebuilt key gives the records in (value, record number) order.
    std::vector<std::pair<std::string, int>> plain;
    f.setRecordOrder();
    while (!f.eof()) {
      f.next();
      plain.push_back({clip(l.desc, 40), f.pointer()});
    }
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(byDesc(f), plain);
    EXPECT_EQ(f.records(), kFill);
    f.get(5);
    if (std::string(c.what).find("older") != std::string::npos) {
      EXPECT_EQ(clip(l.desc, 40), "changed later");
    }
    f.close();
    f.open();
    EXPECT_EQ(ERRORCODE(), 0) << "sound after BUILD: " << ERROR();
  }
}


// A key file whose pages all check but whose entries are out of order (one
// byte changed and the page's checksum put right): NEXT and PREVIOUS still
// move strictly forward (backward) in (value, record number) order and end,
// or halt with 46 naming the key file; the next OPEN asks for BUILD.
TEST_F(KeyFiles, EntriesOutOfOrderNeverMakeAWalkGoBackOrLoop) {
  constexpr uint32_t PS = 4096;
  auto page = [](std::string& k, uint32_t n) { return reinterpret_cast<uint8_t*>(&k[size_t(n) * PS]); };
  auto reseal = [&](std::string& k, uint32_t n) {
    uint64_t sum = kivo::store::fmt::checksum(page(k, n) + 8, PS - 8);
    std::memcpy(page(k, n), &sum, 8);
  };
  auto rootOf = [](const std::string& k) {
    uint32_t root;
    std::memcpy(&root, &k[36], 4);
    return root;
  };
  const uint32_t es = 40 + 4;  // LDESC and the record number
  struct Case {
    const char* what;
    std::function<void(std::string& k)> harm;
  };
  std::vector<Case> cases = {
      {"a leaf's first entry moved above the others",
       [&](std::string& k) {
         uint32_t root = rootOf(k), leaf = root == 1 ? 2 : 1;
         page(k, leaf)[16] = 0xFF;
         reseal(k, leaf);
       }},
      {"a leaf's last entry moved below the others",
       [&](std::string& k) {
         uint32_t root = rootOf(k), leaf = root == 1 ? 2 : 1;
         uint16_t n;
         std::memcpy(&n, page(k, leaf) + 10, 2);
         page(k, leaf)[16 + size_t(n - 1) * es] = 0x00;
         reseal(k, leaf);
       }},
      {"the root's separators out of order",
       [&](std::string& k) {
         uint32_t root = rootOf(k);
         uint32_t innerCap = (PS - 16 + es) / (4 + es);
         page(k, root)[16 + innerCap * 4] = 0xFF;  // separator 0 above separator 1
         reseal(k, root);
       }},
      {"the root's last child pointing back at its first (a walk that came round again)",
       [&](std::string& k) {
         uint32_t root = rootOf(k);
         uint16_t n;
         std::memcpy(&n, page(k, root) + 10, 2);
         uint8_t* c = page(k, root) + 16;
         std::memcpy(c + size_t(n - 1) * 4, c, 4);
         reseal(k, root);
       }},
      {"the root's first two children swapped",
       [&](std::string& k) {
         uint32_t root = rootOf(k);
         uint8_t* c = page(k, root) + 16;
         uint8_t t[4];
         std::memcpy(t, c, 4);
         std::memcpy(c, c + 4, 4);
         std::memcpy(c + 4, t, 4);
         reseal(k, root);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillAfresh();
    std::string k = slurp(dir / "LETTERS.K02");
    ASSERT_GE(k.size(), 4 * PS) << "a root and several leaves";
    c.harm(k);
    spit(dir / "LETTERS.K02", k);
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    bool halted = ERRORCODE() == kivo::kKeyFileMustBeRebuilt;  // the root itself is found wrong
    for (bool forward : {true, false}) {
      if (halted) break;
      std::vector<std::pair<std::string, int>> seen;
      try {
        f.set(f.key(2));
        for (int steps = 0; forward ? !f.eof() : !f.bof(); ++steps) {
          ASSERT_LE(steps, kFill) << "the walk does not end";
          forward ? f.next() : f.previous();
          std::pair<std::string, int> now{clip(l.desc, 40), f.pointer()};
          for (auto& ch : now.first) ch = char(kivo::cp437::upper(uint8_t(ch)));
          if (!seen.empty()) {
            ASSERT_TRUE(forward ? seen.back() < now : now < seen.back()) << "moved the wrong way";
          }
          seen.push_back(now);
        }
      } catch (const kivo::Halt& h) {
        EXPECT_EQ(h.text, "KEY FILE MUST BE REBUILT: LETTERS.K02");
        EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt);
        halted = true;
      }
    }
    // A duplicate check through the damaged unique-free key ends too.
    f.close();
    f.open();
    if (halted) {
      EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt) << "the next OPEN asks for BUILD";
    }
    if (ERRORCODE()) f.build();
    EXPECT_EQ(byDesc(f).size(), size_t(kFill));
  }
}

// Damage only a statement finds (a leaf page read only when needed, or a
// record whose bytes changed behind the key's back, so that the entry that
// names it no longer holds its value): the statement halts with 46 naming
// the key file instead of giving a record out of its place, and the next
// OPEN asks for BUILD.
TEST_F(KeyFiles, DamageFoundByAStatementHaltsItAndTheNextOpenAsksForBuild) {
  struct Case {
    const char* what;
    std::function<void()> harm;
  };
  std::vector<Case> cases = {
      {"a leaf of K02", [&] { flipByte(dir / "LETTERS.K02", 4096 + 100); }},  // page 1, read only when needed
      {"record 5 changed by hand",
       [&] {
         std::string dat = slurp(dir / "LETTERS.DAT");
         const size_t slot = 512 + size_t(5 - 1) * (8 + sizeof(Letter));
         std::memcpy(&dat[slot + 8 + 1], "zzz changed by hand", 19);  // its LDESC
         spit(dir / "LETTERS.DAT", dat);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillAfresh();
    c.harm();
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    ASSERT_EQ(ERRORCODE(), 0);
    try {
      byDesc(f);
      ADD_FAILURE() << "no halt";
    } catch (const kivo::Halt& h) {
      EXPECT_EQ(h.text, "KEY FILE MUST BE REBUILT: LETTERS.K02") << "names the key file";
      EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt);
    }
    f.close();
    f.open();
    EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt);
    f.build();
    EXPECT_EQ(byDesc(f).size(), size_t(kFill));
  }
  // BUILD puts the changed record where its value now belongs.
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  EXPECT_EQ(byDesc(f).back(), (std::pair<std::string, int>{"zzz changed by hand", 5}));
}

TEST_F(KeyFiles, OpenWithSoundKeysLeavesKeyFilesAndReadsDoNotRewriteThem) {
  {
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    fill(f);
  }
  std::string k1 = slurp(dir / "LETTERS.K01"), k2 = slurp(dir / "LETTERS.K02");
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  auto rows = byDesc(f);
  EXPECT_EQ(rows.size(), size_t(kFill));
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].first, rows[i].first);
  f.clear();
  l.code[0] = '\x05';
  f.get(f.key(1));
  EXPECT_EQ(ERRORCODE(), 0);
  f.close();
  EXPECT_EQ(slurp(dir / "LETTERS.K01"), k1);
  EXPECT_EQ(slurp(dir / "LETTERS.K02"), k2);
}

// A PUT that changes no key (here the memo, then nothing at all) writes no
// key file: their stamps lag the counter by the key lag, and every OPEN, in
// this process or another, still trusts them.  The next PUT that moves a
// key stamps them all again, so a key file from before it is stale.
TEST_F(KeyFiles, APutChangingNoKeyLeavesTheKeyFilesAndTheyStillMatch) {
  {
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    fill(f);
  }
  const std::string k1 = slurp(dir / "LETTERS.K01"), k2 = slurp(dir / "LETTERS.K02");
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  f.get(5);
  std::memset(memo, 'z', 64);
  f.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  f.get(6);
  f.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(slurp(dir / "LETTERS.K01"), k1);
  EXPECT_EQ(slurp(dir / "LETTERS.K02"), k2);
  {
    Letter gl;
    char gm[64];
    File g(letterDecl(), &gl, gm);
    g.setDirectory(dir);
    g.open();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    g.get(5);
    EXPECT_EQ(std::string(gm, 64), std::string(64, 'z'));
  }
  f.close();
  f.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(byDesc(f).size(), size_t(kFill));
  f.get(5);
  setStr(l.desc, 40, "moved");
  f.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  f.close();
  // Only LDESCK's entries moved: LCODEK's file is left as it was, its stamp
  // lagging by its own lag, and still trusted; LDESCK's old file is stale.
  EXPECT_TRUE(slurp(dir / "LETTERS.K01") == k1) << "LCODEK's file written";
  const std::string k2moved = slurp(dir / "LETTERS.K02");
  spit(dir / "LETTERS.K02", k2);
  f.open();
  EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt);
  f.close();
  spit(dir / "LETTERS.K02", k2moved);
  f.open();
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(byDesc(f).size(), size_t(kFill));
  f.close();
  // A header written by a program that keeps one lag for all keys (without
  // the key lags, or with lags of another counter): LCODEK's stamp no longer
  // matches, so OPEN asks for BUILD rather than trust it.
  const std::string data = slurp(dir / "LETTERS.DAT");
  for (size_t harm : {size_t(0), size_t(dat::kKeyLagsCounterAt)}) {
    std::string d = data;
    d[dat::kKeyLagsAt + harm] ^= 0x01;
    spit(dir / "LETTERS.DAT", d);
    f.open();
    EXPECT_EQ(ERRORCODE(), kivo::kKeyFileMustBeRebuilt) << harm;
    f.build();
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    EXPECT_EQ(byDesc(f).size(), size_t(kFill));
    f.close();
  }
}

TEST_F(KeyFiles, ManyChangesKeepTheTreeInStep) {
  // Inserts and deletes in a shuffled order through page splits and merges;
  // the key order must match a plain sort at every check.
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  fill(f);
  std::vector<int> del;
  for (int r = 1; r <= kFill; r += 3) del.push_back(r);
  for (int r : del) {
    f.get(r);
    f.del();
    ASSERT_EQ(ERRORCODE(), 0);
  }
  for (int i = 0; i < 150; ++i) {
    f.get(2 + 3 * (i % 66));
    setStr(l.desc, 40, "moved " + std::to_string((i * 31) % 97));
    f.put();
    ASSERT_EQ(ERRORCODE(), 0);
  }
  auto rows = byDesc(f);
  EXPECT_EQ(rows.size(), size_t(kFill - (kFill + 2) / 3));
  auto sorted = rows;
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) {
    std::string x = a.first, y = b.first;
    for (auto& c : x) c = char(toupper(c));
    for (auto& c : y) c = char(toupper(c));
    return x != y ? x < y : a.second < b.second;
  });
  EXPECT_EQ(rows, sorted);
  // Backward gives the same in reverse.
  std::vector<std::pair<std::string, int>> back;
  f.set(f.key(2));
  while (!f.bof()) {
    f.previous();
    back.push_back({clip(l.desc, 40), f.pointer()});
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, rows);
  f.close();
  f.open();
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(byDesc(f), rows);
}

// ---- damaged data files -----------------------------------------------------

class DamagedData : public TempDir {};

// A fresh letter file with one record per code.
void makeLetters(const fs::path& dir, const std::string& codes) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.create();
  for (char ch : codes) {
    f.clear();
    l.code[0] = ch;
    f.add();
  }
}

TEST_F(DamagedData, CorpusGivesTheStoresOwnCodesNamingTheFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> harm;
    int code;
    const char* text;
  };
  std::vector<Case> cases = {
      {"a text file", [](const fs::path& d) { spit(d / "LETTERS.DAT", "Dear sir, this is no data file.\n"); },
       kNotADataFile, "NOT A DATA FILE: LETTERS.DAT"},
      {"an empty file", [](const fs::path& d) { spit(d / "LETTERS.DAT", ""); }, kNotADataFile,
       "NOT A DATA FILE: LETTERS.DAT"},
      {"cut in the header", [](const fs::path& d) { fs::resize_file(d / "LETTERS.DAT", 30); }, kDamagedFile,
       "DAMAGED DATA FILE: LETTERS.DAT"},
      {"cut in the last record", [](const fs::path& d) { fs::resize_file(d / "LETTERS.DAT", fs::file_size(d / "LETTERS.DAT") - 10); },
       kDamagedFile, "DAMAGED DATA FILE: LETTERS.DAT"},
      {"a header byte changed", [](const fs::path& d) { flipByte(d / "LETTERS.DAT", 25); }, kDamagedFile,
       "DAMAGED DATA FILE: LETTERS.DAT"},
      {"another record length",
       [](const fs::path& d) {
         FileDecl o = letterDecl();
         o.recordSize = 50;
         char buf[50], memo[64];
         File f(o, buf, memo);
         f.setDirectory(d);
         f.create();
       },
       kWrongRecordLength, "RECORD LENGTH DIFFERS: LETTERS.DAT"},
      {"memo file missing", [](const fs::path& d) { fs::remove(d / "LETTERS.MEM"); }, kDamagedFile,
       "MEMO FILE MISSING: LETTERS.MEM"},
      {"memo file foreign", [](const fs::path& d) { spit(d / "LETTERS.MEM", std::string(200, 'm')); }, kDamagedFile,
       "DAMAGED MEMO FILE: LETTERS.MEM"},
      {"memo file cut", [](const fs::path& d) { fs::resize_file(d / "LETTERS.MEM", 100); }, kDamagedFile,
       "DAMAGED MEMO FILE: LETTERS.MEM"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Letter l;
    char memo[64];
    makeLetters(dir, "abc");
    c.harm(dir);
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    EXPECT_EQ(ERRORCODE(), c.code);
    EXPECT_EQ(ERROR(), c.text);
    EXPECT_FALSE(f.isOpen());
    EXPECT_THROW(f.next(), kivo::Halt);
  }
}

TEST_F(DamagedData, ADamagedRecordHaltsTheReadingStatement) {
  Letter l;
  char memo[64];
  makeLetters(dir, "abc");
  // The state word of record 2 (slot 2 starts after the 512-byte header and
  // one 49-byte slot).
  flipByte(dir / "LETTERS.DAT", 512 + 49);
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  ASSERT_EQ(ERRORCODE(), 0);
  f.setRecordOrder();
  f.next();
  EXPECT_EQ(f.pointer(), 1);
  try {
    f.next();
    ADD_FAILURE() << "no halt";
  } catch (const kivo::Halt& h) {
    EXPECT_EQ(h.statement, "ERROR IN NEXT");
    EXPECT_EQ(h.text, "DAMAGED DATA FILE: LETTERS.DAT");
  }
}

}  // namespace
}  // namespace storetest
