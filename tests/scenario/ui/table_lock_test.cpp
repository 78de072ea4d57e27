// How a table reads its page in each read mode.  In the safe mode of a
// network folder the statements of a page run under one shared lock of the
// list's file (so that beside another process's writes the page waits once,
// not at every statement, and holds one state of the file), and the lock
// goes before the rows are made (a row may read other files).  In the mapped
// mode nothing is held between statements.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/keys.h"
#include "runtime/store/readmode.h"
#include "shared/ui/table.h"

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

// Whether another process finds a shared lock held on byte 0 of the file at
// path (the lock every read statement takes): asked from a child process,
// which sees this process's locks.
bool anotherProcessSeesAReadLock(const std::filesystem::path& path) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &fl) != 0) _exit(2);
    _exit(fl.l_type == F_RDLCK ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Lists 10 items as the first page and the next one (PgDn) in the read mode
// forced by `mode`, and checks when another process saw the list's file
// locked: while each record was read (in the safe mode only), and never
// while its row was made or after the list.
void pageTwice(Ui& ui, bool safe) {
  ui.addItems(12);
  const std::filesystem::path dat = ui.dir / "ITEMS.DAT";
  setenv(store::kSharedFolderVariable, safe ? "network" : "local", 1);
  ui.ITEMS.close();
  ui.ITEMS.open();
  unsetenv(store::kSharedFolderVariable);
  ASSERT_EQ(ui.ITEMS.readMode(), safe ? store::ReadMode::Locked : store::ReadMode::Mapped);
  std::vector<std::string> filtered, formatted;  // each record's code, with "+" when another process saw the lock
  auto note = [&](std::vector<std::string>& v) {
    v.push_back(ui.ITM.CODE.clip() + (anotherProcessSeesAReadLock(dat) ? "+" : ""));
    return true;
  };
  ui.tableExtra = [&](ui::Table& t) {
    t.filter([&] { return note(filtered); });
    t.columns([&](ui::RowText& r) {
      note(formatted);
      r.put(3, ui.ITM.CODE.view()).put(9, ui.ITM.NAME.view());
    });
  };
  ui.term.keys({PgDn, Esc});
  ui.LISTT(false);
  std::vector<std::string> read, made;
  for (int i = 1; i <= 10; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "C%03d", i);
    read.push_back(code + std::string(safe ? "+" : ""));
    made.push_back(code);
  }
  EXPECT_EQ(filtered, read);
  EXPECT_EQ(formatted, made);
  // The rows are made from the records as they were read.
  EXPECT_EQ(ui.rows(ui.term.frames[1]), (std::vector<std::string>{"C006", "C007", "C008", "C009", "C010"}));
  EXPECT_FALSE(anotherProcessSeesAReadLock(dat)) << "nothing held after the list";
}

TEST_F(Ui, InTheSafeModeAPageIsReadUnderOneLockAndItsRowsMadeAfter) { pageTwice(*this, true); }

TEST_F(Ui, InTheMappedModeNothingIsHeldBetweenAPagesReads) { pageTwice(*this, false); }

}  // namespace
}  // namespace kivo::test
