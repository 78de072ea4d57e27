// The tty terminal over pipes: what it writes around present(), suspend()
// and resume(), and how it reads keys with the Esc timeout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "runtime/base/keys.h"
#include "runtime/term/tty.h"
#include "vt.h"

namespace kivo {
namespace {

class TtyOverPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    fcntl(out_[0], F_SETFL, O_NONBLOCK);
    TtyOptions o;
    o.inFd = in_[0];
    o.outFd = out_[1];
    o.rows = 25;
    o.cols = 80;
    o.takeTerminal = false;
    tty_ = std::make_unique<TtyTerminal>(o);
  }
  void TearDown() override {
    tty_.reset();
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) close(fd);
  }
  // Everything written to the terminal since the last call.
  std::string written() {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = read(out_[0], buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(in_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  int in_[2] = {-1, -1}, out_[2] = {-1, -1};
  std::unique_ptr<TtyTerminal> tty_;
};

TEST_F(TtyOverPipes, TakesTheTerminalAndGivesItBack) {
  EXPECT_EQ(written(), TtyTerminal::enterSequence());
  Screen s;
  s.show(1, 1, "hello", 0x1E);
  tty_->present(s);
  test::Vt vt(25, 80);
  vt.feed(written());
  EXPECT_EQ(vt.rowUtf8(1).substr(0, 5), "hello");

  // Around another program: the normal screen back, then a full redraw.
  tty_->suspend();
  std::string left = written();
  EXPECT_EQ(left, TtyTerminal::leaveSequence());
  std::string leave = left;
  EXPECT_NE(leave.find("\x1b[?1049l"), std::string::npos);  // alternate screen left
  EXPECT_NE(leave.find("\x1b[<u"), std::string::npos);      // kitty keyboard mode popped
  EXPECT_NE(leave.find("\x1b[>4m"), std::string::npos);     // modifyOtherKeys undone
  EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);    // cursor shown
  s.show(2, 1, "while away", 0x07);
  tty_->present(s);  // nothing may reach the other program's screen
  EXPECT_EQ(written(), "");
  tty_->resume();
  EXPECT_EQ(written(), TtyTerminal::enterSequence());
  tty_->present(s);
  test::Vt again(25, 80);
  EXPECT_EQ(again.feed(written()), 25 * 80);
  EXPECT_TRUE(again.errors.empty());
  EXPECT_EQ(again.rowUtf8(1).substr(0, 5), "hello");
  EXPECT_EQ(again.rowUtf8(2).substr(0, 10), "while away");

  tty_.reset();
  EXPECT_EQ(written(), TtyTerminal::leaveSequence());
}

TEST_F(TtyOverPipes, ResizeRedrawsTheLastFrame) {
  written();
  Screen s;
  s.show(1, 1, "top", 0x07);
  tty_->present(s);
  written();
  tty_->resize(27, 90);
  test::Vt vt(27, 90);
  vt.feed(written());
  EXPECT_EQ(vt.rowUtf8(2).substr(5, 3), "top");  // centred: 1 row, 5 columns in
  tty_->resize(20, 90);
  EXPECT_NE(written().find("Please make it at least"), std::string::npos);
}

// Ctrl-L is the terminal's own: it draws every cell again (over whatever
// else wrote on the terminal) and is not handed on, also when only looked
// at.  A terminal too small for the screen rings the bell for each key and
// keeps none for later.
TEST_F(TtyOverPipes, CtrlLRedrawsAndASmallTerminalTakesNoKey) {
  Screen s;
  s.show(5, 10, "the screen", 0x1E);
  tty_->present(s);
  test::Vt vt(25, 80);
  vt.feed(written());
  vt.feed("\x1b[5;10HGARBAGE!!!\x1b[20;1Hmore garbage");
  ASSERT_EQ(vt.rowUtf8(5).substr(9, 10), "GARBAGE!!!");
  type("\x0c" "x");
  EXPECT_EQ(tty_->readKey(1000), 'x');
  EXPECT_EQ(vt.feed(written()), 25 * 80);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  EXPECT_EQ(vt.rowUtf8(5).substr(9, 10), "the screen");
  EXPECT_EQ(vt.rowUtf8(20).substr(0, 12), std::string(12, ' '));
  type("\x0c" "y");
  EXPECT_EQ(tty_->peekKey(), 'y');
  EXPECT_EQ(tty_->readKey(1000), 'y');
  written();

  tty_->resize(20, 80);
  ASSERT_NE(written().find("Please make it at least 80 columns by 24 rows"), std::string::npos);
  type("ab");
  EXPECT_EQ(tty_->peekKey(), 0);
  EXPECT_EQ(tty_->readKey(100), 0);
  const std::string rung = written();
  EXPECT_EQ(std::count(rung.begin(), rung.end(), '\a'), 2) << rung;
  tty_->resize(24, 80);
  EXPECT_EQ(tty_->readKey(50), 0);  // nothing kept from while it was small
  type("c");
  EXPECT_EQ(tty_->readKey(1000), 'c');
}

TEST_F(TtyOverPipes, ReadsKeysWithTheEscTimeout) {
  type("\x1b[1;5Da");
  EXPECT_EQ(tty_->peekKey(), key::CtrlLeft);  // looked at, not taken
  EXPECT_EQ(tty_->readKey(100), key::CtrlLeft);
  EXPECT_EQ(tty_->readKey(100), 'a');
  // Nothing waiting: 0 when the time is up.
  EXPECT_EQ(tty_->peekKey(), 0);
  EXPECT_EQ(tty_->readKey(20), 0);
  // No time to wait: a key that is already there still counts.
  type("b");
  EXPECT_EQ(tty_->readKey(0), 'b');
  // A lone Esc is the Esc key once the sequence timeout has passed.
  type("\x1b");
  EXPECT_EQ(tty_->readKey(1000), key::Esc);
  // Esc followed at once by a letter is Alt with the letter.
  type("\x1bt");
  EXPECT_EQ(tty_->readKey(1000), key::Alt('T'));
  // The end of the input ends a key script.
  close(in_[1]);
  in_[1] = -1;
  EXPECT_THROW(tty_->readKey(1000), ScriptEnded);
}

TEST(TtyOptions, ReadsTheLocaleAndColourSupport) {
  struct Env { const char* lcAll; const char* lang; const char* colorterm; bool utf8, truecolor; };
  const Env cases[] = {
      // The C library decides from the locale the variables name (C.UTF-8
      // is always there); a name the system has no locale for is no UTF-8.
      {"", "C.UTF-8", "truecolor", true, true},
      {"", "C.utf8", "24bit", true, true},
      {"C.UTF-8", "C", "", true, false},       // LC_ALL wins
      {"C", "C.UTF-8", "", false, false},
      {"", "", "", false, false},
      {"", "POSIX", "256", false, false},
      {"", "xx_NOWHERE.UTF-8", "", false, false},
  };
  const char* keep[] = {"LC_ALL", "LC_CTYPE", "LANG", "COLORTERM"};
  std::string saved[4];
  bool had[4];
  for (int i = 0; i < 4; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Env& e : cases) {
    setenv("LC_ALL", e.lcAll, 1);
    unsetenv("LC_CTYPE");
    setenv("LANG", e.lang, 1);
    setenv("COLORTERM", e.colorterm, 1);
    TtyOptions o = TtyOptions::fromEnvironment();
    EXPECT_EQ(o.caps.utf8, e.utf8) << e.lcAll << "/" << e.lang;
    EXPECT_EQ(o.caps.truecolor, e.truecolor) << e.colorterm;
  }
  for (int i = 0; i < 4; ++i) {
    if (had[i]) setenv(keep[i], saved[i].c_str(), 1);
    else unsetenv(keep[i]);
  }
}

}  // namespace
}  // namespace kivo
