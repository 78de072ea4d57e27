// Printing on a queue with a driver, as an office printer is: the run goes
// as a PDF of whole letters; copies in one job; and the letters of members
// whose tag is stored in small letters or whose ZIP has no +4.
#include <algorithm>

#include "fixture.h"
#include "runtime/report/printer.h"
#include "support/cupsd.h"
#include "support/pdftext.h"

namespace kivo::test {
namespace {

// "Jesús García" as the member file stores it (the PC character set).
const std::string kJesus = "Jes\xA3s", kGarcia = "Garc\xA1" "a";

struct DriverQueue : LettersFixture {
  PrivateCups cups;
  const std::vector<std::string> text = {"Dear friend,", "Please support the library bill.",
                                         "It helps every reader in the state.", "Thank you for your time."};
  void SetUp() override {
    LettersFixture::SetUp();
    ASSERT_TRUE(cups.ready()) << "the private CUPS server did not start: " << cups.why();
    if (!cups.hasDriverQueue()) GTEST_SKIP() << "no generic PDF driver (cups-filters) installed";
    ::setenv("LPDEST", "kivopdf", 1);
    setLetter(text);
    addMember(kGarcia, kJesus, "H", 1234);
    for (const char* last : {"Adams", "Baker", "Cole", "Diaz", "Evans"}) addMember(last, "Ann", "S", 11);
  }
  void TearDown() override { ::unsetenv("LPDEST"); }
  // The pages of the n-th PDF the queue received.
  std::vector<std::string> pagesOfJob(size_t n) {
    const auto docs = cups.printedPdfs(n + 1);
    if (docs.size() <= n) return {};
    const fs::path pdf = dir / ("job" + std::to_string(n) + ".pdf");
    std::ofstream(pdf, std::ios::binary) << docs[n];
    return pdfPages(pdf);
  }
  int jobsDone() {
    const std::string out = cups.output("lpstat", "-W completed -o kivopdf");
    return int(std::count(out.begin(), out.end(), '\n'));
  }
};

TEST_F(DriverQueue, SixTaggedMembersGiveSixWholeReadablePages) {
  EXPECT_EQ(report::describePrinter("LPT1").format, report::DocFormat::Pdf);
  term.keysLater({'P', Enter});
  LPRINT(k);
  const auto pages = pagesOfJob(0);
  ASSERT_EQ(pages.size(), 6u);
  const char* names[] = {"Ann Adams", "Ann Baker", "Ann Cole", "Ann Diaz", "Ann Evans", "Jesús García"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_NE(pages[i].find(std::string("Hon. ") + names[i]), std::string::npos) << pages[i];
    for (const auto& l : text) EXPECT_NE(pages[i].find(l), std::string::npos) << l;
    EXPECT_NE(pages[i].find("Pat Writer"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
}

TEST_F(DriverQueue, ThreeThenEnterPrintsThreeCopiesInOneJobOnce) {
  term.keysLater({'P', '3', Enter});
  LPRINT(k);
  EXPECT_EQ(rt.KEYCODE(), Esc);  // back to the letter list, the Enter used up
  // The job's copies attribute: the driver's filters lay out 3 x 6 pages.
  EXPECT_EQ(pagesOfJob(0).size(), 18u);
  for (int i = 0; i < 100 && jobsDone() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a second job would have come by now
  EXPECT_EQ(jobsDone(), 1) << cups.output("lpstat", "-W all -o");
  EXPECT_EQ(cups.printedPdfs(2, 1).size(), 1u);
}

using StalledServerRun = LettersFixture;

TEST_F(StalledServerRun, CheckEndsInTheNotReadyWindowWithTheReason) {
  addMember("Adams", "Ann", "S", 11);
  StalledServer stalled;
  ASSERT_TRUE(stalled.ready());
  // One copy; then, once the window stands, Cancel; then leave the menu.
  // (Keys typed while the server is waited for are dropped, but Esc.)
  bool cancelled = false;
  term.onWait = [&](const Screen& s) {
    if (has(s, "NOT READY") && !cancelled) {
      cancelled = true;
      term.key(Right);
      term.key(Enter);
    } else if (cancelled && has(s, "Send report to:") && !has(s, "NOT READY")) {
      term.key(Esc);
    }
  };
  term.keysLater({'P', Enter});
  const auto start = std::chrono::steady_clock::now();
  LPRINT(k);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 2.0 * report::kServerLimitMs / 1000.0 + 3);
  bool seen = false;
  for (const auto& f : term.frames)
    if (has(f, "PRINTER (LPT1) NOT READY")) {
      seen = true;
      EXPECT_TRUE(has(f, "The print server does not answer")) << f.dump();
      EXPECT_TRUE(has(f, "Retry"));
      EXPECT_TRUE(has(f, "Cancel"));
    }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
}

TEST_F(StalledServerRun, EscDuringTheCheckGoesBackToTheMenuAtOnce) {
  addMember("Adams", "Ann", "S", 11);
  StalledServer stalled;
  ASSERT_TRUE(stalled.ready());
  bool reportKept = false;
  term.onWait = [&](const Screen& s) {
    if (has(s, "How Many Copies?")) {
      term.peeks = 0;
      term.escAfterPeeks = 1;  // Esc as soon as the check looks at the keyboard
    }
    if (has(s, "Send report to:") && term.escAfterPeeks < 0) reportKept = fs::exists(dir / "device.prn");
  };
  term.keysLater({'P', Enter, Esc});
  const auto start = std::chrono::steady_clock::now();
  LPRINT(k);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, report::kServerLimitMs / 1000.0);
  EXPECT_TRUE(reportKept);
  EXPECT_FALSE(shown(term.frames, "NOT READY"));
}

using MailMerge = LettersFixture;

TEST_F(MailMerge, TagInSmallLettersIsTaggedAndZipWithoutPlusFourStandsAlone) {
  addMember("Adams", "Ann", "H", 0, "T");
  addMember("Baker", "Bob", "S", 0, "t");
  addMember("Cole", "Cy", "S", 42, "T");
  addMember("Dunn", "Di", "S", 5, "N");
  const auto pages = report::layOutPages(printToDisk());
  ASSERT_EQ(pages.size(), 3u);
  auto city = [&](size_t i) {
    std::string l = pages[i].lines[17];
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
  };
  EXPECT_EQ(city(0), "       Washington, DC   20515");
  EXPECT_EQ(city(1), "       Washington, DC   20510");
  EXPECT_EQ(city(2), "       Washington, DC   20510-0042");
  EXPECT_NE(pages[1].lines[15].find("Bob Baker"), std::string::npos);
}

TEST_F(MailMerge, SampleStationeryIsWarnedOfEnterPrintsEscGoesBack) {
  addMember("Adams", "Ann", "H", 1);
  k.MAS.SIGNAME = "Your name (Utilities)";
  k.MAST1.file.put();
  term.keysLater({'x', Esc});  // another key beeps; Esc goes back
  const int beeps = rt.screen().beeps();
  LPRINT(k);
  EXPECT_TRUE(shown(term.frames, "The stationery is not filled in: see Utilities, User data."));
  EXPECT_TRUE(shown(term.frames, "ENTER print anyway"));
  EXPECT_GT(rt.screen().beeps(), beeps);
  EXPECT_FALSE(shown(term.shots, "Building report ...."));
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
  EXPECT_EQ(rt.KEYCODE(), Esc);
  term.frames.clear();
  // Print anyway; then save the letters as a file at the destination menu.
  term.keysLater({Enter});
  bool saved = false;
  term.onWait = [&](const Screen& s) {
    if (!has(s, "Send report to:") || saved) return;
    saved = true;
    for (int c : std::initializer_list<int>{'D', 'o', '.', 'p', Enter, Enter, Esc}) term.key(c);
  };
  LPRINT(k);
  term.onWait = nullptr;
  const auto pages = report::layOutPages(slurp(dir / "o.p"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(std::any_of(pages[0].lines.begin(), pages[0].lines.end(),
                          [](const std::string& l) { return l.find("Your name (Utilities)") != std::string::npos; }));
  // Filled in, no warning.
  k.MAS.SIGNAME = "Pat Writer";
  k.MAST1.file.put();
  term.frames.clear();
  printToDisk();
  EXPECT_FALSE(shown(term.frames, "The stationery is not filled in"));
}

}  // namespace
}  // namespace kivo::test
