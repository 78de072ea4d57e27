// Terminal conventions of kivo1 and kivol in a real terminal: Ctrl-L draws
// the screen again after something else wrote over it, and a terminal that
// cannot move its cursor (TERM=dumb) is refused with a message instead of
// being drawn on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "../harness/command.h"
#include "../harness/tmux.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

using e2e::Tmux;

const std::string kBin = KIVO_BINARY_DIR;

struct Terminal : ::testing::Test {
  TempFolder dir{"kivo-term"};
  void SetUp() override {
    ASSERT_EQ(e2e::runCommand(Tmux::quote(kBin + "/kivodb") + " create " + Tmux::quote(dir.path.string())).status, 0);
  }
  e2e::TmuxOptions options() {
    e2e::TmuxOptions o;
    o.cwd = dir.path.string();
    o.env = {{"LANG", "C.UTF-8"}};
    return o;
  }
};

// Garbage written to the terminal behind the program's back (a message from
// another program, say) stays until Ctrl-L, which brings the screen back
// whole without acting on the screen beneath.
TEST_F(Terminal, CtrlLRedrawsTheScreenAfterGarbage) {
  for (const char* program : {"kivo1", "kivol"}) {
    SCOPED_TRACE(program);
    Tmux t(Tmux::quote(kBin + "/" + program), options());
    ASSERT_TRUE(t.waitFor(std::string(program) == "kivo1" ? "Choices" : "Edit a letter")) << t.captureText();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = t.capture();
    {
      const int fd = ::open(t.paneTty().c_str(), O_WRONLY | O_NOCTTY);
      ASSERT_GE(fd, 0) << t.paneTty();
      const std::string garbage = "\x1b[0m\x1b[2J\x1b[3;1HBROADCAST MESSAGE FROM root\r\nthe system goes down\r\n";
      ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), ssize_t(garbage.size()));
      ::close(fd);
    }
    ASSERT_TRUE(t.waitFor("BROADCAST MESSAGE")) << t.captureText();
    t.sendKeys({"C-l"});
    ASSERT_TRUE(t.waitGone("BROADCAST MESSAGE")) << t.captureText();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(t.capture(), before) << t.captureText();
    // The key went no further: the menu still waits where it was.
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitExit()) << t.captureText();
    EXPECT_EQ(t.exitStatus(), 0);
  }
}

// TERM=dumb: the program says why it cannot run there and ends with status
// 1 without switching the terminal to its screen.
TEST_F(Terminal, ADumbTerminalIsRefusedWithAMessage) {
  for (const char* program : {"kivo1", "kivol"}) {
    SCOPED_TRACE(program);
    e2e::TmuxOptions o = options();
    o.env.push_back({"TERM", "dumb"});
    // The shell stays, so that the pane is read while it lives (tmux takes
    // the first row away when a pane dies) and shows the status.
    Tmux t(Tmux::quote(kBin + "/" + program) + "; echo KIVO-EXIT=$?; sleep 10", o);
    ASSERT_TRUE(t.waitFor("KIVO-EXIT=1")) << t.captureText();
    EXPECT_EQ(t.capture()[0].rfind(std::string(program) + ": the terminal (TERM=dumb) cannot move", 0), 0u)
        << t.captureText();
    EXPECT_FALSE(t.alternateScreen());
  }
}

}  // namespace
}  // namespace kivo::test
