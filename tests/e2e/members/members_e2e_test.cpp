// The member screens of the built kivo1 in a real terminal (tmux) on a
// fresh `kivodb create` folder: finding a member with the locator, changing
// the nickname in the member form, and the tag mark in every member list,
// checked on the screen and with `kivodb dump` afterwards.
#include <gtest/gtest.h>

#include <string>

#include "../harness/tmux.h"
#include "fixture.h"
#include "../harness/output.h"
#include "../../support/tempdir.h"

namespace kivo::test {
namespace {

using e2e::Tmux;

struct MembersE2e : MemberFolderE2e {
  // Opens the member form of the member the locator finds first.
  void openMember(Tmux& t, const std::string& typed, const std::string& title) {
    t.sendText(typed);
    ASSERT_TRUE(t.waitFor("Last name locator: " + typed)) << t.captureText();
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor(title)) << t.captureText();
  }
};

// Find Schumer by typing the start of his name, open the form, change the
// nickname, store: the list comes back and the data file has the change.
TEST_F(MembersE2e, FindAMemberAndChangeTheNickname) {
  Tmux t(kBin + "/kivo1", options());
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  openMember(t, "schu", "Senator Schumer is a Democrat from New York.");
  EXPECT_TRUE(t.waitFor("Chuck"));
  t.sendKeys({"Enter"});  // the tag menu keeps its value
  t.sendKeys({"DC", "DC", "DC", "DC", "DC", "DC", "DC", "DC", "DC"});
  t.sendText("Chas");
  t.sendKeys({"C-j"});  // Ctrl-Enter: store
  ASSERT_TRUE(t.waitFor("Last name locator:")) << t.captureText();
  ASSERT_TRUE(t.waitGone("Tag for a letter:")) << t.captureText();
  leaveFromTheList(t);
  const std::string line = dumped("Schumer");
  EXPECT_NE(line.find(",NYSR,Chas,"), std::string::npos) << line;
}

// A new user fixes a room number by pressing Enter through the member form
// of an independent with a blank race: `kivodb dump` before and after
// differs in exactly that field (the race stays blank, the party "I").
TEST_F(MembersE2e, FixARoomNumberThroughEnterChangesOnlyTheRoom) {
  const std::string all = e2e::output(kBin + "/kivodb dump " + Tmux::quote(folder.path.string()) + " MNAMES");
  const std::string before = dumped("King");
  ASSERT_NE(before.find(",MEJR,"), std::string::npos) << before;
  ASSERT_NE(before.find(",I,ME,,,,,M,,,,,,5344,H,133,"), std::string::npos) << before;
  Tmux t(kBin + "/kivo1", options());
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  openMember(t, "king", "Senator King is an Independent from Maine.");
  EXPECT_TRUE(t.waitFor("Party : Ind.")) << t.captureText();
  for (int i = 0; i < 11; ++i) t.sendKeys({"Enter"});  // fields 2 to 12
  t.sendText("135");
  t.sendKeys({"Enter", "Enter"});  // the room, the ZIP+4: stored
  ASSERT_TRUE(t.waitGone("Tag for a letter:")) << t.captureText();
  leaveFromTheList(t);
  std::string want = before;
  want.replace(want.find(",H,133,"), 7, ",H,135,");
  EXPECT_EQ(dumped("King"), want);
  // Every other member's line is as it was.
  std::string other = e2e::output(kBin + "/kivodb dump " + Tmux::quote(folder.path.string()) + " MNAMES");
  other.replace(other.find(want), want.size(), before);
  EXPECT_EQ(other, all);
}

// Tag a senator and a representative in the member form: the sun mark
// stands before them in the list by name, by state, and in the list of
// their chamber.
TEST_F(MembersE2e, TaggedMembersShowTheMarkInEveryList) {
  Tmux t(kBin + "/kivo1", options());
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  openMember(t, "schu", "Senator Schumer is a Democrat from New York.");
  t.sendText("t");  // the tag menu by its first letter
  t.sendKeys({"C-j"});
  ASSERT_TRUE(t.waitGone("Tag for a letter:")) << t.captureText();
  openMember(t, "ocasio", "Congresswoman Ocasio-Cortez is a Democrat from New York.");
  t.sendText("t");
  t.sendKeys({"C-j"});
  ASSERT_TRUE(t.waitGone("Tag for a letter:")) << t.captureText();
  // The list by name, on Ocasio-Cortez and on Schumer.
  EXPECT_TRUE(t.waitFor("\u263C  Ocasio-Cortez")) << t.captureText();
  t.sendText("schu");
  EXPECT_TRUE(t.waitFor("\u263C  Schumer")) << t.captureText();
  // Each other list from the list by name, and back with Esc.
  struct Hot { const char* key; const char* heading; const char* typed; const char* shown; } hots[] = {
      {"M-s", "Senate member", "schu", "\u263C  Schumer"},
      {"M-h", "House member", "ocasio", "\u263C  Ocasio-Cortez"},
      {"M-t", "Tag Member State:", "NY14", "\u263C  NY Ocasio-Cortez"},
      {"M-t", "Tag Member State:", "NYSR", "\u263C  NY Schumer"},
  };
  for (const auto& h : hots) {
    t.sendKeys({h.key});
    ASSERT_TRUE(t.waitFor(h.heading)) << h.key << "\n" << t.captureText();
    t.sendText(h.typed);
    EXPECT_TRUE(t.waitFor(h.shown)) << h.key << "\n" << t.captureText();
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  }
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.deadInfo();
  EXPECT_NE(dumped("Schumer").find(",S,T,D,NY,"), std::string::npos) << dumped("Schumer");
  EXPECT_NE(dumped("Ocasio-Cortez").find(",H,T,D,NY,"), std::string::npos) << dumped("Ocasio-Cortez");
}

// Where the terminal has no Unicode (no UTF-8 locale), the tag mark is "*".
TEST_F(MembersE2e, TagMarkIsAStarWithoutUnicode) {
  e2e::TmuxOptions o = options();
  o.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
  Tmux t(kBin + "/kivo1", o);
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  openMember(t, "schu", "Senator Schumer is a Democrat from New York.");
  t.sendText("t");
  t.sendKeys({"C-j"});
  ASSERT_TRUE(t.waitGone("Tag for a letter:")) << t.captureText();
  EXPECT_TRUE(t.waitFor("*  Schumer")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.deadInfo();
}

}  // namespace
}  // namespace kivo::test
