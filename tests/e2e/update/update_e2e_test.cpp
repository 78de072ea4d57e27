// A new Congress beside the running programs: an update while kivo1 has the
// data files open refuses and names it, changes nothing, and with --wait goes
// through once kivo1 has ended; kivo1 started during a change waits; past the
// end of the folder's Congress kivo1 says the member list is out of date.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "../harness/tmux.h"
#include "support/lockholder.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using e2e::Tmux;

const std::string kBin = KIVO_BINARY_DIR;
const std::string kRoster = KIVO_SOURCE_DIR "/tests/unit/import/roster/";

struct Ran {
  int status = -1;
  std::string out;
};

// A shell command's output (standard error too) and exit status.
Ran run(const std::string& cmd) {
  Ran r;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      m[e.path().filename().string()] = s.str();
    }
  return m;
}

struct NewCongress : ::testing::Test {
  TempFolder tmp{"kivo-e2e"};
  const fs::path dir = tmp.path;
  void SetUp() override {
    ASSERT_EQ(run(kBin + "/kivodb create " + Tmux::quote(dir.string())).status, 0);
  }
  e2e::TmuxOptions options() {
    e2e::TmuxOptions o;
    o.cwd = dir.string();
    o.env = {{"LANG", "C.UTF-8"}};
    return o;
  }
  std::string updateCommand(const std::string& extra) {
    return kBin + "/kivodb update " + Tmux::quote(dir.string()) + " --from " + kRoster +
           " --yes --no-backup --allow-removals" + extra;
  }
};

}  // namespace

TEST_F(NewCongress, AnUpdateWhileKivo1IsOpenIsRefusedNamingItAndWaitWaitsForIt) {
  Tmux t(kBin + "/kivo1", options());
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  const auto before = snapshot(dir);

  Ran refused = run(updateCommand(""));
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("kivo1 (pid "), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find(") has this folder open; close it and run the update again"), std::string::npos)
      << refused.out;
  EXPECT_EQ(snapshot(dir), before) << "nothing changed";

  // With --wait the update waits for kivo1 to end, then goes through.
  auto waiting = std::async(std::launch::async, [&] { return run(updateCommand(" --wait")); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(800)), std::future_status::timeout)
      << "the update did not wait: " << (waiting.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? waiting.get().out : "");
  EXPECT_EQ(snapshot(dir), before) << "nothing changed while kivo1 runs";
  t.sendKeys({"Escape"});
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  Ran done = waiting.get();
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_NE(done.out.find("waiting until the folder is free"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("Updated "), std::string::npos) << done.out;
}

TEST_F(NewCongress, Kivo1StartedDuringAChangeWaitsAndSaysWhy) {
  LockHolder change(dir, store::FolderLock::Mode::Exclusive);
  ASSERT_TRUE(change.held());
  Tmux t(kBin + "/kivo1", options());
  ASSERT_TRUE(t.waitFor("is changing the data files of this folder; kivo1 starts"))
      << t.captureText();
  EXPECT_NE(t.captureText().find("(pid " + std::to_string(change.pid()) + ")"), std::string::npos) << t.captureText();
  change.release();
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Escape"});
}

// Past the end of the folder's Congress, kivo1 says at start, once a day,
// that the member list is out of date and names the command.
TEST_F(NewCongress, Kivo1SaysOnceADayThatTheMemberListIsOutOfDate) {
  struct Case {
    const char* today;
    bool notice;
  } cases[] = {{"2027-01-03", false}, {"2027-01-04", true}, {"2027-01-04", false}, {"2027-01-05", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.today);
    e2e::TmuxOptions o = options();
    o.env.push_back({"KIVO_TODAY", c.today});
    Tmux t(kBin + "/kivo1", o);
    ASSERT_TRUE(t.waitFor("Welcome to the KIVO System")) << t.captureText();
    if (c.notice) {
      ASSERT_TRUE(t.waitFor("The member list is out of date: the 119th Congress")) << t.captureText();
      EXPECT_TRUE(t.waitFor("ended on 2027-01-03. Close KIVO, run: kivodb update")) << t.captureText();
      t.sendKeys({"Enter"});
    }
    ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(t.captureText().find("out of date"), std::string::npos) << t.captureText();
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitExit()) << t.captureText();
  }
}


// The data folder is shared: a link or a pipe someone put in place of the
// file that records the day of the notice, or of CONGRESS.TXT, never makes
// kivo1 write through it or wait on it.  The file a link leads to keeps its
// bytes, the notice still comes, and kivo1 starts.
TEST_F(NewCongress, Kivo1NeitherWritesThroughNorWaitsOnWhatStandsInPlaceOfItsNoticeFiles) {
  const fs::path outside = tmp.path.parent_path() / (tmp.path.filename().string() + "-outside");
  struct Case {
    const char* name;
    const char* file;
    bool fifo;
    bool notice;
  } cases[] = {{"link for the day", ".kivo-notice", false, true},
               {"pipe for the day", ".kivo-notice", true, true},
               {"pipe for the Congress", "CONGRESS.TXT", true, false}};
  const std::string congress = [&] {
    std::ifstream in(dir / "CONGRESS.TXT", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / ".kivo-notice");
    fs::remove(dir / "CONGRESS.TXT");
    std::ofstream(dir / "CONGRESS.TXT", std::ios::binary) << congress;
    std::ofstream(outside, std::ios::binary) << "the office's own file\n";
    fs::remove(dir / c.file);
    if (c.fifo) ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0666), 0);
    else fs::create_symlink(outside, dir / c.file);
    e2e::TmuxOptions o = options();
    o.env.push_back({"KIVO_TODAY", "2027-01-04"});
    Tmux t(kBin + "/kivo1", o);
    if (c.notice) {
      ASSERT_TRUE(t.waitFor("The member list is out of date: the 119th Congress")) << t.captureText();
      t.sendKeys({"Enter"});
    }
    ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
    t.sendKeys({"Escape"});
    ASSERT_TRUE(t.waitExit()) << t.captureText();
    std::ifstream in(outside, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "the office's own file\n");
  }
  fs::remove(outside);
}

}  // namespace kivo::test
