// The built programs in a real terminal (tmux): start-up, the menus, the
// hand-over from kivo1 to kivol and back, and writing a letter's text in the
// editor, checked on the screen and in the data files afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../harness/output.h"
#include "../harness/tmux.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using e2e::Tmux;

const std::string kBin = KIVO_BINARY_DIR;

using e2e::output;

// A program run under a shell that prints its exit status when it ends, so
// that the test reads the status from the screen the program gave back
// (the shell then waits, so that the line stays on the screen to be read).
std::string withExitStatus(const std::string& program) {
  return "sh -c " + Tmux::quote(Tmux::quote(program) + "; echo KIVO-EXIT=$?; sleep 10");
}

struct Programs : ::testing::Test {
  TempFolder tmp{"kivo-e2e"};
  const fs::path dir = tmp.path;
  void SetUp() override {
    ASSERT_EQ(std::system((kBin + "/kivodb create " + Tmux::quote(dir.string()) + " >/dev/null").c_str()), 0);
  }

  e2e::TmuxOptions options() {
    e2e::TmuxOptions o;
    o.cwd = dir.string();
    o.env = {{"LANG", "C.UTF-8"}};
    return o;
  }
  std::string dump(const std::string& file) {
    return output(kBin + "/kivodb dump " + Tmux::quote(dir.string()) + " " + file);
  }
  // The text memo's bytes of the letter whose row in the dump starts with
  // `row` (code and description); empty when there is none.
  std::string letterText(const std::string& row) {
    std::string csv = dump("LETTERS");
    size_t at = csv.find(row);
    if (at == std::string::npos) return "";
    std::string line = csv.substr(at, csv.find('\n', at) - at);
    std::string recno = line.substr(line.rfind(',') + 1);
    while (!recno.empty() && (recno.back() == '\r' || recno.back() == '\n')) recno.pop_back();
    return output(kBin + "/kivodb dump " + Tmux::quote(dir.string()) + " LETTERS --memo " + recno);
  }
};

// kivo1 opens its files and shows the main menu; Letters, Edit letters runs
// the real kivol, a letter is added there, Quit comes back to the letters
// menu as it was, and Esc, Esc end kivo1 with the terminal given back.
TEST_F(Programs, LettersMenuRunsTheLetterLibraryAndComesBack) {
  Tmux t(withExitStatus(kBin + "/kivo1"), options());
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  EXPECT_TRUE(t.alternateScreen());
  EXPECT_TRUE(t.waitFor("Welcome to the KIVO System (V0.9)."));
  t.sendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.waitFor("Tag/Untag Members")) << t.captureText();
  const auto lettersMenu = t.capture();
  t.sendKeys({"Down", "Enter"});
  ASSERT_TRUE(t.waitFor("Letters    (F1)")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Letters   (F1 for Help)")) << t.captureText();
  // Ins: a new letter "Z"; Ctrl-J (Ctrl-Enter) on the description stores it.
  t.sendKeys({"IC"});
  ASSERT_TRUE(t.waitFor("Letter code:")) << t.captureText();
  t.sendText("z");
  t.sendText("Season's greetings");
  t.sendKeys({"C-j"});
  ASSERT_TRUE(t.waitFor("Z Season's greetings")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Edit a letter")) << t.captureText();
  t.sendKeys({"Down", "Enter"});  // Quit
  ASSERT_TRUE(t.waitFor("Tag/Untag Members")) << t.captureText();
  ASSERT_TRUE(t.waitGone("Please wait")) << t.captureText();
  // The letters menu is back as it was (the status line may have changed).
  auto back = t.capture();
  ASSERT_EQ(back.size(), lettersMenu.size());
  for (size_t r = 1; r < back.size(); ++r) EXPECT_EQ(back[r], lettersMenu[r]) << "row " << r + 1;
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();
  EXPECT_FALSE(t.alternateScreen());
  EXPECT_NE(dump("LETTERS").find("Z,Season's greetings"), std::string::npos);
}

// A kivo1 without kivol beside it or on PATH says so and keeps its menu.
TEST_F(Programs, LetterLibraryThatCannotBeStartedIsReported) {
  fs::create_directories(dir / "bin");
  fs::copy_file(kBin + "/kivo1", dir / "bin" / "kivo1");
  fs::permissions(dir / "bin" / "kivo1", fs::perms::owner_all);
  auto o = options();
  o.env.push_back({"PATH", "/usr/bin:/bin"});
  Tmux t(withExitStatus((dir / "bin" / "kivo1").string()), o);
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.waitFor("Tag/Untag Members")) << t.captureText();
  const auto lettersMenu = t.capture();
  t.sendKeys({"Down", "Enter"});
  ASSERT_TRUE(t.waitFor("The letter library cannot be started:")) << t.captureText();
  EXPECT_TRUE(t.waitFor("KIVOL"));
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitGone("cannot be started")) << t.captureText();
  auto back = t.capture();
  for (size_t r = 1; r < back.size(); ++r) EXPECT_EQ(back[r], lettersMenu[r]) << "row " << r + 1;
  t.sendKeys({"Escape", "Escape"});
  ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();
}

// A missing members file stops start-up with its name and the error; Enter
// shows the stop again, Esc ends the program with exit status 1 and gives
// the terminal back.
TEST_F(Programs, MissingMembersFileStopsTheProgram) {
  fs::remove(dir / "MNAMES.DAT");
  Tmux t(withExitStatus(kBin + "/kivo1"), options());
  ASSERT_TRUE(t.waitFor("MNAMES: FILE NOT FOUND")) << t.captureText();
  EXPECT_TRUE(t.waitFor("Press Esc to quit program, Enter to continue"));
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("MNAMES: FILE NOT FOUND")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("KIVO-EXIT=1")) << t.captureText();
  EXPECT_FALSE(t.alternateScreen());
}

// In the real kivol: a new letter of the given code and description, its
// text in the editor.
::testing::AssertionResult newLetterInTheEditor(Tmux& t, const std::string& code, const std::string& desc) {
  if (!t.waitFor("Edit a letter")) return ::testing::AssertionFailure() << t.captureText();
  t.sendKeys({"Enter"});
  if (!t.waitFor("Letters   (F1 for Help)")) return ::testing::AssertionFailure() << t.captureText();
  t.sendKeys({"IC"});
  if (!t.waitFor("Letter code:")) return ::testing::AssertionFailure() << t.captureText();
  t.sendText(code);
  t.sendText(desc);
  t.sendKeys({"Enter"});
  if (!t.waitFor("Col: 1")) return ::testing::AssertionFailure() << t.captureText();
  return ::testing::AssertionSuccess();
}

// The editor in the real kivol: a paragraph typed into a new letter and
// saved with Ctrl-Enter is stored in the letter's text memo, paragraph mark
// included.
TEST_F(Programs, TypedParagraphIsStoredInTheLetterText) {
  Tmux t(withExitStatus(kBin + "/kivol"), options());
  ASSERT_TRUE(newLetterInTheEditor(t, "q", "Budget hearing"));
  const std::string para =
      "We ask you to hold a public hearing on the budget of the county's "
      "water authority before the end of the session.";
  t.sendText(para);
  ASSERT_TRUE(t.waitFor("session.")) << t.captureText();
  t.sendKeys({"C-Enter"});
  ASSERT_TRUE(t.waitFor("Q Budget hearing")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Edit a letter"));
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();

  std::string memo = letterText("Q,Budget hearing");
  ASSERT_EQ(memo.size(), 2640u) << dump("LETTERS");
  // The paragraph is wrapped into slots of 66; its end carries byte 255.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    std::string slot = memo.substr(size_t(i) * 66, 66);
    while (!slot.empty() && slot.back() == ' ') slot.pop_back();
    text += slot;
    if (!slot.empty() && slot.back() != '\xFF') text += ' ';
  }
  EXPECT_EQ(memo.substr(0, 2), "We");
  EXPECT_NE(text.find("We ask you to hold a public hearing on the budget of the county's"), std::string::npos) << text;
  size_t end = memo.find("session.");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(memo[end + 8], '\xFF');
  EXPECT_LE(memo.find("session."), size_t(2 * 66));
}

// A table pasted into the real kivol's editor goes in as text: its tabs as
// blanks, its line ends as paragraph ends, nothing of the letter overwritten.
TEST_F(Programs, PastedTableIsInsertedAsText) {
  Tmux t(withExitStatus(kBin + "/kivol"), options());
  ASSERT_TRUE(newLetterInTheEditor(t, "p", "Pasted table"));
  t.sendText("Our offices.");
  t.sendKeys({"Home"});
  t.paste("Name\tPhone\tRoom\n");
  ASSERT_TRUE(t.waitFor("Name   Phone   Room")) << t.captureText();
  t.sendKeys({"C-Enter"});
  ASSERT_TRUE(t.waitFor("P Pasted table")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Edit a letter"));
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();
  std::string memo = letterText("P,Pasted table");
  ASSERT_EQ(memo.size(), 2640u) << dump("LETTERS");
  EXPECT_EQ(memo.substr(0, 20), "Name   Phone   Room\xFF");
  EXPECT_EQ(memo.substr(66, 13), "Our offices.\xFF");
}

// F6 in the real kivol changes a word throughout a letter's text, and the
// stored text shows it.
TEST_F(Programs, ChangeReplacesAWordThroughoutTheLetter) {
  Tmux t(withExitStatus(kBin + "/kivol"), options());
  ASSERT_TRUE(t.waitFor("Edit a letter")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("1 Support a bill")) << t.captureText();
  t.sendKeys({"Enter"});  // the form of letter 1
  ASSERT_TRUE(t.waitFor("Letter code:")) << t.captureText();
  t.sendKeys({"Enter", "Enter"});  // code, description: the editor opens
  ASSERT_TRUE(t.waitFor("Col: 1")) << t.captureText();
  t.sendKeys({"F6"});
  ASSERT_TRUE(t.waitFor("Change:")) << t.captureText();
  t.sendText("bill");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("To:")) << t.captureText();
  t.sendText("measure");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("A'll,B'lock:")) << t.captureText();
  t.sendKeys({"Enter"});  // A: all of the text
  t.sendKeys({"C-Enter"});
  ASSERT_TRUE(t.waitFor("1 Support a bill")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Edit a letter"));
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();
  std::string csv = dump("LETTERS");
  std::string first = csv.substr(csv.find("\n1,") + 1);
  first = first.substr(0, first.find("\n2,"));
  EXPECT_EQ(first.find("bill number"), std::string::npos) << first;
  EXPECT_NE(first.find("measure number and title"), std::string::npos) << first;
}

// The tagging list in the real terminal: two members tagged with Enter are
// still tagged after kivo1 was quit and started again, and the members file
// says so.
TEST_F(Programs, TagsSurviveARestart) {
  auto openTagging = [](Tmux& t) {
    ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
    t.sendKeys({"Down", "Down", "Enter"});
    ASSERT_TRUE(t.waitFor("Tag/Untag Members")) << t.captureText();
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor("members are on top")) << t.captureText();
  };
  {
    Tmux t(withExitStatus(kBin + "/kivo1"), options());
    openTagging(t);
    ASSERT_TRUE(t.waitFor("Adams")) << t.captureText();
    t.sendKeys({"Enter"});  // Adams, the first name, among the tagged
    ASSERT_TRUE(t.waitFor("\u263C  Adams")) << t.captureText();
    t.sendKeys({"C-PageUp", "Enter"});  // and the first untagged one, Aderholt
    ASSERT_TRUE(t.waitFor("\u263C  Aderholt")) << t.captureText();
    t.sendKeys({"Escape", "Escape", "Escape"});
    ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();
  }
  {
    Tmux t(withExitStatus(kBin + "/kivo1"), options());
    openTagging(t);
    t.sendKeys({"C-PageDown"});  // the tagged members come last
    ASSERT_TRUE(t.waitFor("\u263C  Adams")) << t.captureText();
    EXPECT_TRUE(t.waitFor("\u263C  Aderholt")) << t.captureText();
    t.sendKeys({"Escape", "Escape", "Escape"});
    ASSERT_TRUE(t.waitFor("KIVO-EXIT=0")) << t.captureText();
  }
  // In the members file: TAG (the 8th column) is "T" for those two only.
  std::istringstream csv(dump("MNAMES"));
  std::string line;
  std::vector<std::string> tagged;
  while (std::getline(csv, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) cols.push_back(c);
    if (cols.size() > 7 && cols[7] == "T") tagged.push_back(cols[0]);
  }
  EXPECT_EQ(tagged, (std::vector<std::string>{"Adams", "Aderholt"}));
}

// The editor's window: screen rows 5 to 24.
std::vector<std::string> window(const Tmux& t) {
  std::vector<std::string> rows = t.capture();
  rows.resize(24);
  return std::vector<std::string>(rows.begin() + 4, rows.end());
}

// The memo's slots without their trailing blanks.
std::vector<std::string> slots(const std::string& memo) {
  std::vector<std::string> out;
  for (size_t p = 0; p + 66 <= memo.size(); p += 66) {
    std::string s = memo.substr(p, 66);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

// A letter with a web address longer than a line, a table typed with Tab
// and a signature block padded with blanks is saved, then opened and saved
// again ten times: the window shows the same lines every time and the
// stored text stays byte for byte what the first save stored.
TEST_F(Programs, LetterTextSurvivesTenSaveAndReopenCycles) {
  const std::string url = "https://www.example.org/reports/2024/rural-broadband-survey-summary-final.pdf";
  const std::string pad(40, ' ');
  Tmux t(kBin + "/kivol", options());
  ASSERT_TRUE(t.waitFor("Edit a letter")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Letters   (F1 for Help)")) << t.captureText();
  t.sendKeys({"IC"});
  ASSERT_TRUE(t.waitFor("Letter code:")) << t.captureText();
  t.sendText("0");
  t.sendText("Broadband survey");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Col: 1")) << t.captureText();

  t.sendText("Dear Senator,");
  t.sendKeys({"Enter", "Enter"});
  t.sendText("The full survey is at " + url + " and we hope you and your staff will read it.");
  t.sendKeys({"Enter", "Enter"});
  // A table: Tab moves the cursor past the line's end, where typing goes on.
  t.sendText("Item");
  t.sendKeys({"Tab", "Tab", "Tab"});
  t.sendText("Cost");
  t.sendKeys({"Enter"});
  t.sendText("Survey");
  t.sendKeys({"Tab", "Tab", "Tab"});
  t.sendText("1,250.00");
  t.sendKeys({"Enter"});
  t.sendText("Travel");
  t.sendKeys({"Tab", "Tab", "Tab"});
  t.sendText("310.00");
  t.sendKeys({"Enter", "Enter"});
  t.sendText("Sincerely,");
  t.sendKeys({"Enter", "Enter"});
  t.sendText(pad + "Jane Smith");
  t.sendKeys({"Enter"});
  t.sendText(pad + "Director of Policy");
  ASSERT_TRUE(t.waitFor("Director of Policy")) << t.captureText();
  ASSERT_TRUE(t.waitFor("Col: 59")) << t.captureText();
  const std::vector<std::string> typed = window(t);
  t.sendKeys({"C-Enter"});
  ASSERT_TRUE(t.waitFor("0 Broadband survey")) << t.captureText();

  const std::string first = letterText("0,Broadband survey");
  ASSERT_EQ(first.size(), 2640u);
  std::vector<std::string> s = slots(first);
  // The address is cut where the line ends and goes on in the next slot
  // with nothing put between; the table and the signature keep their blanks.
  std::string joined;
  for (const std::string& x : s) joined += x;
  EXPECT_NE(joined.find(url + " and we hope"), std::string::npos) << joined;
  EXPECT_NE(std::find(s.begin(), s.end(), "Item           Cost\xFF"), s.end()) << joined;
  EXPECT_NE(std::find(s.begin(), s.end(), "Survey         1,250.00\xFF"), s.end()) << joined;
  EXPECT_NE(std::find(s.begin(), s.end(), pad + "Jane Smith\xFF"), s.end()) << joined;
  EXPECT_NE(std::find(s.begin(), s.end(), pad + "Director of Policy\xFF"), s.end()) << joined;

  for (int cycle = 1; cycle <= 10; ++cycle) {
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor("Letter code:")) << "cycle " << cycle << "\n" << t.captureText();
    ASSERT_TRUE(t.waitFor("Broadband survey")) << "cycle " << cycle << "\n" << t.captureText();
    t.sendKeys({"Enter", "Enter"});
    ASSERT_TRUE(t.waitFor("Col: 1")) << "cycle " << cycle << "\n" << t.captureText();
    ASSERT_TRUE(t.waitFor("Director of Policy")) << "cycle " << cycle << "\n" << t.captureText();
    EXPECT_EQ(window(t), typed) << "cycle " << cycle;
    t.sendKeys({"C-Enter"});
    ASSERT_TRUE(t.waitFor("0 Broadband survey")) << "cycle " << cycle << "\n" << t.captureText();
    ASSERT_TRUE(t.waitGone("Col: ")) << "cycle " << cycle << "\n" << t.captureText();
    EXPECT_EQ(letterText("0,Broadband survey"), first) << "cycle " << cycle;
  }
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Edit a letter")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.captureText();
}

}  // namespace
}  // namespace kivo::test
