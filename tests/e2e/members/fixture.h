// The member screens' end-to-end tests: a fresh `kivodb create` folder for
// the built programs, the terminal options they run with, and a member's
// line as `kivodb dump` writes it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../harness/output.h"
#include "../harness/tmux.h"
#include "../../support/tempdir.h"

namespace kivo::test {

struct MemberFolderE2e : ::testing::Test {
  inline static const std::string kBin = KIVO_BINARY_DIR;
  TempFolder folder{"kivo-members-e2e"};
  void SetUp() override {
    ASSERT_EQ(std::system((kBin + "/kivodb create " + e2e::Tmux::quote(folder.path.string()) + " >/dev/null").c_str()), 0);
  }
  e2e::TmuxOptions options() {
    e2e::TmuxOptions o;
    o.cwd = folder.path.string();
    o.env = {{"LANG", "C.UTF-8"}};
    return o;
  }
  // The MNAMES line of a member (by last name) in `kivodb dump`.
  std::string dumped(const std::string& name) {
    const std::string all = e2e::output(kBin + "/kivodb dump " + e2e::Tmux::quote(folder.path.string()) + " MNAMES");
    size_t at = all.find("\n" + name + ",");
    if (at == std::string::npos) return {};
    return all.substr(at + 1, all.find('\n', at + 1) - at - 1);
  }
  // From a list opened off the main menu: Esc to the menu, Esc out of the
  // program, which ends with status 0.
  void leaveFromTheList(e2e::Tmux& t) {
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitExit()) << t.deadInfo();
    EXPECT_EQ(t.exitStatus(), 0);
  }
};

}  // namespace kivo::test
