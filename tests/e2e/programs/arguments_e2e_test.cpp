// kivo1 and kivol started from a shell: --help and --version answered without
// a terminal and without touching the folder, arguments they cannot take
// refused with the usage and status 2, a data folder named on the command
// line, and the hint a user gets who starts kivo1 where there is no data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../harness/command.h"
#include "../harness/tmux.h"
#include "runtime/base/version.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using e2e::runCommand;
using e2e::Tmux;

const std::string kBin = KIVO_BINARY_DIR;
const std::vector<std::string> kPrograms = {"kivo1", "kivol"};

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Each answer comes on standard output with status 0, with no terminal (the
// input is /dev/null, the output a file), in an empty folder that stays empty.
TEST(ProgramArguments, HelpAndVersionNeedNoTerminalAndTouchNothing) {
  for (const std::string& p : kPrograms) {
    for (const std::string opt : {"--help", "-h", "--version", "-V"}) {
      SCOPED_TRACE(p + " " + opt);
      TempFolder empty{"kivo-args"};
      auto r = runCommand(Tmux::quote(kBin + "/" + p) + " " + opt, empty.path.string());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      if (opt == "--version" || opt == "-V") {
        EXPECT_EQ(r.out, p + " (KIVO) " + kivoVersion() + "\n");
      } else {
        EXPECT_EQ(r.out.rfind("Usage: " + p + " [DIR]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Exit status:"), std::string::npos) << r.out;
      }
      EXPECT_TRUE(entries(empty.path).empty()) << entries(empty.path).front();
    }
  }
}

// An answer that cannot be written (a full disk) is an error, not status 0.
TEST(ProgramArguments, AnAnswerThatCannotBeWrittenFails) {
  for (const std::string& p : kPrograms) {
    SCOPED_TRACE(p);
    auto r = runCommand(Tmux::quote(kBin + "/" + p) + " --help", "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(p + ": cannot write to standard output"), std::string::npos) << r.err;
  }
}

TEST(ProgramArguments, WhatTheyCannotTakeIsRefusedWithTheUsage) {
  TempFolder tmp{"kivo-args"};
  const fs::path file = tmp.path / "a-file";
  { std::ofstream(file) << "x"; }
  struct Case {
    std::string args, says;
  };
  const std::vector<Case> cases = {
      {"-x", "unknown option '-x'"},
      {"--data=here", "unknown option '--data=here'"},
      {"one two", "one data folder at most ('one' and 'two' were given)"},
      {"no-such-folder", "cannot use the folder 'no-such-folder': No such file or directory"},
      {"a-file", "'a-file' is not a folder"},
  };
  for (const std::string& p : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(p + " " + c.args);
      auto r = runCommand(Tmux::quote(kBin + "/" + p) + " " + c.args, tmp.path.string());
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, p + ": " + c.says + "\nUsage: " + p + " [DIR]\nTry '" + p +
                           " --help' for more information.\n");
      EXPECT_EQ(entries(tmp.path), std::vector<std::string>{"a-file"});
    }
  }
}

// kivodb's output sent to a full disk (/dev/full): every command that
// writes there says so and exits 1, so that a script's backup is not taken
// for whole.
TEST(KivodbOutput, AFullDiskIsAnErrorForEveryCommand) {
  TempFolder tmp{"kivo-full"};
  const std::string db = (tmp.path / "db").string(), kivodb = Tmux::quote(kBin + "/kivodb");
  ASSERT_EQ(runCommand(kivodb + " create " + Tmux::quote(db)).status, 0);
  const std::string roster = std::string(KIVO_SOURCE_DIR) + "/tests/unit/import/roster/";
  const std::vector<std::string> calls = {
      "create " + Tmux::quote((tmp.path / "other").string()),
      "dump " + Tmux::quote(db) + " MNAMES",
      "dump " + Tmux::quote(db) + " MNAMES NAMEK",
      "check " + Tmux::quote(db),
      "rebuild " + Tmux::quote(db),
      "import-legislators " + Tmux::quote(db) + " " + Tmux::quote(roster + "legislators-current.yaml") + " " +
          Tmux::quote(roster + "committees-current.yaml") + " " +
          Tmux::quote(roster + "committee-membership-current.yaml") + " --dry-run",
      "--help",
      "help dump",
  };
  for (const std::string& call : calls) {
    SCOPED_TRACE(call);
    auto r = runCommand(kivodb + " " + call, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the output: No space left on device"), std::string::npos) << r.err;
  }
  // A reader that stops early is not an error: the pipe's status is head's.
  auto head = runCommand(kivodb + " dump " + Tmux::quote(db) + " M2C2M | head -1");
  EXPECT_EQ(head.status, 0);
  EXPECT_EQ(head.out.rfind("CCODE,", 0), 0u) << head.out;
  EXPECT_EQ(head.err, "");
}

struct DataFolder : ::testing::Test {
  // A short path whatever TMPDIR is: the messages that name it must fit a row.
  TempFolder elsewhere{"kivo-cwd", TempFolder::shortBase()};
  TempFolder data{"kivo-data"};
  void SetUp() override {
    ASSERT_EQ(runCommand(Tmux::quote(kBin + "/kivodb") + " create " + Tmux::quote(data.path.string())).status, 0);
  }
  e2e::TmuxOptions options() {
    e2e::TmuxOptions o;
    o.cwd = elsewhere.path.string();
    o.env = {{"LANG", "C.UTF-8"}};
    return o;
  }
};

// kivo1 DIR works on DIR's files from another folder, and the folder it was
// started in is left alone.
TEST_F(DataFolder, Kivo1WorksInTheFolderItIsGiven) {
  Tmux t(Tmux::quote(kBin + "/kivo1") + " " + Tmux::quote(data.path.string()), options());
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
  EXPECT_TRUE(t.waitFor("Adams")) << t.captureText();
  t.sendKeys({"C-]"});
  EXPECT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.captureText();
  EXPECT_EQ(t.exitStatus(), 0);
  EXPECT_TRUE(entries(elsewhere.path).empty());
}

// kivol DIR lists DIR's letters and makes no letters file where it started.
TEST_F(DataFolder, KivolWorksInTheFolderItIsGiven) {
  Tmux t(Tmux::quote(kBin + "/kivol") + " -- " + Tmux::quote(data.path.string()), options());
  ASSERT_TRUE(t.waitFor("Edit a letter")) << t.captureText();
  t.sendKeys({"Enter"});
  EXPECT_TRUE(t.waitFor("Support a bill")) << t.captureText();
  t.sendKeys({"C-]"});
  ASSERT_TRUE(t.waitFor("Edit a letter")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.captureText();
  EXPECT_EQ(t.exitStatus(), 0);
  EXPECT_TRUE(entries(elsewhere.path).empty());
}

// Started in a folder without data, kivo1 stops at the first file as before
// and says, under the error, what the folder lacks and how to make it.
TEST_F(DataFolder, WithoutDataKivo1SaysHowToMakeIt) {
  const std::string where = fs::canonical(elsewhere.path).string();
  Tmux t(Tmux::quote(kBin + "/kivo1"), options());
  ASSERT_TRUE(t.waitFor("CNAMES: FILE NOT FOUND")) << t.captureText();
  EXPECT_TRUE(t.waitFor("No KIVO data in " + where + ".")) << t.captureText();
  EXPECT_TRUE(t.waitFor("Make it with: kivodb create " + where)) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.captureText();
  EXPECT_EQ(t.exitStatus(), 1);
  EXPECT_TRUE(entries(elsewhere.path).empty());

  // A folder that has some of the files is not "no data": no such hint.
  fs::copy_file(data.path / "CNAMES.DAT", elsewhere.path / "CNAMES.DAT");
  fs::remove(data.path / "M2C2M.DAT");
  Tmux t2(Tmux::quote(kBin + "/kivo1") + " " + Tmux::quote(data.path.string()), options());
  ASSERT_TRUE(t2.waitFor("M2C2M: FILE NOT FOUND")) << t2.captureText();
  EXPECT_EQ(t2.captureText().find("No KIVO data"), std::string::npos) << t2.captureText();
}

}  // namespace
}  // namespace kivo::test
