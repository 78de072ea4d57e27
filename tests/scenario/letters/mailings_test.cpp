// The mailing log after print runs: a row per letter for each file or
// printer the run reached, none for the screen or a cancelled run, and a log
// that cannot be written told after the letters went out.
#include "fixture.h"
#include "shared/data/mailings.h"
#include "support/cupsd.h"

namespace kivo::test {
namespace {

struct MailingLog : LettersFixture {
  void SetUp() override {
    LettersFixture::SetUp();
    addMember("Adams", "Ann", "S", 11);
    addMember("Baker", "Bob", "H", 22);
  }
  std::vector<data::Mailing> logged() {
    std::vector<data::Mailing> rows;
    std::string err;
    EXPECT_TRUE(data::readMailings(dir, rows, &err)) << err;
    return rows;
  }
  // The rows of one run to the destination, in the order of the letters.
  void expectRun(const std::vector<data::Mailing>& rows, size_t first, const std::string& dest, int copies) {
    ASSERT_GE(rows.size(), first + 2);
    const char* names[] = {"Hon. Ann Adams", "Hon. Bob Baker"};
    for (size_t i = 0; i < 2; ++i) {
      const data::Mailing& m = rows[first + i];
      EXPECT_EQ(m.letter, "Z");
      EXPECT_EQ(m.description, "Test letter");
      EXPECT_EQ(m.member, "M" + std::to_string(i + 1));
      EXPECT_EQ(m.name, names[i]);
      EXPECT_EQ(m.destination, dest);
      EXPECT_EQ(m.copies, copies);
      EXPECT_EQ(m.when, rows[first].when);
      EXPECT_EQ(m.when.size(), 25u) << m.when;  // 2027-03-03T12:00:00-05:00
    }
  }
};

TEST_F(MailingLog, EachDiskFileAndPdfOfTheRunIsLoggedWithItsFullName) {
  term.keysLater({'D'}).typeLater("copy.txt").keysLater({Enter, Enter});
  term.keysLater({'D'}).typeLater("run.pdf").keysLater({Enter, Enter, Esc});
  LPRINT(k);
  ASSERT_TRUE(fs::exists(dir / "run.pdf"));
  const auto rows = logged();
  ASSERT_EQ(rows.size(), 4u);
  const fs::path full = fs::absolute(dir).lexically_normal();
  expectRun(rows, 0, (full / "copy.txt").string(), 1);
  expectRun(rows, 2, (full / "run.pdf").string(), 1);
}

TEST_F(MailingLog, ScreenOnlyAndFailedSavesAreNotLogged) {
  term.keysLater({'S', Esc, Esc});
  LPRINT(k);
  EXPECT_TRUE(shown(term.frames, "Send report to:"));
  EXPECT_FALSE(fs::exists(dir / "mailings.csv"));
  // A save that fails is no mailing either.
  fs::create_directories(dir / "sub");
  fs::permissions(dir / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  if (::access((dir / "sub").c_str(), W_OK) != 0) {
    term.frames.clear();
    term.later.clear();
    term.keysLater({'D'}).typeLater("sub/x.txt").keysLater({Enter, Enter, ' ', Esc});
    LPRINT(k);
    EXPECT_TRUE(shown(term.frames, "The report was not saved."));
    EXPECT_FALSE(fs::exists(dir / "mailings.csv"));
  }
  fs::permissions(dir / "sub", fs::perms::owner_all);
}

TEST_F(MailingLog, CancelledBuildIsNotLoggedThenOrLater) {
  for (const char* n : {"Cc", "Dd", "Ee", "Ff"}) addMember(n, "X", "H", 1);
  term.escAfterPeeks = 2;  // Esc a few letters into the build
  LPRINT(k);
  EXPECT_EQ(rt.KEYCODE(), Esc);
  EXPECT_FALSE(shown(term.frames, "Send report to:"));
  EXPECT_TRUE(fs::exists(dir / "device.prn"));  // the part that was built
  EXPECT_FALSE(fs::exists(dir / "mailings.csv"));
  // The next run logs its own letters only, each once.
  term.frames.clear();
  term.peeks = 0;
  term.keysLater({'D'}).typeLater("copy.txt").keysLater({Enter, Enter, Esc});
  LPRINT(k);
  ASSERT_TRUE(fs::exists(dir / "copy.txt"));
  const auto rows = logged();
  ASSERT_EQ(rows.size(), 6u);
  expectRun(rows, 0, (fs::absolute(dir).lexically_normal() / "copy.txt").string(), 1);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].member, "M" + std::to_string(i + 1));
}

TEST_F(MailingLog, LogThatCannotBeWrittenIsToldAfterTheRunAndTheFileStays) {
  fs::create_directories(dir / "mailings.csv");  // a folder where the log should be
  term.keysLater({'D'}).typeLater("copy.txt").keysLater({Enter, Enter, ' ', Esc});
  LPRINT(k);
  EXPECT_GT(fs::file_size(dir / "copy.txt"), 0u);  // the letters are out
  const Screen* e = nullptr;
  for (const auto& f : term.frames)
    if (has(f, "** Error **")) e = &f;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(has(*e, "The letters went out, but the mailing")) << e->dump();
  EXPECT_TRUE(has(*e, "log was not written. mailings.csv: open:")) << e->dump();
}

struct PrintedMailings : MailingLog {
  PrivateCups cups;
  void SetUp() override {
    MailingLog::SetUp();
    ASSERT_TRUE(cups.ready()) << "the private CUPS server did not start: " << cups.why();
  }
};

TEST_F(PrintedMailings, PrinterRunIsLoggedWithTheQueueAndCopies) {
  term.keysLater({'P', '3', Enter});
  LPRINT(k);
  ASSERT_FALSE(cups.printed(1).empty());
  const auto rows = logged();
  ASSERT_EQ(rows.size(), 2u);
  expectRun(rows, 0, "kivotest", 3);
}

TEST_F(PrintedMailings, EscWhilePrintingIsNotLogged) {
  for (int i = 0; i < 20; ++i) addMember("Extra" + std::to_string(i), "E", "H", 1);
  escWhilePrinting(4);
  term.keysLater({'P', '1', Enter});
  LPRINT(k);
  EXPECT_FALSE(cups.printed(1).empty());
  EXPECT_FALSE(fs::exists(dir / "mailings.csv"));
}

}  // namespace
}  // namespace kivo::test
