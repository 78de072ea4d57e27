// Run-time services: help, the idle procedure, STOP and halting errors, RUN,
// strings, dates and numbers.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fixture.h"
#include "runtime/base/dates.h"
#include "runtime/base/error.h"
#include "runtime/services/help.h"
#include "runtime/services/strings.h"
#include "runtime/store/store.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using namespace kivo::key;

const std::string kHelp = std::string(KIVO_SOURCE_DIR) + "/tests/unit/accept/data/test.hlp";

bool frameHas(const Screen& s, const std::string& text) { return s.dump().find(text) != std::string::npos; }

// ---- help ---------------------------------------------------------------

TEST(HelpFile, ParsesTopicsCommentsAndCp437) {
  auto h = HelpFile::load(kHelp);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->topic("kivom"));  // names ignore case
  const auto& t = *h->topic("KIVOM");
  EXPECT_EQ(t.front(), "The main menu.");
  EXPECT_EQ(t[1], "Choose an item with the arrow keys ? and press Enter.");  // U+2014 has no CP437 code
  EXPECT_EQ(t.back(), "Line 21 is the last.");
  EXPECT_EQ(h->topic("DEFAULT")->size(), 1u);  // blank lines at the ends are dropped
  EXPECT_EQ(h->topic("NOSUCH"), nullptr);
  auto p = HelpFile::parse("# only a comment\n[A]\n#not text\ntext\n");
  ASSERT_TRUE(p.topic("A"));
  EXPECT_EQ(p.topic("A")->size(), 1u);
}

struct HelpTest : Rt {
  // F1 in an entry of a window with a help name; Esc closes help; Enter completes.
  Screen helpScreen(const std::string& file, const std::string& fieldTopic, const std::string& screenTopic) {
    rt.HELP(file);
    Window w(rt, 1, 1, 25, 80, 0x1E, Window::NoFrame, screenTopic);
    Str<3> v;
    w.entry(24, 2, v, "@s3").help(fieldTopic);
    term.key(F(1)).key(Esc).key(Enter);
    EXPECT_EQ(w.ACCEPT(), 1);
    EXPECT_EQ(rt.KEYCODE(), Enter);
    // frames: [0] before F1, [1] the help window waiting for Esc, [2] after.
    EXPECT_EQ(term.frames.size(), 3u);
    EXPECT_FALSE(frameHas(term.frames[2], "Help"));  // the screen beneath came back
    return term.frames[1];
  }
};

TEST_F(HelpTest, FieldTopicFirst) {
  Screen s = helpScreen(kHelp, "LCODE", "KIVOM");
  EXPECT_TRUE(frameHas(s, "The letter code: one character."));
}

TEST_F(HelpTest, ScreenTopicWhenTheFieldHasNone) {
  Screen s = helpScreen(kHelp, "", "KIVOM");
  EXPECT_TRUE(frameHas(s, "The main menu."));
}

TEST_F(HelpTest, DefaultTopicWhenNoNameIsGiven) {
  Screen s = helpScreen(kHelp, "", "");
  EXPECT_TRUE(frameHas(s, "General help for the tests."));
}

TEST_F(HelpTest, ShiftF1ShowsTheSameHelp) {
  rt.HELP(kHelp);
  Window w(rt, 1, 1, 25, 80, 0x1E, Window::NoFrame, "KIVOM");
  w.pause();
  term.key(ShiftF(1)).key(CtrlEnter).key('x');
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), 'x');  // the pause completed on the key after help
  EXPECT_TRUE(frameHas(term.frames[1], "The main menu."));
}

TEST_F(HelpTest, MissingTopic) {
  Screen s = helpScreen(kHelp, "", "NOTOP");
  EXPECT_TRUE(frameHas(s, "No help for this topic can be found"));
}

// A help file that is nowhere names every place it was looked for: an
// absolute name is only itself; a plain name is looked for in the current
// folder, beside the program and in the shared folder of an installed one.
TEST_F(HelpTest, MissingFileNamesThePlacesLookedIn) {
  Screen s = helpScreen(kHelp + ".missing", "", "KIVOM");
  EXPECT_TRUE(frameHas(s, "Help file cannot be found"));
  EXPECT_TRUE(frameHas(s, "Looked for:"));
  EXPECT_TRUE(frameHas(s, kHelp + ".missing")) << s.dump();
  EXPECT_EQ(placesFor(kHelp + ".missing"), std::vector<fs::path>{kHelp + ".missing"});
}

TEST_F(HelpTest, APlainNameIsLookedForInThreePlaces) {
  const std::vector<fs::path> places = placesFor("NOSUCH.HLP");
  const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0], fs::current_path() / "NOSUCH.HLP");
  EXPECT_EQ(places[1], exeDir / "NOSUCH.HLP");
  EXPECT_EQ(places[2], exeDir.parent_path() / "share" / "kivo" / "NOSUCH.HLP");
  Screen t = helpScreen("NOSUCH.HLP", "", "KIVOM");
  // Each place's end at least (a long path is shown from "..." on).
  for (const fs::path& p : places) {
    const std::string tail = p.string().substr(p.string().size() > 40 ? p.string().size() - 40 : 0);
    EXPECT_TRUE(frameHas(t, tail)) << tail << "\n" << t.dump();
  }
}

TEST_F(HelpTest, NoHelpFileNamed) {
  Screen s = helpScreen("", "", "KIVOM");
  EXPECT_TRUE(frameHas(s, "No help is available"));
}

TEST_F(Rt, HelpScrollsWithItsKeysAndClosesOnCtrlEsc) {
  rt.HELP(kHelp);
  term.keys({PgDn, End, Home, Down, CtrlEsc});
  rt.showHelp({"KIVOM"});
  ASSERT_EQ(term.frames.size(), 5u);
  EXPECT_TRUE(frameHas(term.frames[0], "The main menu."));
  EXPECT_FALSE(frameHas(term.frames[0], "Line 21 is the last."));
  EXPECT_TRUE(frameHas(term.frames[1], "Line 21 is the last."));   // PgDn
  EXPECT_TRUE(frameHas(term.frames[2], "Line 21 is the last."));   // End
  EXPECT_TRUE(frameHas(term.frames[3], "The main menu."));         // Home
  EXPECT_FALSE(frameHas(term.frames[4], "The main menu."));        // Down: one line on
  EXPECT_EQ(rt.KEYCODE(), 0);  // the help window's keys are its own
}

TEST_F(Rt, AlertedF1IsTheProceduresKey) {
  rt.HELP(kHelp);
  rt.ALERT(F(1));
  Window w(rt, 1, 1, 25, 80, 0x1E, Window::NoFrame, "KIVOM");
  Str<3> v;
  w.entry(2, 2, v, "@s3");
  term.key(F(1));
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(rt.KEYCODE(), F(1));
}

// ---- idle procedure ------------------------------------------------------

TEST_F(Rt, IdleProcedureRunsEveryIntervalWhileWaiting) {
  int calls = 0;
  std::vector<double> times;
  rt.setIdle([&] { ++calls; times.push_back(term.now()); rt.SHOW(1, 1, "idle " + std::to_string(calls)); }, 20);
  const double start = term.now();
  Window w(rt, 5, 5, 5, 20);
  Str<3> v;
  w.entry(2, 2, v, "@s3");
  term.wait(65).key('a').wait(10).key(Enter);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(calls, 3);  // at 20, 40 and 60 seconds; not again before 80
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0] - start, 20, 0.01);
  EXPECT_NEAR(times[2] - start, 60, 0.01);
  EXPECT_EQ(v.clip(), "a");
  EXPECT_EQ(at(1, 1, 6), "idle 3");
  rt.clearIdle();
  term.wait(100).key(Enter);
  rt.ASK();
  EXPECT_EQ(calls, 3);
}

// ---- STOP and halting errors -----------------------------------------------

TEST_F(Rt, StopEnterContinuesEscEndsTheProgram) {
  term.key('x').key(Enter);
  rt.STOP("GETTING DOW, RECNO: 7");
  EXPECT_TRUE(frameHas(term.frames[0], "GETTING DOW, RECNO: 7"));
  EXPECT_TRUE(frameHas(term.frames[0], "Press Esc to quit program, Enter to continue"));
  EXPECT_FALSE(frameHas(rt.screen(), "GETTING DOW"));  // restored
  EXPECT_EQ(rt.screen().beeps(), 1);  // 'x' is refused
  term.key(Esc);
  EXPECT_THROW(rt.STOP("again"), ProgramEnd);
  EXPECT_FALSE(frameHas(rt.screen(), "again"));
}

// A STOP (or any wait for a key) in the middle of streamed writes first
// commits them: another process may take the file's lock at once and sees
// what was written.
TEST_F(Rt, AWaitForAKeyInAStreamLetsTheFileGo) {
  TempFolder tmp("kivo-stream-stop");
  store::FileDecl d;
  d.name = "NOTE";
  d.recordSize = 8;
  d.fields = {{"TEXT", store::FieldType::String, 0, 8}};
  d.keys = {{"TEXTK", {0}, false}};
  char rec[8];
  store::File f(d, rec);
  f.setDirectory(tmp.path);
  f.create();
  std::memcpy(rec, "before  ", 8);
  f.add();
  f.stream();
  f.get(1);
  std::memcpy(rec, "after   ", 8);
  f.put();
  ASSERT_EQ(ERRORCODE(), 0);
  term.key(Enter);
  rt.STOP("WAITING");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The writers' lock is free, and the record reads as written.
    int fd = ::open((tmp.path / "NOTE.DAT").c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) _exit(2);
    ::close(fd);
    char r[8];
    store::File g(d, r);
    g.setDirectory(tmp.path);
    g.open();
    g.get(1);
    _exit(ERRORCODE() == 0 && std::memcmp(r, "after   ", 8) == 0 ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the lock was held, 3: the write was not there";
  f.flush();
  f.close();
}

TEST_F(Rt, RunProgramEndsOnStopEscAndShowsHalts) {
  term.key(Esc);
  bool after = false;
  // Ending at a STOP is ending on an error: the exit status says so.
  EXPECT_EQ(runProgram(rt, [&] { rt.STOP("bad"); after = true; }), 1);
  EXPECT_FALSE(after);
  EXPECT_EQ(runProgram(rt, [&] {}), 0);
  term.key(Enter);
  EXPECT_EQ(runProgram(rt, [&] { throw Halt("ERROR IN NEXT", "FILE NOT OPEN"); }), 1);
  EXPECT_TRUE(frameHas(term.frames.back(), "ERROR IN NEXT"));
  EXPECT_TRUE(frameHas(term.frames.back(), "FILE NOT OPEN"));
}

// ---- RUN -------------------------------------------------------------------

TEST_F(Rt, RunFindsAProgramBesideThisOneIgnoringCase) {
  fs::path probe = programDirectory() / "kivo_run_probe";
  {
    std::ofstream out(probe);
    out << "#!/bin/sh\nexit 7\n";
  }
  fs::permissions(probe, fs::perms::owner_all);
  EXPECT_EQ(rt.RUN("KIVO_RUN_PROBE"), 7);
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(term.suspends(), 1);
  EXPECT_EQ(term.resumes(), 1);
  fs::remove(probe);
}

TEST_F(Rt, RunOnPathWithArguments) {
  EXPECT_EQ(rt.RUN("sh -c exit"), 0);
  EXPECT_EQ(rt.RUN("false"), 1);
}

// A program of that name in the current (data) folder is never run, not even
// through a relative PATH entry such as ".".
TEST_F(Rt, RunIgnoresTheCurrentFolderAndRelativePathEntries) {
  TempFolder folder("kivo-run-cwd");
  const fs::path& here = folder.path;
  {
    std::ofstream out(here / "kivo_planted_probe");
    out << "#!/bin/sh\nexit 9\n";
  }
  fs::permissions(here / "kivo_planted_probe", fs::perms::owner_all);
  const fs::path before = fs::current_path();
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  fs::current_path(here);
  ::setenv("PATH", (".:" + saved + ":").c_str(), 1);
  EXPECT_EQ(rt.RUN("kivo_planted_probe"), -1);
  EXPECT_EQ(ERRORCODE(), kCannotRun);
  ::setenv("PATH", saved.c_str(), 1);
  fs::current_path(before);
}

TEST_F(Rt, RunOfAMissingProgramSetsTheError) {
  EXPECT_EQ(rt.RUN("NO_SUCH_PROGRAM_KIVO"), -1);
  EXPECT_EQ(ERRORCODE(), kCannotRun);
  EXPECT_NE(ERROR().find("NO_SUCH_PROGRAM_KIVO"), std::string::npos);
  EXPECT_EQ(term.suspends(), 0);  // the terminal was not given away
}

// ---- strings, pictures, numbers ----------------------------------------------

TEST(Strings, CenterClipSub) {
  EXPECT_EQ(CENTER("abc", 9), "   abc   ");
  EXPECT_EQ(CENTER("  abc  ", 8), "  abc   ");
  EXPECT_EQ(CENTER("abcdef", 4), "abcd");
  EXPECT_EQ(CENTER("", 3), "   ");
  EXPECT_EQ(CLIP("ab  "), "ab");
  EXPECT_EQ(CLIP("  "), "");
  EXPECT_EQ(SUB("1A.x", 3, 1), ".");
  EXPECT_EQ(SUB("abc", 2, 10), "bc");
  EXPECT_EQ(SUB("abc", 4, 1), "");
  EXPECT_EQ(LEN(Str<13>("x").view()), 13);
  EXPECT_EQ(CHR(15), "\x0F");
}

TEST(Strings, Format) {
  struct Case { int64_t v; const char* pic; const char* out; };
  for (const Case& c : {Case{5, "@n3", "  5"}, Case{42, "@n04", "0042"}, Case{0, "@n05", "00000"},
                        Case{-12, "@n4", " -12"}, Case{12345, "@n3", "***"}, Case{224, "@n3", "224"},
                        Case{7, "@s3", "7  "}})
    EXPECT_EQ(FORMAT(c.v, c.pic), c.out) << c.v << " " << c.pic;
  EXPECT_EQ(FORMAT("ab", "@s4"), "ab  ");
  EXPECT_EQ(FORMAT(dateSerial(2026, 12, 22), "@d"), "December 22, 2026");
  EXPECT_EQ(FORMAT((9 * 3600 + 5 * 60 + 9) * 100 + 1, "@t"), " 9:05:09");
  EXPECT_EQ(DATE(12, 22, 2026), dateSerial(2026, 12, 22));
}

TEST(Strings, RandomStaysInRangeAndCoversIt) {
  std::set<int> seen;
  for (int i = 0; i < 300; ++i) {
    int r = RANDOM(1, 3);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 3);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Strings, MemoryIsKilobytesAvailable) {
  int32_t m = MEMORY();
  EXPECT_GT(m, 0);
  EXPECT_LE(m, 640000);
}

}  // namespace
}  // namespace kivo::test
