// How a folder is read: the file systems that get the safe mode, the
// variable that forces a mode, what each mode does (maps or none; the
// coherence locks of a network folder around every lock of the data file),
// and a folder whose locks do not work.
#include <signal.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fstream>
#include <map>
#include <optional>

#include "crashkit.h"

namespace storetest {
namespace {

// Sets KIVO_SHARED_FOLDER for the life of the object (unset for nullptr),
// and puts back what was there.
class ModeVariable {
 public:
  explicit ModeVariable(const char* value) {
    if (const char* was = ::getenv(kSharedFolderVariable)) was_ = was;
    set(value);
  }
  ~ModeVariable() { set(was_ ? was_->c_str() : nullptr); }

 private:
  static void set(const char* v) {
    if (v) ::setenv(kSharedFolderVariable, v, 1);
    else ::unsetenv(kSharedFolderVariable);
  }
  std::optional<std::string> was_;
};

// A letters file of a test's own in dir, opened through io (the real disk
// when none): its statements go through io from then on.
struct Letters {
  Letter l;
  char memo[64];
  File f{letterDecl(), &l, memo};
  explicit Letters(const fs::path& dir, Io* io = nullptr) {
    f.setDirectory(dir);
    setIo(io);
    f.open();
    setIo(nullptr);
  }
};

// The text of the halt that fn ends in, or "no halt".
template <class Fn>
std::string haltOf(Fn fn) {
  try {
    fn();
  } catch (const kivo::Halt& h) {
    return h.statement + ": " + h.text;
  }
  return "no halt";
}

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadMode, NetworkFileSystemsAreReadInTheSafeModeAndTheVariableForcesEither) {
  struct Case {
    const char* variable;
    uint64_t magic;
    ReadMode mode;
    const char* why;  // a part of the reason given
    bool warns;
  };
  const Case cases[] = {
      {nullptr, 0x6969, ReadMode::Locked, "NFS", false},
      {nullptr, 0xFF534D42, ReadMode::Locked, "SMB (CIFS)", false},
      {nullptr, 0xFE534D42, ReadMode::Locked, "SMB2", false},
      {nullptr, 0x517B, ReadMode::Locked, "SMB", false},
      {nullptr, 0x5346414F, ReadMode::Locked, "AFS", false},
      {nullptr, 0x6B414653, ReadMode::Locked, "AFS", false},
      {nullptr, 0x01021997, ReadMode::Locked, "9P", false},
      {nullptr, 0x65735546, ReadMode::Locked, "sshfs", false},
      {nullptr, 0x00C36400, ReadMode::Locked, "Ceph", false},
      {nullptr, 0xEF53, ReadMode::Mapped, "local", false},      // ext2/3/4
      {nullptr, 0x58465342, ReadMode::Mapped, "local", false},  // XFS
      {nullptr, 0x9123683E, ReadMode::Mapped, "local", false},  // Btrfs
      {nullptr, 0x01021994, ReadMode::Mapped, "local", false},  // tmpfs
      {"", 0x6969, ReadMode::Locked, "NFS", false},
      {"network", 0xEF53, ReadMode::Locked, "KIVO_SHARED_FOLDER=network", false},
      {"local", 0x6969, ReadMode::Mapped, "KIVO_SHARED_FOLDER=local", false},
      {"local", 0xEF53, ReadMode::Mapped, "KIVO_SHARED_FOLDER=local", false},
      {"nfs", 0xEF53, ReadMode::Mapped, "local", true},
      {"Network", 0x6969, ReadMode::Locked, "NFS", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " on " + std::to_string(c.magic));
    ReadModeChoice got = chooseReadMode(c.variable, c.magic);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_NE(got.why.find(c.why), std::string::npos) << got.why;
    EXPECT_EQ(!got.warning.empty(), c.warns) << got.warning;
    if (c.warns) {
      EXPECT_NE(got.warning.find(c.variable), std::string::npos) << got.warning;
    }
  }
  EXPECT_EQ(networkFileSystemName(0xEF53), nullptr);
  EXPECT_STREQ(networkFileSystemName(0x6969), "NFS");
}

// Whether this process has a mapping of the file at p.
bool mapped(const fs::path& p) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= p.string().size() && line.compare(line.size() - p.string().size(), std::string::npos, p.string()) == 0)
      return true;
  return false;
}

class Mode : public TempDir {};

// The mode a File reads in is the one chosen for its folder, and it does what
// it says: maps of the data and memo files in the mapped mode, none at all
// in the safe mode, also after reads and writes.
TEST_F(Mode, AFileReadsInTheModeChosenAndOnlyTheMappedModeMaps) {
  makeFile(dir);
  struct statfs st {};
  ASSERT_EQ(::statfs(dir.c_str(), &st), 0);
  for (const char* v : {"network", "local", static_cast<const char*>(nullptr), "bogus"}) {
    SCOPED_TRACE(v ? v : "(unset)");
    ModeVariable var(v);
    const ReadMode want = chooseReadMode(v, uint64_t(st.f_type)).mode;
    EXPECT_EQ(readModeOfFolder(dir).mode, want);
    Letters file(dir);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    File& f = file.f;
    Letter& l = file.l;
    char* memo = file.memo;
    EXPECT_EQ(f.readMode(), want);
    f.get(3);
    EXPECT_EQ(versionOf(l, memo, 3), 0);
    stamp(l, memo, 3, 1);
    f.put();
    f.get(4);
    const bool maps = want == ReadMode::Mapped;
    EXPECT_EQ(mapped(fs::canonical(dir / "LETTERS.DAT")), maps);
    EXPECT_EQ(mapped(fs::canonical(dir / "LETTERS.MEM")), maps);
    f.get(3);
    EXPECT_EQ(versionOf(l, memo, 3), 1);
    stamp(l, memo, 3, 0);
    f.put();
  }
}

// An I/O layer that writes down every lock and write, by file name, and can
// refuse locks with ENOLCK (all of them, or those from `refuseFrom` on; never
// those of the file named `spare`).
class RecordingIo : public Io {
 public:
  struct Event {
    std::string op;  // "write", "lock S", "lock X", "unlock"
    std::string file;
    uint64_t at;
  };
  std::vector<Event> events;
  std::optional<uint64_t> refuseFrom;
  std::string spare;

  int open(const fs::path& p, bool c, bool t) override { return named(posixIo().open(p, c, t), p); }
  int openReadOnly(const fs::path& p) override { return named(posixIo().openReadOnly(p), p); }
  void close(int fd) override {
    names_.erase(fd);
    posixIo().close(fd);
  }
  long read(int fd, uint64_t o, void* b, size_t n) override {
    events.push_back({"read", names_[fd], o});
    return posixIo().read(fd, o, b, n);
  }
  bool write(int fd, uint64_t o, const void* b, size_t n) override {
    events.push_back({"write", names_[fd], o});
    return posixIo().write(fd, o, b, n);
  }
  bool sync(int fd) override { return posixIo().sync(fd); }
  bool fullSync(int fd) override { return posixIo().fullSync(fd); }
  bool truncate(int fd, uint64_t s) override { return posixIo().truncate(fd, s); }
  bool reserve(int fd, uint64_t o, uint64_t n) override { return posixIo().reserve(fd, o, n); }
  int64_t size(int fd) override { return posixIo().size(fd); }
  bool lock(int fd, Lock h, uint64_t s, uint64_t l, bool w) override {
    if (h != Lock::Unlock && refuseFrom && s >= *refuseFrom && names_[fd] != spare) {
      errno = ENOLCK;
      return false;
    }
    events.push_back({h == Lock::Shared ? "lock S" : h == Lock::Exclusive ? "lock X" : "unlock", names_[fd], s});
    return posixIo().lock(fd, h, s, l, w);
  }
  Lock heldByOther(int fd, Lock h, uint64_t s, uint64_t l) override {
    events.push_back({"ask", names_[fd], s});
    return posixIo().heldByOther(fd, h, s, l);
  }
  bool syncFolder(const fs::path& d) override { return posixIo().syncFolder(d); }

  // The index of the first event at or after `from` matching, or npos.
  size_t find(size_t from, const std::string& op, const std::string& file, std::optional<uint64_t> at = {}) const {
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].op == op && events[i].file == file && (!at || events[i].at == *at)) return i;
    return std::string::npos;
  }
  size_t findLast(size_t before, const std::string& op, const std::string& file) const {
    size_t found = std::string::npos;
    for (size_t i = 0; i < before && i < events.size(); ++i)
      if (events[i].op == op && events[i].file == file) found = i;
    return found;
  }

 private:
  int named(int fd, const fs::path& p) {
    if (fd >= 0) names_[fd] = p.filename().string();
    return fd;
  }
  std::map<int, std::string> names_;
};

// The coherence locks lie beyond every byte of the files.
constexpr uint64_t kBeyondData = uint64_t(1) << 40;

// On a network file system a client sends what it wrote to a file, and
// drops what it cached of it, only around a lock of that file.  So in the
// safe mode a writer takes and lets go a lock on the memo and key files
// after its last write to them and before the data file's lock goes; a
// reader that finds another process's change does so before it reads them;
// a writer does so on the journal before it looks at its end.  In the mapped
// mode nothing of this happens.
TEST_F(Mode, TheSafeModeMakesTheOtherFilesCoherentAtEveryLock) {
  for (const char* v : {"network", "local"}) {
    SCOPED_TRACE(v);
    ModeVariable var(v);
    const bool safe = std::string(v) == "network";
    tmp->clear();
    makeFile(dir);
    RecordingIo wio, rio;
    Letters w(dir, &wio), r(dir, &rio);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    File &writer = w.f, &reader = r.f;
    Letter &wl = w.l, &rl = r.l;
    char *wm = w.memo, *rm = r.memo;
    reader.get(7);
    writer.get(7);
    stamp(wl, wm, 7, 1);
    wio.events.clear();
    rio.events.clear();
    writer.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();

    // The writer: the journal made coherent after the data lock and before
    // its end is read; memo and keys after their last write, before the
    // data file's lock goes.
    const size_t locked = wio.find(0, "lock X", "LETTERS.DAT", 0);
    ASSERT_NE(locked, std::string::npos);
    const size_t released = wio.find(locked, "unlock", "LETTERS.DAT", 0);
    ASSERT_NE(released, std::string::npos);
    const size_t journalPoint = wio.find(locked, "lock S", "LETTERS.JNL", kBeyondData);
    const size_t journalWrite = wio.find(locked, "write", "LETTERS.JNL");
    ASSERT_NE(journalWrite, std::string::npos);
    if (safe) {
      EXPECT_LT(journalPoint, journalWrite);
    } else {
      EXPECT_EQ(journalPoint, std::string::npos);
    }
    for (const char* other : {"LETTERS.MEM", "LETTERS.K01", "LETTERS.K02"}) {
      SCOPED_TRACE(other);
      const size_t lastWrite = wio.findLast(released, "write", other);
      if (std::string(other) == "LETTERS.K01") {
        // The PUT moved LDESCK's entries only: LCODEK's file is not written.
        EXPECT_EQ(lastWrite, std::string::npos);
        continue;
      }
      ASSERT_NE(lastWrite, std::string::npos) << "the PUT wrote to it";
      const size_t point = wio.find(lastWrite, "lock S", other, kBeyondData);
      if (safe) {
        EXPECT_LT(point, released) << "sent before the lock goes";
        EXPECT_NE(wio.find(point, "unlock", other, kBeyondData), std::string::npos);
      } else {
        EXPECT_EQ(point, std::string::npos);
      }
    }

    // The reader: its next statement takes the data lock, sees the new
    // counter and drops what it cached of memo and keys before reading them.
    reader.get(7);
    EXPECT_EQ(versionOf(rl, rm, 7), 1);
    if (safe) {
      const size_t rlocked = rio.find(0, "lock S", "LETTERS.DAT", 0);
      ASSERT_NE(rlocked, std::string::npos) << "every read under the lock";
      for (const char* other : {"LETTERS.MEM", "LETTERS.K01", "LETTERS.K02"}) {
        SCOPED_TRACE(other);
        const size_t point = rio.find(rlocked, "lock S", other, kBeyondData);
        ASSERT_NE(point, std::string::npos);
        const size_t firstRead = rio.find(rlocked, "read", other);
        if (firstRead != std::string::npos) {
          EXPECT_LT(point, firstRead);
        }
      }
      EXPECT_NE(rio.find(rlocked, "read", "LETTERS.MEM"), std::string::npos) << "the memo read with pread";
    } else {
      EXPECT_EQ(rio.find(0, "lock S", "LETTERS.MEM", kBeyondData), std::string::npos);
    }
  }
}

// Where byte-range locks are mandatory (SMB), a lock over data makes another
// program's read or write of it fail instead of wait.  So the only lock on
// the data file that covers a byte of it is the statement lock on byte 0,
// held only by those who may read and write meanwhile; the turnstile, held
// while waiting, and the coherence locks lie beyond the data.
TEST_F(Mode, NoLockButTheStatementLockCoversDataOfTheFiles) {
  for (const char* v : {"network", "local"}) {
    SCOPED_TRACE(v);
    ModeVariable var(v);
    tmp->clear();
    makeFile(dir);
    RecordingIo io;
    {
      Letters file(dir, &io);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      File& f = file.f;
      f.get(3);
      stamp(file.l, file.memo, 3, 1);
      f.put();
      f.holdReadLock();
      f.set(f.key(2));
      f.next();
      f.releaseReadLock();
      f.stream();
      for (int r = 4; r < 8; ++r) {
        f.get(r);
        stamp(file.l, file.memo, r, 1);
        f.put();
      }
      f.flush();
      f.close();
    }
    Letters reader(dir, &io);
    reader.f.openReadOnly();
    reader.f.get(5);
    EXPECT_EQ(versionOf(reader.l, reader.memo, 5), 1);
    for (const RecordingIo::Event& e : io.events) {
      if (e.op.rfind("lock", 0) == 0) {
        EXPECT_TRUE(e.at >= kBeyondData || (e.file == "LETTERS.DAT" && e.at == 0))
            << e.op << " " << e.file << " at " << e.at;
      }
    }
    EXPECT_NE(io.find(0, "lock X", "LETTERS.DAT", 0), std::string::npos) << "the statement lock";
    EXPECT_NE(io.find(0, "lock S", "LETTERS.DAT", kBeyondData), std::string::npos) << "the turnstile";
  }
}

// A folder whose locks do not work (a network folder without its lock
// service gives ENOLCK) is an error naming the file, in either mode: at
// OPEN, at a statement, for the shared lock of a check, and for the
// coherence locks of the other files.  Nothing waits and nothing is written.
TEST_F(Mode, ALockRefusedWithENOLCKIsAClearErrorNamingTheFile) {
  const std::string refused = "NO FILE LOCKS: LETTERS.DAT: No locks available";
  for (const char* v : {"network", "local"}) {
    SCOPED_TRACE(v);
    ModeVariable var(v);
    tmp->clear();
    makeFile(dir);
    const std::string before = bytesOf(dir / "LETTERS.DAT");
    {
      RecordingIo io;
      io.refuseFrom = 0;  // every lock
      Letters file(dir, &io);
      EXPECT_EQ(ERRORCODE(), kNoLocks);
      EXPECT_EQ(ERROR(), refused);
      EXPECT_FALSE(file.f.isOpen());
      setIo(&io);
      file.f.openReadOnly();
      setIo(nullptr);
      EXPECT_EQ(ERRORCODE(), kNoLocks);
      EXPECT_EQ(ERROR(), refused);
      EXPECT_FALSE(file.f.isOpen());
    }
    {
      // Locks that stop working after OPEN (the lock service went away).
      RecordingIo io;
      Letters file(dir, &io);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      file.f.get(2);
      io.refuseFrom = 0;
      EXPECT_EQ(haltOf([&] { file.f.holdReadLock(); }), "ERROR IN OPEN: " + refused);
      EXPECT_EQ(ERRORCODE(), kNoLocks);
      stamp(file.l, file.memo, 2, 5);
      EXPECT_EQ(haltOf([&] { file.f.put(); }), "ERROR IN PUT: " + refused);
    }
    if (std::string(v) == "network") {
      // Only the coherence locks refused (the data file's turnstile, beyond
      // its data too, still works): the writer's first one, on the journal,
      // stops the PUT before anything is written.
      RecordingIo io;
      Letters file(dir, &io);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      file.f.get(2);
      io.refuseFrom = kBeyondData;
      io.spare = "LETTERS.DAT";
      stamp(file.l, file.memo, 2, 5);
      EXPECT_EQ(haltOf([&] { file.f.put(); }), "ERROR IN PUT: NO FILE LOCKS: LETTERS.JNL: No locks available");
    }
    EXPECT_EQ(bytesOf(dir / "LETTERS.DAT"), before) << "nothing written";
    EXPECT_EQ(reopenAndCheck(dir)[2], 0);
  }
}

// A folder on a FUSE file system: bindfs over a temporary folder, mounted
// for the test (as root, where bindfs and /dev/fuse are there; else the test
// is skipped) and unmounted afterwards.
class FuseMount {
 public:
  FuseMount() : why(mount()) { mounted = why.empty(); }
  ~FuseMount() {
    if (mounted) std::system(("umount '" + path.string() + "' 2>/dev/null || fusermount3 -u '" + path.string() + "'").c_str());
  }
  kivo::test::TempFolder under{"kivo-fuse"};
  const fs::path path = under.path / "mnt";
  std::string why;  // why nothing was mounted, or ""
  bool mounted = false;

 private:
  std::string mount() {
    if (::geteuid() != 0) return "needs root to mount a FUSE file system";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) return "no bindfs (scripts/deps.sh test)";
    fs::create_directories(under.path / "disk");
    fs::create_directories(path);
    const std::string cmd = "bindfs '" + (under.path / "disk").string() + "' '" + path.string() + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) return "bindfs could not mount (no right to mount here)";
    return "";
  }
};

// Such a folder is found to be one whose mapping is not coherent and read in
// the safe mode without being told; a reader beside a writer of another
// process never sees a record half written, and a writer killed with -9
// loses nothing it was told was stored.
TEST(FuseFolder, IsReadInTheSafeModeAndHoldsAKilledWriterBesideAReader) {
  FuseMount fuse;
  if (!fuse.mounted) GTEST_SKIP() << fuse.why;
  ModeVariable none(nullptr);
  const fs::path dir = fuse.path;
  const ReadModeChoice c = readModeOfFolder(dir);
  EXPECT_EQ(c.mode, ReadMode::Locked);
  EXPECT_NE(c.why.find("FUSE"), std::string::npos) << c.why;
  makeFile(dir);
  Letters reader(dir);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(reader.f.readMode(), ReadMode::Locked);
  std::vector<int> acked(kRecords + 1, 0);
  int torn = 0, reads = 0, newer = 0;
  for (int round = 0; round < 3; ++round) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(acks[0]);
      Letters w(dir);
      for (int i = 0;; ++i) {
        const int r = 1 + (i * 7 + round) % kRecords;
        w.f.get(r);
        const int a[2] = {r, versionOf(w.l, w.memo, r) + 1};
        stamp(w.l, w.memo, r, a[1]);
        w.f.put();
        if (ERRORCODE() != 0 || write(acks[1], a, sizeof a) != ssize_t(sizeof a)) _exit(1);
      }
    }
    close(acks[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
      for (int r = 1; r <= kRecords; ++r) {
        reader.f.get(r);
        ++reads;
        const int v = versionOf(reader.l, reader.memo, r);
        torn += v < 0;
        newer += v > acked[size_t(r)];
      }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    int a[2];
    while (read(acks[0], a, sizeof a) == ssize_t(sizeof a)) acked[size_t(a[0])] = a[1];
    close(acks[0]);
    const std::vector<int> v = reopenAndCheck(dir);
    for (int r = 1; r <= kRecords; ++r) {
      EXPECT_GE(v[size_t(r)], acked[size_t(r)]) << "record " << r << " lost a returned write";
      acked[size_t(r)] = v[size_t(r)];
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(newer, 0) << "the reader saw the writer's changes";
  RecordProperty("reads", reads);
}

}  // namespace
}  // namespace storetest
