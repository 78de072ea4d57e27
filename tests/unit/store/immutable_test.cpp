// A file of the store made immutable while a program has it open (another
// user ran chattr +i): a statement, or a streamed group, that would write it
// is refused before its commit point, as an ordinary error naming the file,
// and stores nothing; with the flag gone the same statement is stored.
#include "crashkit.h"
#include "support/immutable.h"

namespace storetest {
namespace {

using kivo::test::Immutable;

class ImmutableFile : public TempDir {};

// The record read back from the folder by a File of its own.
int versionInFolder(const fs::path& dir, int r) {
  OpenLetters o(dir, true);
  o.f.get(r);
  return versionOf(o.l, o.memo, r);
}

TEST_F(ImmutableFile, AWriteItWouldMakeIsAnOrdinaryErrorAndStoresNothing) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  int trials = 0;
  for (const char* name : {"LETTERS.DAT", "LETTERS.MEM", "LETTERS.K01", "LETTERS.K02", "LETTERS.JNL"}) {
    for (bool streamed : {false, true}) {
      SCOPED_TRACE(std::string(name) + (streamed ? ", streamed" : ""));
      fs::remove_all(work);
      fs::copy(pristine, work);
      OpenLetters o(work, false);
      File& f = o.f;
      if (streamed) f.stream();
      f.get(7);
      stamp(o.l, o.memo, 7, 1);  // a new description (key 2) and memo
      Immutable frozen(work / name);
      if (!frozen.available()) GTEST_SKIP() << frozen.why() << " (needs root and a file system with the flag)";
      ++trials;
      f.put();
      if (streamed) {
        EXPECT_EQ(ERRORCODE(), 0) << "staged only";
        f.flush();
      }
      // A PUT that moves no entry of key 1 leaves its file as it is; a
      // group stamps every key file.
      if (!streamed && std::string(name) == "LETTERS.K01") {
        EXPECT_EQ(ERRORCODE(), 0) << ERROR();
        frozen.release();
        EXPECT_EQ(versionInFolder(work, 7), 1);
        continue;
      }
      EXPECT_EQ(f.undone(), streamed ? 1 : 0);
      EXPECT_EQ(ERRORCODE(), kIoError);
      EXPECT_EQ(ERROR().rfind(std::string("DISK ERROR: ") + name + ": ", 0), 0u) << ERROR();
      EXPECT_NE(ERROR().find("Operation not permitted"), std::string::npos) << ERROR();
      ASSERT_TRUE(f.isOpen());
      frozen.release();
      EXPECT_EQ(versionInFolder(work, 7), 0) << "nothing of it stored";
      f.put();  // tried again
      EXPECT_EQ(ERRORCODE(), 0) << ERROR();
      f.close();
      EXPECT_EQ(versionInFolder(work, 7), 1);
    }
  }
  RecordProperty("trials", trials);
}

}  // namespace
}  // namespace storetest
