// The text viewer and the PDF of a report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/report/pages.h"
#include "runtime/report/pdf.h"
#include "runtime/report/viewer.h"
#include "support/pdftext.h"

namespace kivo::report {
namespace {

namespace fs = std::filesystem;
using namespace kivo::key;

// Viewer and Pdf below are both aliases of this fixture, so their tests share one setup but show
// up as two suites. The folder name holds the process id and the test's name, which keeps test
// processes running side by side out of each other's files.
struct Files : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kivo-view-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and process ids come round again, so whatever
    // is left under this name goes first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode keeps each \r, \n and \f as given. The stream is a temporary, closed at the end of
  // its statement, so the bytes are in the file before a caller opens the returned path.
  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
};

using Viewer = Files;

TEST_F(Viewer, LinesOverprintAndPageRules) {
  TextViewer v;
  // Page 1 gives three lines, the rule one and page 2 one, five in all. In "ab\rX" the carriage
  // return goes back to column 1 and X replaces only the a, hence "Xb". The last \r after the form
  // feed adds no line.
  ASSERT_TRUE(v.load(write("r.prn", "\r\r\n  one\r\nab\rX\r\n\r\f\rtwo\xFFz\r\n\r\f\r")));
  ASSERT_EQ(v.lineCount(), 5u);
  EXPECT_EQ(v.lineText(0), "");
  EXPECT_EQ(v.lineText(1), "  one");
  EXPECT_EQ(v.lineText(2), "Xb");
  EXPECT_EQ(v.lineText(3), "Page 2");  // the rule before page 2
  EXPECT_EQ(v.lineText(4), "two z");   // the paragraph mark shows as a blank

  Screen s;
  v.setArea(3, 5, 4, 10, 0x30);
  v.draw(s);
  EXPECT_EQ(s.text(3, 5, 10), std::string(10, ' '));
  EXPECT_EQ(s.text(4, 5, 10), "  one     ");
  EXPECT_EQ(s.text(6, 5, 10), "\xC4 Page 2 \xC4");
  EXPECT_EQ(s.attrAt(6, 5), 0x30);
  EXPECT_EQ(s.text(3, 4, 1), " ");  // nothing outside the area
}

TEST_F(Viewer, ScrollingKeys) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + std::string(size_t(i), '-') + "\r\n";
  TextViewer v;
  ASSERT_TRUE(v.load(write("t.txt", text)));
  v.setArea(1, 1, 10, 20, 0x07);
  // The steps build on each other, each starting where the one before stopped. With 30 lines in 10
  // rows the top line stops at 20, so PgDn from 11 gives 20, not 21. The widest line has 37
  // characters in 20 columns, so the left column stops at 17. A key that can't move any further
  // still counts as handled.
  struct Step { int key; size_t top, left; } steps[] = {
      {Up, 0, 0},      {Down, 1, 0},     {PgDn, 11, 0},   {PgDn, 20, 0},  {PgDn, 20, 0},
      {Down, 20, 0},   {PgUp, 10, 0},    {Home, 0, 0},    {End, 20, 0},   {Right, 20, 1},
      {CtrlRight, 20, 17}, {Right, 20, 17}, {Left, 20, 16}, {CtrlLeft, 20, 0}, {CtrlPgUp, 0, 0},
      {CtrlPgDn, 20, 0},
  };
  for (const auto& st : steps) {
    EXPECT_TRUE(v.key(st.key));
    EXPECT_EQ(v.topLine(), st.top) << st.key;
    EXPECT_EQ(v.leftColumn(), st.left) << st.key;
  }
  EXPECT_EQ(v.widestLine(), 37u);  // "line 30" and 30 dashes
  // False tells the caller that the viewer has no use for the key.
  EXPECT_FALSE(v.key(Esc));
  EXPECT_FALSE(v.key(CtrlEsc));
  Screen s;
  v.key(Home);
  v.key(Right);
  v.draw(s);
  EXPECT_EQ(s.text(1, 1, 20), "ine 1-              ");
}

TEST_F(Viewer, FileThatCannotBeRead) {
  TextViewer v;
  EXPECT_FALSE(v.load(dir / "missing.prn"));
  EXPECT_EQ(ERROR(), "FILE NOT FOUND");
  EXPECT_FALSE(v.load(dir));
  EXPECT_NE(ERROR(), "");
  // An empty file loads without error. Drawing and paging then have to cope with 0 lines in 3
  // rows.
  ASSERT_TRUE(v.load(write("empty.prn", "")));
  EXPECT_EQ(v.lineCount(), 0u);
  Screen s;
  v.setArea(1, 1, 3, 3, 0x30);
  v.draw(s);
  EXPECT_TRUE(v.key(PgDn));
}

using Pdf = Files;
using test::inkBox;
using test::pdfPages;

// The words of a text, in order.
std::vector<std::string> words(const std::string& s) {
  // Splitting at white space leaves the spacing pdftotext chooses out of the comparison.
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

TEST_F(Pdf, OnePagePerPrintedPageWithItsText) {
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext missing";
  // "\x84" and "ber" are separate literals because b and e are hex digits and would be read as
  // part of the escape.
  const std::string bytes =
      "\r\r\n\n\n\r          Head line\n\r       March 3, 2027\n\r       Dear Sir:\r\n\r"
      "       Text \xFF\r\n\r\f\r\r\n\r       Page two \x84" "ber\r\n\r\f\r";
  const fs::path rep = write("r.prn", bytes);
  ASSERT_TRUE(writeReportPdf(rep, dir / "r.pdf")) << ERROR();
  auto pages = pdfPages(dir / "r.pdf");
  auto laid = layOutPages(bytes);
  ASSERT_EQ(pages.size(), laid.size());
  for (size_t i = 0; i < laid.size(); ++i) {
    std::string expected;
    for (const auto& l : laid[i].lines) expected += l + "\n";
    // Byte 255 has to become a blank before the split, or it would count as a word that the PDF's
    // text lacks.
    for (auto& c : expected)
      if (static_cast<unsigned char>(c) == 255) c = ' ';
    auto exp = words(expected);
    for (auto& w : exp)
      if (w == "\x84" "ber") w = "\xC3\xA4" "ber";  // CP437 0x84 is a-umlaut
    EXPECT_EQ(words(pages[i]), exp) << "page " << i + 1;
  }
  // Lines keep their places: the heading comes below the date's line.
  EXPECT_LT(pages[0].find("Head line"), pages[0].find("March"));
  // The font is embedded.
  std::string fonts;
  if (FILE* p = ::popen(("pdffonts '" + (dir / "r.pdf").string() + "' 2>/dev/null").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) fonts += buf;
    ::pclose(p);
  }
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
}

// A letter as the mail merge lays it out: heading from line 4, the text
// from column 8 to 73, and with 40 text lines 68 printed lines in all.
std::string longLetter() {
  // The 60 H's fill columns 11 to 70, inside the text's 8 to 73, so the text lines alone set the
  // side margins.
  std::string b = "\r\n\n\n\r          " + std::string(60, 'H') + "\n\n\n\n\n\n\n\n\n\n\n\n\r";
  for (int n = 0; n < 52; ++n) b += "       " + std::string(66, 'x') + "\r\n\r";
  b += "\n\r                             Sincerely,\n\n\n\r                             Pat Writer\r\n\n\r\f\r";
  return b;
}

TEST_F(Pdf, TextBlockCentredWithHalfAnInchBelowEvenOnALongLetter) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  const std::string bytes = longLetter();
  // Makes sure the letter is too long for normal spacing: 11 inches hold 66 lines at six an inch,
  // before any margin.
  ASSERT_GE(layOutPages(bytes)[0].lines.size(), 68u);
  ASSERT_TRUE(writeReportPdf(write("long.prn", bytes), dir / "long.pdf")) << ERROR();
  const test::InkBox b = inkBox(dir / "long.pdf");
  ASSERT_TRUE(b.found);
  EXPECT_NEAR(b.width, 8.5, 0.02);
  EXPECT_NEAR(b.height, 11.0, 0.02);
  EXPECT_NEAR(b.left, b.right, 0.1) << "left " << b.left << " right " << b.right;
  EXPECT_GE(b.bottom, 0.5) << "the signature sits " << b.bottom << " inch from the bottom edge";
  EXPECT_GE(b.top, 0.4);
  // The whole letter is there: heading, every text line, the signature.
  const auto pages = pdfPages(dir / "long.pdf");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Pat Writer"), std::string::npos);
  size_t lines = 0;
  // Stepping on by 66 counts each text line once.
  for (size_t at = 0; (at = pages[0].find(std::string(66, 'x'), at)) != std::string::npos; at += 66) ++lines;
  EXPECT_EQ(lines, 52u);
}

TEST_F(Pdf, ShortPageKeepsSixLinesPerInch) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  // Line 1 and line 61: 60 lines apart, ten inches at 6 lines per inch.
  std::string bytes = "X\r";
  for (int n = 0; n < 60; ++n) bytes += "\n";
  bytes += "X\r\f";
  ASSERT_TRUE(writeReportPdf(write("short.prn", bytes), dir / "short.pdf")) << ERROR();
  const test::InkBox b = inkBox(dir / "short.pdf");
  ASSERT_TRUE(b.found);
  // What the margins leave is the ink's height: ten inches between the two lines plus about the
  // height of one X.
  EXPECT_NEAR(11.0 - b.top - b.bottom, 10.0 + 0.12, 0.1);
}

// Two ways to fail: the target's folder is missing, then the report itself. In the second the
// folder exists, so a PDF begun too early would show up there.
TEST_F(Pdf, FailureLeavesNoFile) {
  const fs::path rep = write("r.prn", "x\f");
  EXPECT_FALSE(writeReportPdf(rep, dir / "nofolder" / "r.pdf"));
  EXPECT_EQ(ERRORCODE(), kPdfFailed);
  EXPECT_FALSE(writeReportPdf(dir / "missing.prn", dir / "r.pdf"));
  EXPECT_FALSE(fs::exists(dir / "r.pdf"));
}

}  // namespace
}  // namespace kivo::report
