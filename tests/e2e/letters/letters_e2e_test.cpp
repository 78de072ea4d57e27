// A new user's mailing in the real kivo1, in tmux, on a fresh data folder:
// tag two members, print the first starter letter to a disk file, look at
// it against the page layout, and print it to a CUPS printer.
// And the stationery constants, whose refused exchange says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../harness/tmux.h"
#include "runtime/base/dates.h"
#include "runtime/report/pages.h"
#include "support/cupsd.h"
#include "support/pdftext.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using e2e::Tmux;
const std::string kBin = KIVO_BINARY_DIR;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string line(const report::PrintedPage& p, size_t n) {
  if (n == 0 || n > p.lines.size()) return "";
  std::string l = p.lines[n - 1];
  while (!l.empty() && l.back() == ' ') l.pop_back();
  return l;
}

// Letters, Tag/Untag Members: tags the first two members of the list
// (Adams, Aderholt), and back to the letters menu.
void tagTwo(Tmux& t) {
  t.sendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.waitFor("Tag/Untag Members")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Untagged members are on top")) << t.captureText();
  // A row of the list that shows the member tagged (the small sun).
  auto tagged = [&](const std::string& name) {
    for (int i = 0; i < 100; ++i) {
      for (const auto& row : t.capture())
        if (row.find(name) != std::string::npos && row.find("\u263C") != std::string::npos) return true;
      ::usleep(50000);
    }
    return false;
  };
  t.sendKeys({"Enter"});  // Adams: the bar follows her into the tagged group
  ASSERT_TRUE(tagged("Adams")) << t.captureText();
  t.sendKeys({"C-PageUp", "Enter"});  // the first untagged one: Aderholt
  ASSERT_TRUE(tagged("Aderholt")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Print letters")) << t.captureText();
}

// Print letters: Enter on the first letter builds the run, once the
// warning of the sample stationery is passed with Enter.
void printTheFirstLetter(Tmux& t) {
  t.sendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.waitFor("Letter Select")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("The stationery is not filled in")) << t.captureText();
  t.sendKeys({"Enter"});
}

// Both, up to the destination menu.
void tagTwoAndPrintTheFirstLetter(Tmux& t) {
  ASSERT_NO_FATAL_FAILURE(tagTwo(t));
  ASSERT_NO_FATAL_FAILURE(printTheFirstLetter(t));
  ASSERT_TRUE(t.waitFor("Send report to:")) << t.captureText();
}

// From the letter list back through the menus, and the program ends.
void leaveFromTheLetterList(Tmux& t) {
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Print letters")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  EXPECT_TRUE(t.waitExit()) << t.captureText();
}

TEST(LettersEndToEnd, TagTwoPrintToAFileAndToThePrinter) {
  // A short folder whatever TMPDIR is: the report file's name, folder
  // included, must fit the 78 characters of the file name field.
  TempFolder tmp{"kivo-e2e-letters", TempFolder::shortBase()};
  const fs::path dir = tmp.path;
  ASSERT_EQ(std::system((kBin + "/kivodb create " + Tmux::quote(dir.string()) + " >/dev/null").c_str()), 0);
  PrivateCups cups;
  ASSERT_TRUE(cups.ready()) << cups.why();

  e2e::TmuxOptions o;
  o.cwd = dir.string();
  o.env = {{"LANG", "C.UTF-8"}, {"CUPS_SERVER", cups.socket()}, {"HOME", dir.string()}};
  Tmux t(Tmux::quote(kBin + "/kivo1"), o);
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();

  ASSERT_NO_FATAL_FAILURE(tagTwoAndPrintTheFirstLetter(t));
  t.sendKeys({"d"});
  ASSERT_TRUE(t.waitFor("File Name:")) << t.captureText();
  t.sendText("two.txt");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("two.txt")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitGone("File Name:")) << t.captureText();
  ASSERT_TRUE(t.waitFor("Send report to:")) << t.captureText();

  const std::string bytes = slurp(dir / "two.txt");
  const auto pages = report::layOutPages(bytes);
  ASSERT_EQ(pages.size(), 2u) << bytes;
  const std::string today = longDate(TODAY());
  const struct { const char* name; const char* city; } members[] = {
      {"Hon. Alma Adams", "Washington, DC   20515-3312"},
      {"Hon. Robert Aderholt", "Washington, DC   20515-0104"},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(members[i].name);
    const auto& p = pages[i];
    EXPECT_EQ(line(p, 1), "");
    EXPECT_EQ(line(p, 4).find_first_not_of(' ') >= 10, true) << line(p, 4);  // the heading, centred from column 11
    EXPECT_EQ(line(p, 12), std::string(7, ' ') + today);
    EXPECT_EQ(line(p, 16), std::string(7, ' ') + members[i].name);
    EXPECT_EQ(line(p, 17), std::string(7, ' ') + "House of Representatives");
    EXPECT_EQ(line(p, 18), std::string(7, ' ') + members[i].city);
    EXPECT_EQ(line(p, 22), std::string(7, ' ') + members[i].name + ":");
    EXPECT_EQ(line(p, 24).substr(0, 29), std::string(7, ' ') + "I am writing on behalf");
  }
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "\r\n\r\f\r");

  // Printer, one copy: the private queue receives the same bytes.
  t.sendKeys({"p"});
  ASSERT_TRUE(t.waitFor("How Many Copies?")) << t.captureText();
  t.sendKeys({"1", "Enter"});
  ASSERT_TRUE(t.waitFor("Letter Select")) << t.captureText();
  ASSERT_TRUE(t.waitGone("Send report to:")) << t.captureText();
  EXPECT_EQ(cups.printed(bytes.size()), bytes);
  EXPECT_FALSE(fs::exists(dir / "device.prn"));

  ASSERT_NO_FATAL_FAILURE(leaveFromTheLetterList(t));
}

// A name in the folder that someone made a link to a file elsewhere (the
// folder is often writable by others): the real kivo1 never writes through
// it.  A data file's journal is refused when the program opens its files,
// the report file when a run begins; the message names the file, and the
// file the link points at keeps every byte.
TEST(LettersEndToEnd, ALinkInTheFolderIsRefusedAndItsTargetLeftAlone) {
  struct Case {
    const char* name;      // what is made a link
    const char* message;   // what the screen then says
    bool atStart;          // refused when the program opens its files
  } cases[] = {
      {"TOPICS.JNL", "TOPICS.JNL: open: it is a link, and the programs never", true},
      {"MNAMES.JNL", "MNAMES.JNL: open: it is a link, and the programs never", true},
      {"device.prn", "device.prn IS A LINK", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp{"kivo-e2e-link", TempFolder::shortBase()}, elsewhere{"kivo-e2e-target"};
    const fs::path dir = tmp.path, target = elsewhere.path / "precious.txt";
    ASSERT_EQ(std::system((kBin + "/kivodb create " + Tmux::quote(dir.string()) + " >/dev/null").c_str()), 0);
    const std::string precious = "Another program's file: not a byte of it may change.\n";
    std::ofstream(target, std::ios::binary) << precious;
    fs::remove(dir / c.name);
    fs::create_symlink(target, dir / c.name);
    // As root in a folder another user owns, as an office's shared folder is.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::lchown((dir / c.name).c_str(), 65534, 65534), 0);
    }
    e2e::TmuxOptions o;
    o.cwd = dir.string();
    o.env = {{"LANG", "C.UTF-8"}, {"HOME", dir.string()}};
    Tmux t(Tmux::quote(kBin + "/kivo1"), o);
    if (c.atStart) {
      ASSERT_TRUE(t.waitFor(c.message)) << t.captureText();
      t.sendKeys({"Escape"});
      ASSERT_TRUE(t.waitExit()) << t.captureText();
      EXPECT_EQ(t.exitStatus(), 1);
    } else {
      ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
      ASSERT_NO_FATAL_FAILURE(tagTwo(t));
      ASSERT_NO_FATAL_FAILURE(printTheFirstLetter(t));
      ASSERT_TRUE(t.waitFor(c.message)) << t.captureText();
      EXPECT_NE(t.captureText().find("NOTHING WAS WRITTEN"), std::string::npos) << t.captureText();
      t.sendKeys({"Enter"});
      ASSERT_TRUE(t.waitFor("Letter Select")) << t.captureText();
      ASSERT_NO_FATAL_FAILURE(leaveFromTheLetterList(t));
    }
    EXPECT_EQ(slurp(target), precious);
    EXPECT_TRUE(fs::is_symlink(dir / c.name));
    size_t beside = 0;
    for (const auto& e : fs::directory_iterator(elsewhere.path)) beside += e.path() != target;
    EXPECT_EQ(beside, 0u) << "files made beside the target";
  }
}

// An office printer, a queue with a driver: the two letters arrive as a
// two-page PDF, and the private server lists the job as completed.
TEST(LettersEndToEnd, DriverQueueGetsTheLettersAsAPdfJob) {
  TempFolder tmp{"kivo-e2e-driver"};
  const fs::path dir = tmp.path;
  ASSERT_EQ(std::system((kBin + "/kivodb create " + Tmux::quote(dir.string()) + " >/dev/null").c_str()), 0);
  PrivateCups cups;
  ASSERT_TRUE(cups.ready()) << cups.why();
  if (!cups.hasDriverQueue()) GTEST_SKIP() << "no generic PDF driver (cups-filters) installed";
  e2e::TmuxOptions o;
  o.cwd = dir.string();
  o.env = {{"LANG", "C.UTF-8"}, {"CUPS_SERVER", cups.socket()}, {"HOME", dir.string()}, {"LPDEST", "kivopdf"}};
  Tmux t(Tmux::quote(kBin + "/kivo1"), o);
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  ASSERT_NO_FATAL_FAILURE(tagTwoAndPrintTheFirstLetter(t));
  t.sendKeys({"p"});
  ASSERT_TRUE(t.waitFor("How Many Copies?")) << t.captureText();
  t.sendKeys({"1", "Enter"});
  ASSERT_TRUE(t.waitGone("Send report to:")) << t.captureText();
  const auto docs = cups.printedPdfs(1);
  ASSERT_EQ(docs.size(), 1u);
  std::ofstream(dir / "got.pdf", std::ios::binary) << docs[0];
  const auto pages = pdfPages(dir / "got.pdf");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("Hon. Alma Adams"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Hon. Robert Aderholt"), std::string::npos) << pages[1];
  std::string done;
  for (int i = 0; i < 100 && done.find("kivopdf-") == std::string::npos; ++i) {
    done = cups.output("lpstat", "-W completed -o kivopdf");
    ::usleep(100000);
  }
  EXPECT_NE(done.find("kivopdf-"), std::string::npos) << done;
  ASSERT_NO_FATAL_FAILURE(leaveFromTheLetterList(t));
}

// The stationery constants in the real kivo1: an exchange above 255 is
// refused with its reason on the form's message line; one that fits goes on
// and is stored with Ctrl-Enter (Ctrl-J in tmux).
TEST(LettersEndToEnd, RefusedExchangeSaysWhyAndAFittingOneIsStored) {
  TempFolder tmp{"kivo-e2e-constants"};
  const fs::path dir = tmp.path;
  ASSERT_EQ(std::system((kBin + "/kivodb create " + Tmux::quote(dir.string()) + " >/dev/null").c_str()), 0);
  e2e::TmuxOptions o;
  o.cwd = dir.string();
  o.env = {{"LANG", "C.UTF-8"}, {"HOME", dir.string()}};
  Tmux t(Tmux::quote(kBin + "/kivo1"), o);
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  const auto openUserData = [&] {
    t.sendKeys({"U"});
    ASSERT_TRUE(t.waitFor("User data")) << t.captureText();
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor("fill master constants")) << t.captureText();
  };
  openUserData();
  t.sendKeys({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Home"});
  t.sendText("300");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Exchange: a number 0 to 255")) << t.captureText();
  EXPECT_EQ(t.capture()[3].find("Record will be Changed"), std::string::npos);
  EXPECT_NE(t.capture()[15].find("House tel f3: 300"), std::string::npos) << t.captureText();
  EXPECT_EQ(t.cursorRow(), 16);
  t.sendKeys({"Home"});
  t.sendText("226");
  ASSERT_TRUE(t.waitGone("Exchange: a number 0 to 255")) << t.captureText();
  EXPECT_NE(t.capture()[3].find("Record will be Changed"), std::string::npos) << t.captureText();
  t.sendKeys({"Enter", "C-j"});
  ASSERT_TRUE(t.waitGone("fill master constants")) << t.captureText();
  openUserData();
  EXPECT_NE(t.capture()[15].find("House tel f3: 226"), std::string::npos) << t.captureText();
}

}  // namespace
}  // namespace kivo::test
