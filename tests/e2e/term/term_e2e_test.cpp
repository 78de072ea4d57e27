// The tty back end in tmux: drawing, keys as a real terminal sends them, and
// the terminal given back after exit, around another program, on signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>

#include "../harness/tmux.h"

namespace kivo {
namespace {

using e2e::Tmux;
using e2e::TmuxOptions;

// The build passes KIVO_BINARY_DIR as a string literal, so the two literals join at compile time;
// a macro holding any other expression would not compile here.
const std::string kDemo = KIVO_BINARY_DIR "/term_demo";

// The demo inside a shell that notes the tty settings before and after it,
// so that a test can see the terminal given back as it was.
std::string wrapped(const std::string& extra = "") {
  // The script saves the `stty -g` string, runs the demo, then compares, so tty=same means that
  // every setting stty reports is back. `$?` is stored at once, before the next command replaces
  // it. The closing sleep keeps the pane alive while a test reads the last line. `sleep` follows
  // `extra` directly, so `extra` must end with its own separator. The demo's path is quoted once
  // for the inner script and again with the whole script.
  return "sh -c " + Tmux::quote("printf 'before-demo\\n'; s=$(stty -g); " + Tmux::quote(kDemo) +
                                "; st=$?; if [ \"$(stty -g)\" = \"$s\" ]; then r=same; else r=changed; fi; " +
                                "printf 'after-demo status=%s tty=%s\\n' $st $r; " + extra + "sleep 30");
}

// An empty LC_ALL lets LANG decide the locale, and an empty COLORTERM keeps the 16-colour codes
// that the drawing test looks for. COLORTERM must stay last in the list: the truecolor test
// replaces `env.back()`.
TmuxOptions utf8(int cols = 80, int rows = 25) {
  TmuxOptions o;
  o.cols = cols;
  o.rows = rows;
  o.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"COLORTERM", ""}};
  return o;
}

// Waits for the demo to show the n-th key and returns its code (-1 if not).
int keyNumber(const Tmux& t, int n) {
  // The blank after the number keeps "#1 key " from matching "#10 key 5". The demo shows just its
  // latest key, so this works while the n-th key is the last one sent; once the count has moved
  // on, the wait runs out and gives -1. `atoi` stops at the first character after the digits.
  std::string want = "#" + std::to_string(n) + " key ";
  if (!t.waitFor(want, 5.0)) return -1;
  std::string text = t.captureText();
  size_t p = text.find(want);
  return std::atoi(text.c_str() + p + want.size());
}

// How many keys the demo has counted.
int keysShown(const Tmux& t) {
  // The screen text needs a name of its own, because `m` points into it and would dangle with a
  // temporary. The result is -1 when no counter is on the screen.
  std::smatch m;
  std::string text = t.captureText();
  return std::regex_search(text, m, std::regex("#(\\d+) key")) ? std::stoi(m[1]) : -1;
}

TEST(TermE2e, DrawsTheWindowInCp437AndColours) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  EXPECT_TRUE(t.alternateScreen());
  auto rows = t.capture();
  // Captured rows count from 0 and the demo's from 1: the frame drawn at row 3 is `rows[2]`, and
  // its separator at row 5 is `rows[4]`.
  EXPECT_NE(rows[2].find("\u2554\u2550\u2550"), std::string::npos) << rows[2];  // top left corner
  EXPECT_NE(rows[4].find("\u255f\u2500"), std::string::npos) << rows[4];        // the separator
  EXPECT_NE(rows[6].find("\u263c tagged member"), std::string::npos) << rows[6];
  EXPECT_NE(rows[7].find("\u2591\u2592\u2593\u2588 single \u250c\u2500\u2510"), std::string::npos) << rows[7];
  EXPECT_EQ(rows[0].find("KIVO terminal check"), 1u);
  // Colours: yellow on blue inside the window (as tmux reports them).
  std::string ansi = t.captureAnsi();
  // The window's attribute is 0x1E: background 1, PC blue, is ANSI 44, and foreground 14, bright
  // yellow, is ANSI 93.
  EXPECT_NE(ansi.find("\x1b[93m\x1b[44m\u2554"), std::string::npos) << ansi.substr(0, 400);
  // The PC palette in order: 1 blue, 4 red, 6 brown, 8 dark grey, 11 light cyan.
  for (const char* c : {"\x1b[34m\x1b[40m1", "\x1b[31m\x1b[40m4", "\x1b[33m\x1b[40m6",
                        "\x1b[90m\x1b[40m8", "\x1b[96m\x1b[40mB"})
    EXPECT_NE(ansi.find(c), std::string::npos) << c + 1;
  // The word has attribute 0x9E inside a window of 0x1E. Only the top bit differs, so it must come
  // out as blinking with the colours left as they were.
  EXPECT_NE(ansi.find("\x1b[5mBlinking"), std::string::npos);
  // The cursor is shown where the program put it.
  EXPECT_TRUE(t.cursorShown());
  // Unlike the captured rows, the cursor position counts from 1, as in the demo's `setCursor(13,
  // 40)`.
  EXPECT_EQ(t.cursorRow(), 13);
  EXPECT_EQ(t.cursorCol(), 40);
}

TEST(TermE2e, TruecolorWhereTheTerminalHasIt) {
  TmuxOptions o = utf8();
  // Replaces the empty COLORTERM that `utf8()` puts last.
  o.env.back() = {"COLORTERM", "truecolor"};
  Tmux t(wrapped(), o);
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  std::string ansi = t.captureAnsi();
  EXPECT_NE(ansi.find("38;2;255;255;85"), std::string::npos) << ansi.substr(0, 400);  // yellow
  EXPECT_NE(ansi.find("48;2;0;0;170"), std::string::npos) << ansi.substr(0, 400);     // blue
}

TEST(TermE2e, KeysArriveAsKeyCodes) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  struct K { std::string tmux; int code; };
  // Modified keys are a base plus the key: C-a is 512 + 'A' = 577, M-a is 1024 + 'A' = 1089, F5 is
  // 0x800 + 5 = 2053, and S-F6 adds 0x600 more for 3590. Some keys share a code, such as C-j and
  // C-Enter. F2, F3 and C-x are not in the table because the demo acts on them, and Escape may
  // stand here only once in a row, since a second one quits.
  const K keys[] = {
      {"C-Left", 285},   {"C-Right", 286}, {"F5", 2053},     {"M-a", 1089},     {"C-j", 280},
      {"C-Enter", 280},  {"C-Escape", 279}, {"S-Enter", 274}, {"C-BSpace", 281}, {"BSpace", 258},
      {"S-F6", 3590},    {"C-PgUp", 284},  {"C-PgDn", 288},  {"M-1", 1073},     {"M-5", 1077},
      {"S-Tab", 276},    {"Home", 261},    {"End", 268},     {"Enter", 257},    {"Tab", 259},
      {"F1", 2049},      {"F10", 2058},    {"C-F1", 2561},   {"S-F1", 3585},    {"M-F10", 3082},
      {"Up", 262},       {"DC", 272},     {"IC", 271},      {"C-Home", 283},   {"C-End", 287},
      {"C-]", 279},      {"C-a", 577},     {"Escape", 256},  {"x", 'x'},
  };
  int n = 0;
  for (const K& k : keys) {
    // Each key is sent only after the one before has been shown or given up on, so Escape cannot
    // run together with the x after it and read as an Alt key.
    t.sendKeys({k.tmux});
    EXPECT_EQ(keyNumber(t, ++n), k.code) << k.tmux << "\n" << t.captureText();
    // If the third key is lost, n is 3 while the screen still says #2; n goes back to 2 and the
    // next key is awaited as #3, so one loss fails one check and not all that follow.
    n = keysShown(t);  // in step again after a key that went missing
  }
  // Two bytes in UTF-8, but they must count as one key.
  t.sendText("\u00e9");  // e acute typed: its CP437 code
  EXPECT_EQ(keyNumber(t, ++n), 130);
  t.sendText("q");
  EXPECT_EQ(keyNumber(t, ++n), 'q');
}

TEST(TermE2e, EscEscQuitsAndTheTerminalIsGivenBack) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  t.sendKeys({"Escape"});
  // The demo leaves its loop when 256 follows 256. The second Escape is therefore never drawn or
  // counted, and the test waits for the shell's line instead.
  ASSERT_EQ(keyNumber(t, 1), 256);
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("after-demo")) << t.captureText();
  std::string text = t.captureText();
  EXPECT_NE(text.find("after-demo status=0 tty=same"), std::string::npos) << text;
  EXPECT_NE(text.find("before-demo"), std::string::npos) << text;  // the shell's screen is back
  EXPECT_EQ(text.find("Keys and screen"), std::string::npos) << text;
  EXPECT_FALSE(t.alternateScreen());
  EXPECT_TRUE(t.cursorShown());
}

TEST(TermE2e, AnotherProgramGetsACookedTerminal) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  t.sendKeys({"F2"});
  ASSERT_TRUE(t.waitFor("Outside the program")) << t.captureText();
  EXPECT_FALSE(t.alternateScreen());
  t.sendText("hello there");
  // The demo prints the line itself only after Enter, so the text seen before that can only be the
  // terminal's echo.
  EXPECT_TRUE(t.waitFor("press Enter: hello there")) << t.captureText();  // echoed: cooked mode
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  EXPECT_TRUE(t.alternateScreen());
  // F2 is 0x800 + 2 = 2050. The demo draws it only after `resume()`, and the line typed meanwhile
  // went to `getline`, so the next key is number 2.
  EXPECT_NE(t.captureText().find("#1 key 2050"), std::string::npos);
  // Keys still decode after the terminal was taken again.
  t.sendKeys({"C-Enter"});
  EXPECT_EQ(keyNumber(t, 2), 280);
}

TEST(TermE2e, ResizingCentresTheScreenOrShowsANotice) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  t.resize(100, 31);
  // The extra room is split evenly: (31 - 25) / 2 = 3 rows above and (100 - 80) / 2 = 10 columns
  // to the left, which moves the title from index 1 to 11. The redraw comes some time after the
  // resize, hence the polling, and the size check covers a capture with too few rows.
  ASSERT_TRUE(Tmux::waitUntil(5.0, [&] {
    auto rows = t.capture();
    return rows.size() > 3 && rows[3].find("KIVO terminal check") == 11;
  })) << t.captureText();
  t.resize(60, 20);
  ASSERT_TRUE(t.waitFor("Please make it at least")) << t.captureText();
  EXPECT_EQ(t.captureText().find("Keys and screen"), std::string::npos);
  t.resize(80, 25);
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  EXPECT_EQ(t.capture()[0].find("KIVO terminal check"), 1u);
}

TEST(TermE2e, SignalsGiveTheTerminalBack) {
  struct S { int sig; const char* name; };
  for (S s : {S{SIGTERM, "TERM"}, S{SIGHUP, "HUP"}}) {
    Tmux t(wrapped(), utf8());
    ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
    std::smatch m;
    std::string text = t.captureText();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("pid (\\d+)"))) << text;
    // The pid is the demo's own, read off its screen, so the shell around it lives on to report
    // 128 plus the signal: 143 for SIGTERM, 129 for SIGHUP.
    ASSERT_EQ(kill(std::stoi(m[1]), s.sig), 0);
    ASSERT_TRUE(t.waitFor("after-demo")) << s.name << "\n" << t.captureText();
    // Assigning `text` invalidates `m`, which points into the old string; the pid has to be used
    // before this.
    text = t.captureText();
    EXPECT_NE(text.find("tty=same"), std::string::npos) << s.name << "\n" << text;
    EXPECT_NE(text.find("status=" + std::to_string(128 + s.sig)), std::string::npos) << s.name << "\n" << text;
    EXPECT_FALSE(t.alternateScreen()) << s.name;
  }
}

TEST(TermE2e, StoppedAndContinued) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  std::smatch m;
  std::string text = t.captureText();
  ASSERT_TRUE(std::regex_search(text, m, std::regex("pid (\\d+)"))) << text;
  int pid = std::stoi(m[1]);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  // Waiting here before SIGCONT proves that the stop itself gave the terminal back; otherwise the
  // next wait could pass on the screen from before the stop.
  EXPECT_TRUE(Tmux::waitUntil(5.0, [&] { return !t.alternateScreen(); }));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_TRUE(Tmux::waitUntil(5.0, [&] { return t.alternateScreen(); }));
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  t.sendKeys({"C-Left"});
  EXPECT_EQ(keyNumber(t, 1), 285);  // raw mode again: keys still decode
}

TEST(TermE2e, ACrashGivesTheTerminalBack) {
  Tmux t(wrapped(), utf8());
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  t.sendKeys({"C-x"});
  ASSERT_TRUE(t.waitFor("after-demo")) << t.captureText();
  std::string text = t.captureText();
  EXPECT_NE(text.find("tty=same"), std::string::npos) << text;
  // The crash must still be reported as one: giving the terminal back may not turn it into an
  // ordinary exit.
  EXPECT_NE(text.find("status=" + std::to_string(128 + SIGSEGV)), std::string::npos) << text;
  EXPECT_FALSE(t.alternateScreen());
}

TEST(TermE2e, TheHarnessReportsHowTheProgramEnded) {
  {
    Tmux t("sh -c 'exit 3'", utf8());
    ASSERT_TRUE(t.waitExit()) << t.deadInfo();
    EXPECT_EQ(t.exitStatus(), 3);
  }
  {
    // Run without `wrapped()`, whose shell would outlive the demo and report its own status.
    Tmux t(Tmux::quote(kDemo), utf8());
    ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
    EXPECT_EQ(t.exitStatus(), -1);  // still running
    t.sendKeys({"Escape", "Escape"});
    ASSERT_TRUE(t.waitExit()) << t.deadInfo();
    EXPECT_EQ(t.exitStatus(), 0);
  }
  {
    Tmux t(Tmux::quote(kDemo), utf8());
    ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
    t.sendKeys({"C-x"});
    ASSERT_TRUE(t.waitExit()) << t.deadInfo();
    // The harness gives a death by signal as 128 plus its number, the same form the shell uses.
    EXPECT_EQ(t.exitStatus(), 128 + SIGSEGV);
  }
}

TEST(TermE2e, AsciiWithoutAUtf8Locale) {
  TmuxOptions o = utf8();
  // The whole list is replaced, so LC_ALL is C and overrides any other locale setting.
  o.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
  Tmux t(wrapped(), o);
  ASSERT_TRUE(t.waitFor("Keys and screen")) << t.captureText();
  auto rows = t.capture();
  // Without UTF-8 each line character becomes one ASCII character, so columns keep their places:
  // corners turn into +, horizontal lines into -, and the three shades and the full block all into
  // #.
  EXPECT_NE(rows[2].find("+---"), std::string::npos) << rows[2];
  EXPECT_NE(rows[6].find("* tagged member"), std::string::npos) << rows[6];
  EXPECT_NE(rows[7].find("#### single +-+"), std::string::npos) << rows[7];
}

}  // namespace
}  // namespace kivo
