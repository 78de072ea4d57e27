// Two kivo1 in one folder, each in a terminal of its own (tmux): staffer A
// has Schumer's member form open and types a nickname; staffer B tags
// Schumer (or types another nickname) in the other program and stores;
// then A stores.  B's tag stays; when both typed a nickname, A's is stored
// and A's form says the record was changed by someone else.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "../harness/output.h"
#include "../harness/tmux.h"
#include "../../support/tempdir.h"

namespace kivo::test {
namespace {

using e2e::Tmux;

struct TwoStaffE2e : MemberFolderE2e {
  // A program at the list of members by name, Schumer's form open.
  void openSchumer(Tmux& t) {
    ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
    t.sendText("schu");
    ASSERT_TRUE(t.waitFor("Last name locator: schu")) << t.captureText();
    t.sendKeys({"Enter"});
    ASSERT_TRUE(t.waitFor("Senator Schumer is a Democrat from New York.")) << t.captureText();
  }
  // In the open form: past the tag, the nickname typed over (not stored).
  static void typeNickname(Tmux& t, const std::string& nick) {
    t.sendKeys({"Enter"});
    t.sendKeys({"DC", "DC", "DC", "DC", "DC", "DC", "DC", "DC", "DC"});
    t.sendText(nick);
    ASSERT_TRUE(t.waitFor(nick)) << t.captureText();
  }
  static void storeAndLeave(Tmux& t) {
    t.sendKeys({"C-j"});  // Ctrl-Enter: store
    ASSERT_TRUE(t.waitGone("Tag for a letter:")) << t.captureText();
  }
  static void quit(Tmux& t) {
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitExit()) << t.deadInfo();
    EXPECT_EQ(t.exitStatus(), 0);
  }
};

TEST_F(TwoStaffE2e, AnotherStafferTagStoredMeanwhileSurvives) {
  ASSERT_NE(dumped("Schumer").find(",S,N,D,NY,"), std::string::npos) << dumped("Schumer");
  Tmux a(kBin + "/kivo1", options());
  openSchumer(a);
  typeNickname(a, "Chas");
  {
    Tmux b(kBin + "/kivo1", options());
    openSchumer(b);
    b.sendText("t");  // the tag menu by its first letter
    storeAndLeave(b);
    quit(b);
  }
  ASSERT_NE(dumped("Schumer").find(",S,T,D,NY,"), std::string::npos) << "B's tag is stored";
  storeAndLeave(a);
  EXPECT_FALSE(a.waitFor("Someone Else", 0.5)) << a.captureText();
  quit(a);
  const std::string line = dumped("Schumer");
  EXPECT_NE(line.find(",S,T,D,NY,"), std::string::npos) << "B's tag survived A's store: " << line;
  EXPECT_NE(line.find(",NYSR,Chas,"), std::string::npos) << line;
}

TEST_F(TwoStaffE2e, BothChangedTheNicknameTheLaterStoreWinsAndSaysSo) {
  Tmux a(kBin + "/kivo1", options());
  openSchumer(a);
  typeNickname(a, "Chas");
  {
    Tmux b(kBin + "/kivo1", options());
    openSchumer(b);
    typeNickname(b, "Chuckie");
    storeAndLeave(b);
    quit(b);
  }
  ASSERT_NE(dumped("Schumer").find(",NYSR,Chuckie,"), std::string::npos) << dumped("Schumer");
  a.sendKeys({"C-j"});
  ASSERT_TRUE(a.waitFor("Record Changed by Someone Else")) << a.captureText();
  EXPECT_TRUE(a.waitFor("Chas")) << "the form shows the record as stored";
  a.sendKeys({"Enter"});  // any key: the form goes
  ASSERT_TRUE(a.waitGone("Tag for a letter:")) << a.captureText();
  quit(a);
  EXPECT_NE(dumped("Schumer").find(",NYSR,Chas,"), std::string::npos) << dumped("Schumer");
}

}  // namespace
}  // namespace kivo::test
