// A folder others can write: links, pipes and folders in place of the
// store's files are refused with a message naming the file, and nothing
// outside the folder is touched.
#include <gtest/gtest.h>

#include "runtime/base/error.h"
#include "runtime/store/change.h"
#include "runtime/store/folderlock.h"
#include "support/hostile.h"
#include "fixture.h"

namespace storetest {
namespace {

using kivo::test::Hostile;
using kivo::test::Planted;

struct Outcome {
  std::vector<std::string> errors;  // every error and halt text seen
  bool named(const std::string& file) const {
    for (const auto& e : errors)
      if (e.find(file) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& e : errors) s += "  " + e + "\n";
    return s;
  }
};

// Runs one statement, keeping its error or halt.
template <class Fn>
void attempt(Outcome& o, Fn fn) {
  try {
    fn();
    if (kivo::ERRORCODE() != 0) o.errors.push_back(kivo::ERROR());
  } catch (const kivo::Halt& h) {
    o.errors.push_back(h.text);
  } catch (const ChangeError& e) {
    o.errors.push_back(e.what());
  }
}

// What a program does with LETTERS at start and in a session: open (which
// finishes the journal), add, change, rebuild the keys, close.
Outcome useLetters(const fs::path& dir) {
  Outcome o;
  Letter rec{};
  char memo[64];
  File f(letterDecl(), &rec, memo);
  f.setDirectory(dir);
  attempt(o, [&] { f.open(); });
  if (f.isOpen()) {
    attempt(o, [&] {
      f.clear();
      rec.code[0] = 'Z';
      f.add();
    });
    attempt(o, [&] { f.build(); });
  }
  attempt(o, [&] { f.close(); });
  return o;
}

class Links : public TempDir {
 protected:
  void makeLetters() {
    Letter rec{};
    char memo[64];
    File f(letterDecl(), &rec, memo);
    f.setDirectory(dir);
    f.create();
    f.clear();
    rec.code[0] = 'A';
    f.add();
    f.close();
  }
};

TEST_F(Links, StoreFilesOfEveryKindRefusedAndTheirTargetsUntouched) {
  for (const char* file : {"LETTERS.DAT", "LETTERS.K01", "LETTERS.K02", "LETTERS.MEM", "LETTERS.JNL"})
    for (Hostile h : kivo::test::allHostile()) {
      SCOPED_TRACE(std::string(file) + " as a " + kivo::test::hostileName(h));
      kivo::test::TempFolder outside("kivo-outside");
      tmp->clear();
      makeLetters();
      const Planted p = kivo::test::plant(h, dir / file, outside.path);
      const Outcome o = useLetters(dir);
      EXPECT_TRUE(p.outsideUntouched());
      EXPECT_TRUE(p.stillThere());
      EXPECT_TRUE(o.named(file)) << o.all();
    }
}

TEST_F(Links, FolderLockAndWorkFolderNeverLeadOutside) {
  for (Hostile h : kivo::test::allHostile()) {
    SCOPED_TRACE(kivo::test::hostileName(h));
    kivo::test::TempFolder outside("kivo-outside");
    tmp->clear();
    makeLetters();
    // The folder lock is refused; a second name of a file is only read (the
    // lock is taken on it and nothing written).
    const Planted lock = kivo::test::plant(h, dir / FolderLock::kFile, outside.path);
    FolderLock fl;
    std::string error;
    if (h == Hostile::HardLink) {
      EXPECT_TRUE(fl.take(dir, FolderLock::Mode::Exclusive, false, &error)) << error;
    } else {
      EXPECT_FALSE(fl.take(dir, FolderLock::Mode::Exclusive, false, &error));
      EXPECT_NE(error.find(FolderLock::kFile), std::string::npos) << error;
    }
    fl.release();
    EXPECT_TRUE(lock.outsideUntouched());
    fs::remove_all(dir / FolderLock::kFile);

    // A work folder of a change: what is there is thrown away, and the new
    // files are made in a work folder of the change's own.
    const Planted work = kivo::test::plant(h, dir / FolderChange::kWork, outside.path);
    {
      FolderChange change(dir);
      copyDataFiles("LETTERS", dir, change.newFiles());
      change.replace("LETTERS");
      change.commit();
    }
    EXPECT_TRUE(work.outsideUntouched());
    EXPECT_FALSE(fs::exists(dir / FolderChange::kWork));
  }
}

}  // namespace
}  // namespace storetest
