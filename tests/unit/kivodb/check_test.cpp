// `kivodb check` and `dump` only read: in place, under the shared lock, on a
// folder they may not write, reporting every file; and damaged keys never
// make them run on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "helpers.h"
#include "runtime/base/error.h"
#include "runtime/store/format.h"
#include "runtime/store/ondisk.h"
#include "runtime/store/store.h"
#include "shared/data/records.h"
#include "support/readonly_io.h"
#include "tools/kivodb/check.h"
#include "tools/kivodb/kivodb.h"

namespace kivotest {
namespace {

using kivo::test::ReadOnlyIo;
namespace store = kivo::store;
namespace data = kivo::data;

// Runs kivodb with an I/O layer in force that refuses every write.
struct ReadOnlyRun {
  Result result;
  int writes;
};
ReadOnlyRun readOnly(const std::vector<std::string>& args) {
  ReadOnlyIo io;
  store::setIo(&io);
  Result r = kivodb(args);
  store::setIo(nullptr);
  return {r, io.attempts};
}

size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

class KivodbReading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kivodb({"create", d.path.string()}).rc, 0); }
  TempFolder d;
};

// A read-only layer that, at the first shared lock a reader takes on a data
// file, first lets a whole kivodb load of MNAMES run (in another process):
// the reader has opened the old data file and locks it after the load moved
// the new files in.
struct LoadAtFirstLock : kivo::test::ReadOnlyIo {
  std::vector<std::string> load;
  bool done = false;
  bool lock(int fd, Lock h, uint64_t s, uint64_t l, bool w) override {
    if (!done && h == Lock::Shared && s == 0) {
      done = true;
      pid_t pid = fork();
      if (pid == 0) {
        kivo::store::setIo(nullptr);
        std::ostringstream out, err;
        _exit(kivo::kivodb::run(load, out, err, KIVO_BINARY_DIR "/kivodb"));
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return ReadOnlyIo::lock(fd, h, s, l, w);
  }
};

TEST_F(KivodbReading, CheckBesideALoadReadsTheFilesOfOneState) {
  writeFile(d.path / "more.csv", "LNAME,FNAME,MCODE,BODY,PARTY,TAG,NOTES\nNewman,Ann,ZZ1X,H,D,N,\n");
  LoadAtFirstLock io;
  io.load = {"load", d.path.string(), "MNAMES", (d.path / "more.csv").string()};
  store::setIo(&io);
  bool bad = false;
  const std::string line = kivo::kivodb::checkFile(data::mnamesDecl(), d.path, bad);
  store::setIo(nullptr);
  EXPECT_TRUE(io.done);
  EXPECT_FALSE(bad) << line;
  EXPECT_EQ(line, "538 records, keys sound, no damage");
  EXPECT_EQ(io.attempts, 0);
}

TEST_F(KivodbReading, CheckAndDumpOfASoundFolderWriteNothing) {
  const auto before = snapshot(d.path);
  auto check = readOnly({"check", d.path.string()});
  EXPECT_EQ(check.result.rc, 0) << check.result.out;
  EXPECT_NE(check.result.out.find("All files sound."), std::string::npos) << check.result.out;
  EXPECT_EQ(lines(check.result.out), data::allDecls().size() + 1) << "a line per file";
  auto dump = readOnly({"dump", d.path.string(), "MNAMES", "NAMEK"});
  EXPECT_EQ(dump.result.rc, 0) << dump.result.err;
  EXPECT_EQ(lines(dump.result.out), 538u);
  EXPECT_EQ(check.writes + dump.writes, 0);
  EXPECT_EQ(snapshot(d.path), before);
}

// A folder the user may not write (files 0444, folder 0555; under root the
// check runs as nobody): check and dump work all the same.
TEST_F(KivodbReading, CheckAndDumpWorkOnAFolderTheyMayNotWrite) {
  // The work folder a killed change left: not theirs to remove.
  fs::create_directories(d.path / store::kFolderChangeWork / "new");
  for (const auto& e : fs::directory_iterator(d.path))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(d.path, rx);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (std::FILE* probe = std::fopen((d.path / "probe").c_str(), "w")) {
      std::fclose(probe);
      _exit(4);  // the folder is writable after all: nothing shown
    }
    Result check = kivodb({"check", d.path.string()});
    Result dump = kivodb({"dump", d.path.string(), "LETTERS", "LDESCK"});
    std::string text = check.out + dump.err + "dump lines " + std::to_string(lines(dump.out)) + "\n";
    if (write(out[1], text.data(), text.size()) < 0) _exit(5);
    _exit(check.rc == 0 && dump.rc == 0 ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (long n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  fs::permissions(d.path, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& e : fs::directory_iterator(d.path)) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) GTEST_SKIP() << "cannot make a folder this test may not write";
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("All files sound."), std::string::npos) << text;
  EXPECT_NE(text.find("dump lines 7"), std::string::npos) << text;
}

// LETTERS' journal holds a PUT its data file lacks (the data file was put
// back as it stood before): check and dump say recovery is needed and
// leave it; rebuild recovers it.
TEST_F(KivodbReading, AJournalThatNeedsRecoveryIsReportedNotReplayed) {
  const store::FileDecl& decl = data::lettersDecl();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<uint8_t> rec(decl.recordSize), memo(decl.memoSize);
    auto* f = new store::File(decl, rec.data(), memo.data());  // never closed
    f->setDirectory(d.path);
    f->open();
    fs::copy_file(d.path / "LETTERS.DAT", d.path / "OLD.DAT");
    fs::copy_file(d.path / "LETTERS.MEM", d.path / "OLD.MEM");
    f->get(1);
    std::memcpy(rec.data() + 1, "Changed by a writer that died           ", 40);
    f->put();
    _exit(kivo::ERRORCODE() == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  fs::rename(d.path / "OLD.DAT", d.path / "LETTERS.DAT");
  fs::rename(d.path / "OLD.MEM", d.path / "LETTERS.MEM");
  const auto before = snapshot(d.path);

  auto check = readOnly({"check", d.path.string()});
  EXPECT_EQ(check.result.rc, 1);
  EXPECT_NE(check.result.out.find("LETTERS: " + (d.path / "LETTERS.JNL").string() + ": RECOVERY NEEDED ("),
            std::string::npos)
      << check.result.out;
  EXPECT_NE(check.result.out.find("CTYPES: 6 records, keys sound, no damage"), std::string::npos)
      << "the files after it are reported too";
  auto dump = readOnly({"dump", d.path.string(), "LETTERS"});
  EXPECT_EQ(dump.result.rc, 1);
  EXPECT_NE(dump.result.err.find((d.path / "LETTERS.JNL").string() + ": RECOVERY NEEDED ("), std::string::npos) << dump.result.err;
  EXPECT_EQ(check.writes + dump.writes, 0);
  EXPECT_EQ(snapshot(d.path), before);

  EXPECT_EQ(kivodb({"rebuild", d.path.string(), "LETTERS"}).rc, 0);
  auto after = kivodb({"dump", d.path.string(), "LETTERS"});
  EXPECT_NE(after.out.find("Changed by a writer that died"), std::string::npos) << after.out;
  EXPECT_EQ(kivodb({"check", d.path.string()}).rc, 0);
}

TEST_F(KivodbReading, CheckReportsEveryFileWhateverStopsOne) {
  fs::remove(d.path / "BUILDS.DAT");
  fs::remove(d.path / "MNAMES.DAT");
  fs::create_directory(d.path / "MNAMES.DAT");  // cannot be read as a file
  writeFile(d.path / "CNAMES.MEM", "stray");     // beside a file without memo: no matter
  auto check = readOnly({"check", d.path.string()});
  EXPECT_EQ(check.result.rc, 1);
  const std::string out = "\n" + check.result.out;
  EXPECT_NE(out.find("MNAMES: " + (d.path / "MNAMES.DAT").string() + ": DISK ERROR: open: it is a folder"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("BUILDS: " + (d.path / "BUILDS.DAT").string() + ": FILE NOT FOUND"), std::string::npos) << out;
  for (const auto* decl : data::allDecls())
    EXPECT_NE(out.find("\n" + decl->name + ": "), std::string::npos) << decl->name << " missing from\n" << out;
  EXPECT_NE(out.find("Problems found."), std::string::npos);
  EXPECT_EQ(check.writes, 0);
}

// A damaged file is named itself, in its folder, ahead of what is wrong
// with it (the memo, not its data file, when the memo is damaged): in the
// line check gives the file, and in the error rebuild gives on standard
// error while its other files are rebuilt.
TEST_F(KivodbReading, ADamagedFileIsNamedItselfByCheckAndRebuild) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> damage;
    std::string file, damaged, text;
  } cases[] = {
      {"memo header overwritten",
       [](const fs::path& p) {
         std::string m = readFile(p / "LETTERS.MEM");
         m.replace(0, 16, 16, 'X');
         writeFile(p / "LETTERS.MEM", m);
       },
       "LETTERS", "LETTERS.MEM", "DAMAGED MEMO FILE"},
      {"memo of another file",
       [](const fs::path& p) { fs::copy_file(p / "MNAMES.MEM", p / "LETTERS.MEM", fs::copy_options::overwrite_existing); },
       "LETTERS", "LETTERS.MEM", "MEMO LENGTH DIFFERS"},
      {"data file cut short",
       [](const fs::path& p) { fs::resize_file(p / "CTYPES.DAT", fs::file_size(p / "CTYPES.DAT") - 10); },
       "CTYPES", "CTYPES.DAT", "DAMAGED DATA FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder t;
    ASSERT_EQ(kivodb({"create", t.path.string()}).rc, 0);
    c.damage(t.path);
    const std::string line = c.file + ": " + (t.path / c.damaged).string() + ": " + c.text + "\n";
    auto check = readOnly({"check", t.path.string()});
    EXPECT_EQ(check.result.rc, 1);
    EXPECT_NE(("\n" + check.result.out).find("\n" + line), std::string::npos) << check.result.out;
    auto rebuild = kivodb({"rebuild", t.path.string(), c.file});
    EXPECT_EQ(rebuild.rc, 1);
    EXPECT_EQ(rebuild.err, "kivodb rebuild: " + line);
    EXPECT_EQ(rebuild.out, "");
    auto all = kivodb({"rebuild", t.path.string()});
    EXPECT_EQ(all.rc, 1);
    EXPECT_EQ(all.err, "kivodb rebuild: " + line) << "only the damaged file is an error";
    EXPECT_NE(all.out.find("CNAMES: keys rebuilt, "), std::string::npos) << all.out;
    EXPECT_EQ(all.out.find(c.text), std::string::npos) << all.out;
  }
}

// A key file whose entries are out of order although every page checks:
// check ends and names the damage, dump in that key ends with an error.
TEST_F(KivodbReading, KeysOutOfOrderNeverMakeCheckOrDumpRunOn) {
  constexpr size_t PS = 4096;
  std::string k = readFile(d.path / "MNAMES.K01");
  uint32_t root;
  std::memcpy(&root, &k[36], 4);
  uint32_t leaf = root == 1 ? 2 : 1;
  uint8_t* pg = reinterpret_cast<uint8_t*>(&k[leaf * PS]);
  ASSERT_EQ(pg[8], 1) << "a leaf";
  pg[16] = 0xFF;  // its first entry now sorts after the others
  uint64_t sum = kivo::store::fmt::checksum(pg + 8, PS - 8);
  std::memcpy(pg, &sum, 8);
  writeFile(d.path / "MNAMES.K01", k);

  auto check = readOnly({"check", d.path.string()});
  EXPECT_EQ(check.result.rc, 1);
  EXPECT_NE(check.result.out.find("MNAMES: 537 records, keys sound; key NAMEK damaged: " + (d.path / "MNAMES.K01").string() +
                                  ": KEY FILE MUST BE REBUILT\n"),
            std::string::npos)
      << check.result.out;
  auto dump = readOnly({"dump", d.path.string(), "MNAMES", "NAMEK"});
  EXPECT_EQ(dump.result.rc, 1);
  EXPECT_LT(lines(dump.result.out), 538u);
  EXPECT_NE(dump.result.err.find("MNAMES.K01"), std::string::npos) << dump.result.err;
  EXPECT_EQ(check.writes + dump.writes, 0);
}

// While another process adds memberships one statement at a time, every
// check sees each file in one state: no stale keys, no counts that differ.
TEST_F(KivodbReading, CheckDuringWritesBySomeoneElseTellsTheTruth) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // adds until killed
    const store::FileDecl& decl = data::m2c2mDecl();
    std::vector<uint8_t> rec(decl.recordSize);
    store::File f(decl, rec.data());
    f.setDirectory(d.path);
    f.open();
    for (int i = 0;; ++i) {
      std::string code = "Q" + std::to_string(i % 1000) + "   ";
      std::memcpy(rec.data(), code.data(), 4);
      std::memcpy(rec.data() + 4, "ZZ99", 4);
      rec[8] = ' ';
      f.add();
      if (kivo::ERRORCODE() && kivo::ERRORCODE() != kivo::kCreatesDuplicateKey) _exit(1);
    }
  }
  int trials = 0, wrong = 0;
  for (; trials < 20; ++trials) {
    auto check = readOnly({"check", d.path.string()});
    if (check.result.rc != 0 || check.writes != 0) {
      ++wrong;
      ADD_FAILURE() << check.result.out;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(wrong, 0) << "of " << trials << " checks";
  // The writer was at work meanwhile (its last statement may need recovery).
  std::vector<uint8_t> rec(data::m2c2mDecl().recordSize);
  store::File f(data::m2c2mDecl(), rec.data());
  f.setDirectory(d.path);
  f.open();
  if (kivo::ERRORCODE() == kivo::kKeyFileMustBeRebuilt) f.build();
  EXPECT_GT(f.records(), 3879);
  RecordProperty("trials", trials);
}

// A dump (and so a backup) reads one state of a file while another process
// writes: the writer changes the first and the last membership together, one
// group at a time, and every dump finds the two alike.
TEST_F(KivodbReading, ADumpDuringWritesReadsOneStateOfTheFile) {
  const store::FileDecl& decl = data::m2c2mDecl();
  std::vector<uint8_t> rec(decl.recordSize);
  int32_t last = 0;
  {
    store::File f(decl, rec.data());
    f.setDirectory(d.path);
    f.open();
    last = f.records();
  }
  ASSERT_GT(last, 1000);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // changes both together until killed
    store::File f(decl, rec.data());
    f.setDirectory(d.path);
    f.open();
    for (int i = 0;; ++i) {
      f.stream();
      for (int32_t r : {1, last}) {
        f.get(r);
        rec[8] = uint8_t('A' + i % 26);
        f.put();
      }
      f.flush();
      if (kivo::ERRORCODE()) _exit(1);
    }
  }
  // The POS column of a row of the dump whose RECNO is r.
  auto posOf = [](const std::string& dump, int32_t r) {
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t p2 = line.rfind(',');
      if (p2 == std::string::npos || line.substr(p2 + 1) != std::to_string(r)) continue;
      const size_t p1 = line.rfind(',', p2 - 1);
      return line.substr(p1 + 1, p2 - p1 - 1);
    }
    return std::string("(no row)");
  };
  int trials = 0, mixed = 0, changes = 0;
  std::string before;
  for (; trials < 150; ++trials) {
    const Result dump = kivodb({"dump", d.path.string(), "M2C2M"});
    ASSERT_EQ(dump.rc, 0) << dump.err;
    const std::string first = posOf(dump.out, 1), lastPos = posOf(dump.out, last);
    if (first != lastPos) ++mixed;
    changes += first != before;
    before = first;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(mixed, 0) << "of " << trials << " dumps";
  EXPECT_GT(changes, 10) << "the writer was at work meanwhile";
  RecordProperty("dumps", trials);
  RecordProperty("changes_seen", changes);
}

// Keys with number components, as a data file may declare them: check
// walks them in the store's order (numbers by value, negative first) and
// finds sound data sound.  The values are chosen so that their bytes in
// memory order sort otherwise (3 before 300, -1 after 1).
TEST(KivodbCheck, KeysWithNumberComponentsOnSoundDataAreInOrder) {
  TempFolder t;
#pragma pack(push, 1)
  struct Row {
    char name[6];
    int16_t zip;
    int32_t n;
  };
#pragma pack(pop)
  store::FileDecl decl;
  decl.name = "NUMBERS";
  decl.recordSize = sizeof(Row);
  decl.fields = {{"NAME", store::FieldType::String, 0, 6},
                 {"ZIP", store::FieldType::Short, 6, 2},
                 {"N", store::FieldType::Long, 8, 4}};
  decl.keys = {{"ZIPK", {1}, false}, {"NK", {2}, true}, {"NAMEZIPK", {0, 1}, false}};
  Row rec{};
  store::File f(decl, &rec);
  f.setDirectory(t.path);
  f.create();
  ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR();
  const std::vector<std::pair<int16_t, int32_t>> values = {
      {3, 300}, {300, 3}, {-1, 1}, {1, -1}, {256, -256}, {-300, 70000}, {0, -70000}, {300, 0}};
  for (const auto& [zip, n] : values) {
    std::memcpy(rec.name, "SAME  ", 6);
    rec.zip = zip;
    rec.n = n;
    f.add();
    ASSERT_EQ(kivo::ERRORCODE(), 0) << kivo::ERROR() << " " << zip << " " << n;
  }
  f.close();

  bool bad = false;
  const std::string line = kivo::kivodb::checkFile(decl, t.path, bad);
  EXPECT_EQ(line, std::to_string(values.size()) + " records, keys sound, no damage");
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace kivotest
