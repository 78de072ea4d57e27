// The menu engine: Enter runs the highlighted item and the menu waits again,
// the quit item and Ctrl-Esc leave, the highlight follows the choice.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/base/keys.h"
#include "shared/ui/menu.h"

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

struct MenuTest : Ui {
  std::vector<int> ran;
  void MENU() {
    Window w(rt, 5, 20, 10, 30, 0x1E, Window::DoubleFrame, "MENU");
    ui::Menu m(w);
    m.item(3, 5, "First", [&] {
       ran.push_back(1);
       Window inner(rt, 8, 25, 3, 10);  // a callee that ends on Esc
       inner.pause();
       inner.ACCEPT();
     })
        .item(5, 5, "Second", [&] { ran.push_back(2); })
        .quit(7, 5, "Quit")
        .selected(0x70);
    m.run();
  }
};

TEST_F(MenuTest, EnterRunsTheItemAndTheMenuWaitsAgainAfterItsEsc) {
  rt.setKeycode(Enter);
  term.keys({Enter, Esc, Down, Enter, Esc});
  MENU();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(term.pending(), 0u);
}

TEST_F(MenuTest, QuitItemAndCtrlEscLeave) {
  term.keys({End, Enter});
  MENU();
  EXPECT_TRUE(ran.empty());
  term.keys({CtrlEsc});
  MENU();
  EXPECT_TRUE(ran.empty());
}

TEST_F(MenuTest, CtrlEnterRunsTheHighlightedItem) {
  term.keys({Down, CtrlEnter, Esc});
  MENU();
  EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(MenuTest, HighlightFollowsTheChoice) {
  term.keys({Down, Esc});
  MENU();
  EXPECT_EQ(term.frames[0].attrAt(5 + 3 - 1, 20 + 5 - 1), 0x70);
  EXPECT_EQ(term.frames[1].attrAt(5 + 5 - 1, 20 + 5 - 1), 0x70);
  EXPECT_EQ(term.frames[1].attrAt(5 + 3 - 1, 20 + 5 - 1), 0x1E);
  EXPECT_EQ(rt.screen().text(7, 24, 5), std::string(5, ' '));  // the window is gone
}

}  // namespace
}  // namespace kivo::test
