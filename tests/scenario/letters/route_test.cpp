// The destination menu of a finished report: the viewer, a disk file or a
// PDF, and the printer through a private CUPS server; and the faults a run
// must never hide.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "fixture.h"
#include "runtime/report/lock.h"
#include "runtime/report/printer.h"
#include "runtime/services/strings.h"
#include "support/frames.h"
#include "support/cupsd.h"

namespace kivo::test {
namespace {

using report::layOutPages;

const std::string kCancelNotice = std::string("\r\n\n((Cancelled))\r\n") + char(18) + '\f';

struct Route : LettersFixture {
  void SetUp() override {
    LettersFixture::SetUp();
    addMember("Adams", "Ann", "S", 11);
    addMember("Baker", "Bob", "H", 22);
  }
  // The report as a print run writes it, for comparison.
  std::string reportBytes() {
    term.keysLater({'D'}).typeLater("ref.prn").keysLater({Enter, Enter, Esc});
    LPRINT(k);
    term.frames.clear();
    term.shots.clear();
    return slurp(dir / "ref.prn");
  }
  // Runs a print that must end in the error window with `text`, the
  // destination menu never shown.
  ::testing::AssertionResult stopsWithError(const std::string& text) {
    term.keysLater({' '});
    LPRINT(k);
    const Screen* e = frameWith("** Error **");
    if (!e) return ::testing::AssertionFailure() << "no error window";
    if (!has(*e, text)) return ::testing::AssertionFailure() << "the error window says\n" << e->dump();
    if (shown(term.frames, "Send report to:")) return ::testing::AssertionFailure() << "the report was routed";
    return ::testing::AssertionSuccess();
  }
  const Screen* frameWith(const std::string& text) const {
    for (const auto& f : term.frames)
      if (has(f, text)) return &f;
    return nullptr;
  }
};

// Lowers the largest file this process may write, for a while (a full disk
// that even root cannot get past).
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit l = old;
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(Route, MenuWindowAndItsDescriptions) {
  term.keysLater({Right, Right, Esc});
  LPRINT(k);
  ASSERT_GE(term.frames.size(), 3u);
  const Screen& s = term.frames[0];
  // 7 x 47 centred: rows 10 to 16, columns 17 to 63, bright white on green.
  EXPECT_EQ(s.at(10, 17).ch, 201);
  EXPECT_EQ(s.at(16, 63).ch, 188);
  // A double frame whose separator on row 5 joins its double sides.
  EXPECT_TRUE(framed(s, 10, 17, 7, 47, Frame::Double));
  EXPECT_EQ(s.at(14, 17).ch, frameChars(Frame::Double).joinLeft);
  EXPECT_EQ(s.attrAt(11, 18), 0x2F);
  EXPECT_EQ(s.text(12, 22, 15), "Send report to:");
  EXPECT_EQ(s.text(12, 39, 6), "Screen");
  EXPECT_EQ(s.attrAt(12, 39), 0x71);  // highlighted
  EXPECT_EQ(s.text(12, 45, 1), ",");
  EXPECT_EQ(s.text(12, 47, 7), "Printer");
  EXPECT_EQ(s.text(12, 56, 4), "Disk");
  EXPECT_EQ(s.text(13, 24, 35), "Send Report to Screen for Viewing  ");
  EXPECT_EQ(term.frames[1].text(13, 24, 35), "  Print the Report on the Printer  ");
  EXPECT_EQ(term.frames[1].attrAt(12, 47), 0x71);
  EXPECT_EQ(term.frames[2].text(13, 24, 35), "   Print the report to a file      ");
  EXPECT_EQ(s.text(15, 19, 7), "F1 Help");
  EXPECT_EQ(s.text(15, 54, 8), "ESC Quit");
  // Esc on the menu deleted the report, though it was never used.
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
  EXPECT_EQ(rt.KEYCODE(), Esc);
}

TEST_F(Route, ScreenShowsTheReportInTheViewer) {
  term.keysLater({'S', PgDn, Esc, Esc});
  LPRINT(k);
  EXPECT_TRUE(shown(term.shots, "Reading File..."));
  EXPECT_TRUE(shown(term.shots, "Please Wait"));
  const Screen* v = frameWith("Movement Keys:");
  ASSERT_NE(v, nullptr);
  // The window at rows 6 to 20, columns 7 to 73; text from row 7, column 9.
  EXPECT_EQ(v->at(6, 7).ch, 201);
  EXPECT_EQ(v->at(20, 73).ch, 188);
  EXPECT_EQ(v->attrAt(7, 9), 0x30);
  EXPECT_EQ(v->text(10, 38, 22), "Friends of the Library");  // line 4, column 30
  EXPECT_EQ(v->text(19, 63, 4), "ESC:");
  // PgDn shows the next twelve lines: line 16, the name, on the area's fourth row.
  const Screen& after = term.frames[2];
  EXPECT_EQ(after.text(10, 16, 15), "Hon. Ann Adams ");
  EXPECT_FALSE(fs::exists(dir / "device.prn"));  // the final Esc left the menu
}

TEST_F(Route, ViewerErrorWhenTheReportIsGone) {
  term.onWait = [&](const Screen& s) {
    if (has(s, "Send report to:")) fs::remove(dir / "device.prn");
  };
  term.keysLater({'S', ' ', Esc});
  LPRINT(k);
  const Screen* e = frameWith("** Error **");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text(9, 34, 11), "** Error **");
  EXPECT_EQ(e->text(11, 20, 40), CENTER("FILE NOT FOUND", 40));
  EXPECT_EQ(e->text(13, 26, 28), "Press any key to continue...");
  // The one error window of both programs: its heading and prompt in
  // yellow on red, the text in bright white.
  EXPECT_EQ(e->attrAt(9, 34), 0x4E);
  EXPECT_EQ(e->attrAt(11, 30), 0x4F);
}

TEST_F(Route, FileNameCheckRefusesOwnFilesFoldersAndMissingFolders) {
  fs::create_directories(dir / "sub");
  struct Case { std::string typed, reason; } cases[] = {
      {"device.prn", "THAT IS THE REPORT FILE ITSELF"},
      {"./DEVICE.PRN", "THAT IS THE REPORT FILE ITSELF"},
      {"MNAMES.DAT", "THAT IS ONE OF THE PROGRAM'S DATA FILES"},
      {"letters.k01", "THAT IS ONE OF THE PROGRAM'S DATA FILES"},
      {"sub", "THAT IS A FOLDER"},
      {"nofolder/x.txt", "FOLDER NOT FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    term.frames.clear();
    const int beeps = rt.screen().beeps();
    term.keysLater({'D'}).typeLater(c.typed).keysLater({Enter, Esc, Esc});
    LPRINT(k);
    const Screen* s = frameWith("File Name:");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->at(10, 16).ch, 201);  // 6 x 49 centred
    EXPECT_EQ(s->text(12, 19, 10), "File Name:");
    EXPECT_EQ(s->text(14, 29, 23), "Press ENTER to continue");
    // After Enter: a beep, the reason, and the cursor still on the name.
    const Screen& refused = term.frames[2 + c.typed.size()];  // after the typing and Enter
    EXPECT_EQ(CLIP(refused.text(13, 19, 43)).find(c.reason) != std::string::npos, true) << refused.text(13, 19, 43);
    EXPECT_EQ(refused.cursorRow(), 12);
    EXPECT_GT(rt.screen().beeps(), beeps);
  }
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
  EXPECT_FALSE(fs::exists(dir / "nofolder"));
  EXPECT_GT(fs::file_size(dir / "MNAMES.DAT"), 0u);
}

// The disk copy's name with its folder in front is written whole or
// refused, never cut: in a folder of 67 characters "MNAMES.DAT.txt" (82 in
// all) is refused and the folder's MNAMES.DAT beside it stays as it was; a
// name of exactly 78 with its folder is written, one of 79 refused.
TEST_F(Route, DiskNameWithItsFolderIsWrittenWholeOrRefused) {
  const std::string ref = reportBytes();
  const size_t base = fs::absolute(dir).lexically_normal().string().size();
  ASSERT_LT(base, 60u) << "the data folder's path is too long for this test";
  const std::string sub(67 - base - 1, 's');  // dir/sub is 67 characters
  fs::create_directories(dir / sub);
  const std::string neighbour = "537 members";
  { std::ofstream(dir / sub / "MNAMES.DAT") << neighbour; }
  ASSERT_EQ(fs::absolute(dir / sub).lexically_normal().string().size(), 67u);
  auto named = [&](size_t total) {  // sub/mmm...m.pdf, `total` characters with the folder
    return sub + "/" + std::string(total - 67 - 1 - 4, 'm') + ".txt";
  };
  struct Case { std::string typed; bool written; } cases[] = {
      {sub + "/MNAMES.DAT.txt", false},
      {named(79), false},
      {named(78), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    term.frames.clear();
    const int beeps = rt.screen().beeps();
    if (c.written) term.keysLater({'D'}).typeLater(c.typed).keysLater({Enter, Enter, Esc});
    else term.keysLater({'D'}).typeLater(c.typed).keysLater({Enter, Esc, Esc});
    LPRINT(k);
    EXPECT_EQ(fs::exists(dir / c.typed), c.written);
    if (c.written) {
      EXPECT_EQ(slurp(dir / c.typed), ref);
    } else {
      EXPECT_GT(rt.screen().beeps(), beeps);
      const Screen& refused = term.frames[2 + c.typed.size()];
      EXPECT_NE(refused.text(13, 19, 43).find("OVER 78 CHARACTERS"), std::string::npos) << refused.text(13, 19, 43);
    }
    EXPECT_EQ(slurp(dir / sub / "MNAMES.DAT"), neighbour);
  }
  // Nothing else appeared beside the neighbour: no cut name was written.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir / sub)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

// After a refused name the staffer types another: it replaces the refused
// one, never goes in front of it ("good.txtmissing/x.txt" was written); or
// corrects it with Backspace, which edits the refused name from its end.
TEST_F(Route, ARefusedNameIsTypedAnewOrCorrected) {
  const std::string ref = reportBytes();
  fs::create_directories(dir / "sub");
  struct Case {
    std::string refused;
    std::vector<int> fix;
    std::string written;
  } cases[] = {
      {"missing/x.txt", {'g', 'o', 'o', 'd', '.', 't', 'x', 't'}, "good.txt"},
      {"sub/y.txt/", {Backspace, Backspace, Backspace, Backspace, 'p', 'd', 'f'}, "sub/y.pdf"},
      {"subb/z.txt", {Home, Right, Right, Right, Del}, "sub/z.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    term.frames.clear();
    term.keysLater({'D'}).typeLater(c.refused).keysLater({Enter});
    for (int key : c.fix) term.keysLater({key});
    term.keysLater({Enter, Enter, Esc});
    LPRINT(k);
    ASSERT_TRUE(fs::exists(dir / c.written)) << c.written;
    if (c.written.find(".pdf") == std::string::npos) {
      EXPECT_EQ(slurp(dir / c.written), ref);
    }
  }
}

TEST_F(Route, DiskCopyAndPdfLeaveTheReportForMore) {
  const std::string ref = reportBytes();
  term.keysLater({'D'}).typeLater("copy.txt").keysLater({CtrlEnter});  // accepts the dialog at once
  term.keysLater({'D'}).typeLater("Run.PDF").keysLater({Enter, Enter});
  const std::string longName = "sub/letters-to-the-committee-march-mailing.txt";  // longer than the field
  fs::create_directories(dir / "sub");
  term.keysLater({'D'}).typeLater(longName).keysLater({Enter, Enter, Esc});
  LPRINT(k);
  EXPECT_EQ(slurp(dir / "copy.txt"), ref);
  EXPECT_EQ(slurp(dir / longName), ref);
  ASSERT_TRUE(fs::exists(dir / "Run.PDF"));
  EXPECT_EQ(slurp(dir / "Run.PDF").substr(0, 5), "%PDF-");
  // The five-row "Printing report ...." window stood while the file was written.
  const Screen* busy = nullptr;
  for (const auto& f : term.shots)
    if (has(f, "Printing report ....")) busy = &f;
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(busy->at(11, 22).ch, 201);  // 5 x 38 centred: no Esc line
  EXPECT_EQ(busy->at(15, 22).ch, 200);
  EXPECT_EQ(busy->text(13, 33, 20), "Printing report ....");
  EXPECT_FALSE(has(*busy, "(Press ESC to Cancel)"));
  if (std::system("pdfinfo -v >/dev/null 2>&1") == 0) {
    const std::string cmd = "pdfinfo '" + (dir / "Run.PDF").string() + "' | grep -q '^Pages: *2$'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST_F(Route, FailedCopyIsShownAndTheReportStays) {
  const std::string ref = reportBytes();
  std::unique_ptr<FileSizeLimit> limit;
  bool limited = false;
  term.onWait = [&](const Screen& s) {
    if (!limited && has(s, "File Name:")) {
      limit = std::make_unique<FileSizeLimit>(100);
      limited = true;
    }
    if (limit && has(s, "** Error **")) limit.reset();
  };
  term.keysLater({'D'}).typeLater("copy.txt").keysLater({Enter, Enter, ' ', 'D'}).typeLater("again.txt");
  term.keysLater({Enter, Enter, Esc});
  LPRINT(k);
  const Screen* e = frameWith("** Error **");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(has(*e, "The report was not saved."));
  EXPECT_TRUE(has(*e, "File too large") || has(*e, "too large")) << e->dump();
  EXPECT_FALSE(fs::exists(dir / "copy.txt"));
  EXPECT_EQ(slurp(dir / "again.txt"), ref);  // the report stayed for another try
}

TEST_F(Route, ReportThatCannotBeWrittenIsNeverRouted) {
  FileSizeLimit limit(500);  // the report of two letters is longer
  EXPECT_TRUE(stopsWithError("The report cannot be written."));
  EXPECT_FALSE(fs::exists(dir / "device.prn"));  // no cut-short report is left
  EXPECT_EQ(rt.KEYCODE(), Esc);                  // back to the letter list
  EXPECT_EQ(k.RPT_DEVICE.clip(), "device.prn");
}

TEST_F(Route, ReportThatCannotBeCreatedIsAnError) {
  fs::create_directories(dir / "device.prn" / "inside");
  EXPECT_TRUE(stopsWithError("The report cannot be written."));
  EXPECT_TRUE(fs::is_directory(dir / "device.prn" / "inside"));
}

TEST_F(Route, SecondPrintRunInTheFolderIsToldToWait) {
  std::ofstream(dir / "device.prn", std::ios::binary) << "another run's report";
  report::FileLock other;
  ASSERT_TRUE(other.acquire(dir / "device.prn"));
  EXPECT_TRUE(stopsWithError("Another print run"));
  EXPECT_EQ(slurp(dir / "device.prn"), "another run's report");
  other.release();
  term.frames.clear();
  EXPECT_EQ(reportBytes().empty(), false);  // free again: the run goes ahead
}

struct Printing : Route {
  PrivateCups cups;
  void SetUp() override {
    Route::SetUp();
    ASSERT_TRUE(cups.ready()) << "the private CUPS server did not start: " << cups.why();
  }
};

TEST_F(Printing, ScreenThenDiskThenPrinterOnOneReport) {
  term.keysLater({'S', Esc, 'D'}).typeLater("copy.txt").keysLater({Enter, Enter, 'P', Enter});
  LPRINT(k);
  const std::string copy = slurp(dir / "copy.txt");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(cups.printed(copy.size()), copy);
  EXPECT_FALSE(fs::exists(dir / "device.prn"));  // printing deleted it and left the menu
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(k.ACTION, ui::kDone);
  EXPECT_TRUE(std::any_of(term.shots.begin(), term.shots.end(), [](const Screen& s) {
    return s.text(12, 33, 20) == "Printing report ...." && s.text(14, 31, 21) == "(Press ESC to Cancel)";
  }));
  const Screen* c = frameWith("How Many Copies?");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->at(11, 24).ch, 201);  // 5 x 34 centred
  EXPECT_EQ(c->text(13, 27, 16), "How Many Copies?");
  EXPECT_EQ(c->text(13, 44, 1), "1");
  EXPECT_EQ(c->text(13, 47, 8), "(1 to 9)");
}

TEST_F(Printing, TextOnlyPrinterGetsTheReportAsUtf8Text) {
  ASSERT_TRUE(cups.hasTextQueue());
  addMember("Pe\xA4" "a", "Jos\x82", "H", 33);  // Peña, José in the PC characters
  const std::string ref = reportBytes();
  const std::string text = report::reportAsUtf8(ref);
  ASSERT_NE(text.find("Peña"), std::string::npos);
  ::setenv("LPDEST", "kivotext", 1);  // the default destination is the text printer
  term.keysLater({'P', '2', Enter});
  LPRINT(k);
  ::unsetenv("LPDEST");
  EXPECT_EQ(cups.printedOn(cups.textJobs(), 2 * text.size()), text + text);
  EXPECT_EQ(cups.printed(1, 1), "");  // nothing on the raw queue
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
}

TEST_F(Printing, ZeroCopiesRefusedThreeCopiesSentThreeTimes) {
  const std::string ref = reportBytes();
  const int beeps = rt.screen().beeps();
  term.keysLater({'P', '0', Enter, '3', Enter});
  LPRINT(k);
  EXPECT_GT(rt.screen().beeps(), beeps);
  EXPECT_EQ(cups.printed(3 * ref.size()), ref + ref + ref);
}

TEST_F(Printing, EscOnTheCopiesGoesBackToTheMenu) {
  term.keysLater({'P', Esc, 'P', CtrlEsc, Esc});
  LPRINT(k);
  EXPECT_EQ(std::count_if(term.frames.begin(), term.frames.end(),
                          [](const Screen& s) { return has(s, "How Many Copies?"); }),
            2);
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
  EXPECT_EQ(cups.printed(1, 1), "");
}

TEST_F(Printing, PrinterNotReadyThenRetryAfterEnabling) {
  const std::string ref = reportBytes();
  ASSERT_TRUE(cups.admin("cupsdisable", "kivotest"));
  int retries = 0;
  term.onWait = [&](const Screen& s) {
    if (has(s, "NOT READY") && ++retries == 2) cups.admin("cupsenable", "kivotest");
  };
  term.keysLater({'P', '1', Enter, Enter, Enter});  // copies, then Retry twice
  LPRINT(k);
  const Screen* w = frameWith("PRINTER (LPT1) NOT READY");
  ASSERT_NE(w, nullptr) << term.frames.back().dump();
  EXPECT_EQ(w->at(9, 23).ch, 201);  // 9 x 37 at row 9, column 23
  EXPECT_TRUE(framed(*w, 9, 23, 9, 37, Frame::Double));
  EXPECT_EQ(w->at(15, 59).ch, frameChars(Frame::Double).joinRight);  // the separator on row 7
  EXPECT_EQ(w->attrAt(10, 24), 0x47);
  EXPECT_EQ(w->text(10, 30, 7), "PRINTER");
  EXPECT_EQ(w->text(10, 38, 6), "(LPT1)");
  EXPECT_EQ(w->attrAt(10, 49), 0x4E);
  EXPECT_TRUE(has(*w, "Stopped or not taking jobs"));
  EXPECT_EQ(w->text(13, 24, 35), CENTER("Queue: kivotest \xC4 stopped", 35));  // the reason line
  EXPECT_EQ(w->text(12, 27, 14), "Select Action:");
  EXPECT_EQ(w->text(12, 42, 5), "Retry");
  EXPECT_EQ(w->text(12, 51, 6), "Cancel");
  EXPECT_TRUE(has(*w, "Attempt to print the report"));
  EXPECT_EQ(cups.printed(ref.size()), ref);
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
}

TEST_F(Printing, OutOfPaperIsShownAndRetryPrintsOnceThePaperIsBack) {
  const std::string ref = reportBytes();
  {
    report::PrintJob paper;  // a job that keeps the printer out of paper for a while
    ASSERT_TRUE(paper.open("LPT1", "paper"));
    ASSERT_TRUE(paper.write("MEDIA-EMPTY\r\n", 13));
    ASSERT_TRUE(paper.close());
  }
  for (int i = 0; i < 100 && report::printerStatus("LPT1") != report::PrinterStatus::OutOfPaper; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  term.onWait = [&](const Screen& s) {
    if (!has(s, "NOT READY")) return;
    for (int i = 0; i < 300 && report::printerStatus("LPT1") != report::PrinterStatus::Ready; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  term.keysLater({'P', '1', Enter, Enter});  // Retry once the paper is back
  LPRINT(k);
  const Screen* w = frameWith("PRINTER (LPT1) NOT READY");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(has(*w, "Out of paper")) << w->dump();
  EXPECT_EQ(cups.printed(13 + ref.size()), "MEDIA-EMPTY\r\n" + ref);
}

TEST_F(Printing, CancelOrEscOnNotReadyKeepsTheReport) {
  ASSERT_TRUE(cups.admin("cupsreject", "kivotest"));
  std::vector<bool> reportThere;  // at each wait of the copies dialogs
  term.onWait = [&](const Screen& s) {
    if (has(s, "How Many Copies?")) reportThere.push_back(fs::exists(dir / "device.prn"));
  };
  term.keysLater({'P', '1', Enter, Right, Enter, 'P', '1', Enter, Esc, Esc});
  LPRINT(k);
  EXPECT_TRUE(shown(term.frames, "Cancel the report and quit"));
  EXPECT_GE(reportThere.size(), 2u);
  EXPECT_TRUE(std::all_of(reportThere.begin(), reportThere.end(), [](bool b) { return b; }));
  EXPECT_EQ(std::count_if(term.frames.begin(), term.frames.end(),
                          [](const Screen& s) { return has(s, "NOT READY"); }) > 0, true);
  EXPECT_EQ(cups.printed(1, 1), "");
  EXPECT_FALSE(fs::exists(dir / "device.prn"));  // the last Esc left the menu
}

TEST_F(Printing, EscWhilePrintingEndsTheJobWithTheCancelNotice) {
  for (int i = 0; i < 20; ++i) addMember("Extra" + std::to_string(i), "E", "H", 1);
  const std::string ref = reportBytes();
  escWhilePrinting(4);
  term.keysLater({'P', '1', Enter});
  LPRINT(k);
  const std::string got = cups.printed(4 * 255 + kCancelNotice.size());
  ASSERT_GE(got.size(), kCancelNotice.size());
  EXPECT_LT(got.size(), ref.size());
  EXPECT_EQ(got.substr(got.size() - kCancelNotice.size()), kCancelNotice);
  EXPECT_EQ(got.substr(0, got.size() - kCancelNotice.size()), ref.substr(0, got.size() - kCancelNotice.size()));
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

using Viewer = LettersFixture;

TEST_F(Viewer, WholeScreenFormAndWideLines) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "row " + std::to_string(i) + std::string(90, '.') + "|\r\n";
  std::ofstream(dir / "view.txt", std::ios::binary) << text << "\f" << "next page\r\n";
  term.keys({End, Right, Esc});
  rt.SHOW(1, 1, "the status line");
  SHOW_FILE(k, "view.txt", 2);
  ASSERT_EQ(term.frames.size(), 3u);
  // Row 1 keeps the status line; the text has rows 2 to 24, the keys row 25.
  const Screen& s = term.frames[0];
  EXPECT_EQ(s.text(1, 1, 15), "the status line");
  EXPECT_EQ(s.text(2, 1, 6), "row 1.");
  EXPECT_EQ(s.text(24, 1, 7), "row 23.");
  EXPECT_EQ(s.attrAt(2, 1), 0x30);
  for (const char* legend : {"Scroll", "PGUP", "Page up", "PGDN", "Page down", "END", "bottom", "HOME", "top", "ESC"})
    EXPECT_NE(s.rowText(25).find(legend), std::string::npos) << legend;
  // End: the last lines with the page rule; Right scrolls the wide lines.
  const Screen& end = term.frames[2];
  EXPECT_EQ(end.text(24, 1, 9), "ext page ");
  EXPECT_NE(end.rowText(23).find("Page 2"), std::string::npos);
  EXPECT_EQ(end.text(22, 1, 7), "ow 40..");
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

using DialogHelp = Route;

// F1 in each dialog of the destination menu shows that dialog's topic.
TEST_F(DialogHelp, F1ShowsEachDialogsTopic) {
  rt.HELP(std::string(KIVO_SOURCE_DIR) + "/help/KIVO1.HLP");
  struct Case { std::vector<int> before; std::string title; std::vector<int> after; } cases[] = {
      {{}, "Where the letters go", {Esc}},
      {{'S'}, "Looking at the letters", {Esc, Esc}},
      {{'D'}, "Saving the letters in a file", {Esc, Esc}},
      {{'P'}, "Number of copies", {Esc, Esc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    term.frames.clear();
    term.later = c.before;
    term.keysLater({key::F(1), Esc});
    term.later.insert(term.later.end(), c.after.begin(), c.after.end());
    LPRINT(k);
    EXPECT_TRUE(shown(term.frames, c.title));
    EXPECT_EQ(term.pending(), 0u);
  }
}

}  // namespace
}  // namespace kivo::test
