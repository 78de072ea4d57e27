// A print run while another program clears and sets tags: the run writes
// the letters of the members tagged when it began, whatever the other
// program does meanwhile; a member of that set deleted meanwhile has no
// letter and is counted.  The other program is a child process with its own
// handles on the folder, started at the run's first look at the keyboard
// and waited for at the following looks until it is done.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "fixture.h"

namespace kivo::test {
namespace {

using TagSet = LettersFixture;

std::string nameOf(const char* stem, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%04d", stem, i);
  return b;
}

// The last names of the report's letters, in order: each salutation line
// ("Hon. First Last:").
std::vector<std::string> salutations(const std::string& report) {
  std::vector<std::string> names;
  for (size_t at = report.find("Hon. "); at != std::string::npos; at = report.find("Hon. ", at + 1)) {
    const size_t end = report.find_first_of(":\r\n", at);
    if (end == std::string::npos || report[end] != ':') continue;
    const std::string line = report.substr(at, end - at);
    names.push_back(line.substr(line.rfind(' ') + 1));
  }
  return names;
}

// The other program: every tag cleared, the untagged members tagged, two
// members of the printed set deleted; streamed, as the tagging screens
// write.  Reports on `done` when it has stored everything.
void otherProgram(const fs::path& dir, int doneFd) {
  data::MNAMES m;
  m.file.setDirectory(dir);
  m.file.open();
  m.file.stream();
  m.file.setRecordOrder();
  for (m.file.next(); ERRORCODE() == 0; m.file.next()) {
    const std::string last = m.RECORD.LNAME.clip();
    if (last == nameOf("Tagged", 5) || last == nameOf("Tagged", 300)) m.file.del();
    else {
      m.RECORD.TAG = m.RECORD.TAG == "T" ? "N" : "T";
      m.file.put();
    }
    if (ERRORCODE() != 0) ::_exit(3);
  }
  m.file.flush();
  const int err = ERRORCODE();
  m.file.close();
  (void)!::write(doneFd, "y", 1);
  ::_exit(err == 0 ? 0 : 3);
}

TEST_F(TagSet, TheRunPrintsTheSetTaggedWhenItBegan) {
  constexpr int kTagged = 400, kOthers = 400;
  k.MNAMES.file.stream();
  for (int i = 0; i < kTagged; ++i) addMember(nameOf("Tagged", i), "Ann", i % 3 ? "H" : "S", 1, "T");
  for (int i = 0; i < kOthers; ++i) addMember(nameOf("Other", i), "Bob", "H", 1, "N");
  k.MNAMES.file.flush();

  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  pid_t other = -1;
  bool otherDone = false;
  int looksAfter = 0;  // looks at the keyboard once the other program was done
  term.onPeek = [&] {
    if (other < 0) {
      other = ::fork();
      if (other == 0) otherProgram(dir, done[1]);
    }
    if (otherDone) {
      ++looksAfter;
      return;
    }
    // A while for the other program: it cannot store while the run holds
    // the members file, so a look then only waits a little; once letters
    // reach the report the run holds nothing, and the look waits until the
    // other program is done.
    std::error_code ec;
    const bool writing = fs::file_size(dir / "device.prn", ec) > 1;
    struct pollfd pf{done[0], POLLIN, 0};
    if (::poll(&pf, 1, writing ? 30000 : 50) == 1) otherDone = true;
  };
  // The report as the destination menu gets it; Enter closes the notice of
  // the deleted members, Esc leaves the menu.
  std::string report;
  term.onWait = [&](const Screen& s) {
    if (report.empty() && has(s, "Send report to:")) report = slurp(dir / "device.prn");
  };
  term.keysLater({Enter, Esc, Esc, Esc});
  LPRINT(k);
  term.onPeek = nullptr;
  int status = 0;
  ASSERT_GT(other, 0) << "the run looked at the keyboard";
  ::waitpid(other, &status, 0);
  ::close(done[0]);
  ::close(done[1]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(otherDone) << "the other program stored everything while the run went on";
  EXPECT_GT(looksAfter, 0) << "letters were written after the other program was done";

  std::vector<std::string> want;
  for (int i = 0; i < kTagged; ++i)
    if (i != 5 && i != 300) want.push_back(nameOf("Tagged", i));
  const std::vector<std::string> got = salutations(report);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "first letter: " << (got.empty() ? "none" : got.front())
                           << ", last: " << (got.empty() ? "none" : got.back());
  EXPECT_TRUE(shown(term.frames, "2 tagged members were deleted during the run;"));
  EXPECT_TRUE(shown(term.frames, "the report has no letters for them."));

  // The tags are the other program's: the run changed none.
  int tagged = 0;
  k.MNAMES.file.setRecordOrder();
  for (k.MNAMES.file.next(); ERRORCODE() == 0; k.MNAMES.file.next())
    if (k.MNA.TAG == "T") {
      ++tagged;
      EXPECT_EQ(k.MNA.LNAME.clip().substr(0, 5), "Other");
    }
  EXPECT_EQ(tagged, kOthers);
}

}  // namespace
}  // namespace kivo::test
