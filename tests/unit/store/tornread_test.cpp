// A reader in another process beside a writer stopped part-way through its
// writes in place: killed with SIGKILL at the cut, or left running after a
// write failed there (its statement stored in the journal, the writes in
// place not yet made).  Every record the reader is given — by record
// number, through a key, in a walk, and through a File opened for reading
// only — is whole, as before the statement or as after it; or the read is
// refused with an error naming what must be done.  The reader that only
// reads writes nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "crashkit.h"
#include "runtime/store/header.h"
#include "support/countingio.h"

namespace storetest {
namespace {

class TornRead : public TempDir {};

// The writes under test: a PUT that moves the record in a key, a PUT of the
// memo only (no key file written), an ADD, a DELETE, and a streamed group of
// three PUTs and its FLUSH.
enum class Op { PutKey, PutMemo, Add, Del, Group };
const char* opName(Op op) {
  switch (op) {
    case Op::PutKey: return "PUT (key)";
    case Op::PutMemo: return "PUT (memo)";
    case Op::Add: return "ADD";
    case Op::Del: return "DELETE";
    case Op::Group: return "group";
  }
  return "";
}
// How the writer stops at the cut.
enum class Stop { Killed, Running };

// A record's bytes and its memo, to compare; empty for no record.
using Image = std::string;
Image imageOf(const Letter& l, const char* memo) {
  return std::string(reinterpret_cast<const char*>(&l), sizeof l) + std::string(memo, 64);
}
Image stamped(int r, int v) {
  Letter l;
  char m[64];
  stamp(l, m, r, v);
  return imageOf(l, m);
}
constexpr int kAdded = kRecords + 1;
std::vector<int> changedBy(Op op) {
  return op == Op::Group ? std::vector<int>{5, 6, 7} : op == Op::Add ? std::vector<int>{kAdded} : std::vector<int>{7};
}
bool changes(Op op, int r) {
  for (int c : changedBy(op))
    if (c == r) return true;
  return false;
}
// Record r before the write, and as the write leaves it.
Image original(int r) { return r == kAdded ? Image() : stamped(r, 0); }
Image after(Op op, int r) {
  if (!changes(op, r)) return original(r);
  if (op == Op::Add) return stamped(r, 0);
  if (op == Op::Del) return Image();
  if (op != Op::PutMemo) return stamped(r, 1);
  Letter l;
  char m[64];
  stamp(l, m, r, 0);
  std::memset(m, 'x', 64);
  return imageOf(l, m);
}

// The write, in the writer's File.  True when every statement returned
// without an error.
bool runOp(Op op, File& f, Letter& l, char* memo) {
  try {
    if (op == Op::Group) f.stream();
    if (op == Op::Add) {
      stamp(l, memo, kAdded, 0);
      f.add();
      return ERRORCODE() == 0;
    }
    for (int r : changedBy(op)) {
      f.get(r);
      if (op == Op::Del) {
        f.del();
        return ERRORCODE() == 0;
      }
      if (op == Op::PutMemo) std::memset(memo, 'x', 64);
      else stamp(l, memo, r, 1);
      f.put();
      if (ERRORCODE() != 0) return false;
    }
    if (op == Op::Group) f.flush();
    return ERRORCODE() == 0;
  } catch (const kivo::Halt&) {
    return false;
  }
}

// What the readers were given.
struct Tally {
  int statements = 0, whole = 0, refused = 0, torn = 0;
  std::map<std::string, int> refusals;
};

// The readers: a File opened for reading only, one opened as a program
// opens it, and one whose every write fails (a disk that fails, or is full).
enum class Kind { ReadOnly, Writable, WritesFail };

// Refusals a reader may give instead of a record: the key files lack what
// a writer that died committed (BUILD makes them anew); for a File opened
// for reading only, the journal holds what the files in place lack; for one
// whose writes fail, the completion of the stopped write failed (the file
// is closed then).
bool mayRefuse(const std::string& text, Kind kind) {
  return text == "KEY FILE MUST BE REBUILT" || text.rfind("KEY FILE MUST BE REBUILT: LETTERS.K0", 0) == 0 ||
         (kind == Kind::ReadOnly && text == "RECOVERY NEEDED: LETTERS.JNL") ||
         (kind == Kind::WritesFail &&
          (text == "DISK ERROR: LETTERS.DAT: write: Input/output error" || text == "FILE NOT OPEN: LETTERS.DAT"));
}

struct Reader {
  // The failing layer before the File: the File uses it to its end (its
  // CLOSE in the destructor), so it must be made first and go last.
  TornIo failing{0};  // the layer of a reader whose writes fail
  Letter l;
  char memo[64];
  File f{letterDecl(), &l, memo};
  Kind kind;
  Reader(const fs::path& dir, Kind k) : kind(k) {
    f.setDirectory(dir);
    if (kind == Kind::WritesFail) setIo(&failing);
    if (kind == Kind::ReadOnly) f.openReadOnly();
    else f.open();
    setIo(nullptr);
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    f.get(7);  // its maps and key pages as a program that was reading has them
  }

  // Runs one statement: false when it was refused (counted), true when it
  // read a record or found none (35).
  bool attempt(Tally& t, const std::function<void()>& statement, const char* what) {
    ++t.statements;
    std::string text;
    try {
      statement();
      if (ERRORCODE() == 0 || ERRORCODE() == kivo::kRecordNotFound) return true;
      text = ERROR();
    } catch (const kivo::Halt& h) {
      text = h.text;
    }
    ++t.refused;
    ++t.refusals[text];
    EXPECT_TRUE(mayRefuse(text, kind)) << what << ": " << text;
    return false;
  }
  // The record the statement read (none after 35) must be record r as it
  // stood before the write or after it.
  void expectWhole(Tally& t, Op op, int r, const char* what) {
    const Image now = ERRORCODE() == kivo::kRecordNotFound ? Image() : imageOf(l, memo);
    if (now == original(r) || now == after(op, r)) {
      ++t.whole;
    } else {
      ++t.torn;
      ADD_FAILURE() << what << " gave record " << r << " torn: " << clip(l.desc, 40) << " / "
                    << std::string(memo, 64);
    }
  }

  // Every changed record and an unchanged one, by number and by the unique
  // key; then the whole description key walked.
  void readEverything(Op op, Tally& t) {
    std::vector<int> rs = changedBy(op);
    rs.push_back(1);
    for (int r : rs) {
      if (attempt(t, [&] { f.get(r); }, "GET by number")) expectWhole(t, op, r, "GET by number");
      if (attempt(t, [&] { l.code[0] = char(0x20 + r); f.get(f.key(1)); }, "GET by key"))
        expectWhole(t, op, ERRORCODE() == 0 ? int(l.code[0]) - 0x20 : r, "GET by key");
    }
    if (!attempt(t, [&] { f.set(f.key(2)); }, "SET")) return;
    int met = 0;
    for (bool end = false; met <= kRecords;) {
      if (!attempt(t, [&] { if (!(end = f.eof())) f.next(); }, "NEXT")) return;
      if (end) break;
      ++met;
      expectWhole(t, op, f.pointer(), "NEXT");
    }
    const int added = op == Op::Add ? 1 : op == Op::Del ? -1 : 0;
    EXPECT_TRUE(met == kRecords || met == kRecords + added) << met << " records in a walk of the key to its end";
  }
};

// Every file of the folder, name and bytes.
std::map<std::string, std::string> folderBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// A layer that cuts the writes off as TornIo does and, for a writer that is
// killed, kills its process at the cut (the bytes it let through written).
class KilledAtCut : public TornIo {
 public:
  KilledAtCut(long budget, long calls, bool kill) : TornIo(budget, calls), kill_(kill) {}
  bool write(int fd, uint64_t o, const void* b, size_t n) override {
    bool ok = TornIo::write(fd, o, b, n);
    if (kill_ && dead()) ::kill(::getpid(), SIGKILL);
    return ok;
  }

 private:
  bool kill_;
};

// One trial: the writer cut at (budget, calls) in a child process while this
// one has the file open; the readers' reads counted in t.  held: the reader
// that may write holds the read lock across its reads (as a print run
// does), so that completing the write takes the exclusive lock over its own
// shared one.  False when the writer's writes all went through (no cut fell
// in them).
bool trial(const fs::path& work, Op op, Stop stop, long budget, long calls, bool held, Tally& t) {
  Reader ro(work, Kind::ReadOnly), failing(work, Kind::WritesFail), rw(work, Kind::Writable);
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) {
    ADD_FAILURE() << "pipe";
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(toParent[0]);
    close(toChild[1]);
    KilledAtCut cut(budget, calls, stop == Stop::Killed);
    setIo(&cut);
    Letter l;
    char memo[64];
    File* w = new File(letterDecl(), &l, memo);  // never destroyed: the process ends as killed
    w->setDirectory(work);
    w->open();
    // Told: whether the write returned, and whether the cut fell in it.
    char said[2] = {char(ERRORCODE() == 0 && runOp(op, *w, l, memo)), char(cut.dead())};
    if (write(toParent[1], said, 2) != 2) _exit(2);
    char c;
    if (read(toChild[0], &c, 1) != 1) _exit(2);
    // The disk works again: the writer's next statement makes its write in
    // place good, whatever the readers did meanwhile, and CLOSE checkpoints.
    cut.revive();
    try {
      w->get(1);
      w->close();
    } catch (const kivo::Halt&) {
    }
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);
  char said[2] = {0, 1};
  const bool told = read(toParent[0], said, 2) == 2;  // nothing: killed at the cut
  const bool returned = told && said[0], cutFell = !told || said[1];

  const auto before = folderBytes(work);
  ro.readEverything(op, t);
  EXPECT_EQ(folderBytes(work) == before, true) << "a File opened for reading only wrote";
  failing.readEverything(op, t);
  EXPECT_EQ(folderBytes(work) == before, true) << "a File whose writes fail wrote";
  if (held) rw.f.holdReadLock();
  rw.readEverything(op, t);
  if (held && rw.f.isOpen()) rw.f.releaseReadLock();
  ro.readEverything(op, t);

  if (told && write(toChild[1], "g", 1) != 1) ADD_FAILURE() << "pipe";
  int status = 0;
  waitpid(pid, &status, 0);
  close(toParent[0]);
  close(toChild[1]);
  if (stop == Stop::Killed && cutFell) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not killed at the cut";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer did not finish";
  }

  // The files as the next program finds them: every record whole, the
  // write there when it returned.
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  openRebuilding(f, work);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  for (int r = 1; r <= kAdded; ++r) {
    f.get(r);
    const Image now = ERRORCODE() == kivo::kRecordNotFound ? Image() : imageOf(l, memo);
    EXPECT_TRUE(now == original(r) || now == after(op, r)) << "record " << r << " afterwards";
    if (returned) {
      EXPECT_EQ(now, after(op, r)) << "record " << r << ": a write that returned is lost";
    }
  }
  EXPECT_EQ(walk(f, l, 2), f.records());
  return cutFell;
}

TEST_F(TornRead, AReaderBesideAWriterStoppedInItsWritesInPlaceGetsOnlyWholeRecords) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  int cases = 0, trials = 0;
  Tally all;
  for (Op op : {Op::PutKey, Op::PutMemo, Op::Add, Op::Del, Op::Group}) {
    for (Stop stop : {Stop::Killed, Stop::Running}) {
      ++cases;
      Tally t;
      // Before each write call in turn, then part-way through them every
      // few bytes (coarser through the key pages), until the writes all
      // went through; every other cut with the read lock held.
      for (bool byCalls : {true, false}) {
        for (long step = 0, bytes = 0;; ++step, bytes += bytes < 1200 ? 7 : 509) {
          const long budget = byCalls ? 1L << 40 : bytes, calls = byCalls ? step : 1L << 40;
          SCOPED_TRACE(std::string(opName(op)) + (stop == Stop::Killed ? ", killed" : ", running") +
                       (byCalls ? ", calls " + std::to_string(calls) : ", bytes " + std::to_string(budget)));
          fs::remove_all(work);
          fs::copy(pristine, work);
          ++trials;
          if (!trial(work, op, stop, budget, calls, step % 2 == 1, t)) break;
        }
      }
      std::cout << opName(op) << (stop == Stop::Killed ? ", writer killed" : ", writer running") << ": "
                << t.statements << " statements, " << t.whole << " whole, " << t.refused << " refused, " << t.torn
                << " torn\n";
      all.statements += t.statements;
      all.whole += t.whole;
      all.refused += t.refused;
      all.torn += t.torn;
      for (const auto& [text, n] : t.refusals) all.refusals[text] += n;
    }
  }
  for (const auto& [text, n] : all.refusals) std::cout << "  refused " << n << "x: " << text << "\n";
  std::cout << cases << " cases, " << trials << " trials, " << all.statements << " statements, " << all.torn
            << " torn\n";
  EXPECT_EQ(all.torn, 0);
  EXPECT_GT(all.whole, 0);
  RecordProperty("cases", cases);
  RecordProperty("trials", trials);
  RecordProperty("statements", all.statements);
  RecordProperty("torn", all.torn);
}


// The sequence word of the data file in dir, as it stands on disk.
uint32_t seqWordOf(const fs::path& dir) {
  std::ifstream in(dir / "LETTERS.DAT", std::ios::binary);
  in.seekg(kivo::store::dat::kSeqAt);
  uint32_t w = 0;
  in.read(reinterpret_cast<char*>(&w), 4);
  return w;
}

// The letters file of dir opened as a program opens it, over an I/O layer.
struct OpenedOver {
  Letter l;
  char memo[64];
  File f{letterDecl(), &l, memo};
  OpenedOver(const fs::path& dir, Io& io) {
    setIo(&io);
    f.setDirectory(dir);
    f.open();
    setIo(nullptr);
  }
};

// A File opened for reading only finds the records whole beside a writer
// stopped after its header (only the word was left odd).  A second writer
// then stopped part-way through its records, before its header, leaves the
// change counter where the first left it: the reader must not take the
// records for whole again.
TEST_F(TornRead, AReadOnlyFileMeetsEveryStoppedWriteNotOnlyTheFirst) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  // The write calls of a memo-only PUT; its last one makes the word even.
  long calls = 0;
  {
    fs::copy(pristine, work);
    kivo::test::CountingIo counting;
    OpenedOver w(work, counting);
    w.f.get(7);
    std::memset(w.memo, 'x', 64);
    counting.reset();
    w.f.put();
    calls = counting.writes;
    ASSERT_GT(calls, 2);
  }
  const Image first = after(Op::PutMemo, 7), second = stamped(7, 1);
  int trials = 0, refused = 0, torn = 0;
  for (long budget = 0;; budget += budget < 1200 ? 5 : 509) {
    SCOPED_TRACE("bytes " + std::to_string(budget));
    fs::remove_all(work);
    fs::copy(pristine, work);
    Reader ro(work, Kind::ReadOnly);
    // The first writer stops at its last write: the PUT is stored, its
    // record and header in place, the word odd.
    TornIo stopFirst(1L << 40, calls - 1);
    OpenedOver w1(work, stopFirst);
    w1.f.get(7);
    std::memset(w1.memo, 'x', 64);
    w1.f.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    ASSERT_TRUE(stopFirst.dead());
    ASSERT_EQ(seqWordOf(work) & 1u, 1u);
    ro.f.get(7);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    EXPECT_EQ(imageOf(ro.l, ro.memo), first);
    // The second writer (its OPEN makes the word even) is cut part-way
    // through its PUT.
    TornIo stopSecond(1L << 40);
    OpenedOver w2(work, stopSecond);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    stopSecond.limit(budget, 1L << 40);
    try {
      w2.f.get(7);
      stamp(w2.l, w2.memo, 7, 1);
      w2.f.put();
    } catch (const kivo::Halt&) {
    }
    std::string text;
    try {
      ro.f.get(7);
      if (ERRORCODE() != 0) text = ERROR();
    } catch (const kivo::Halt& h) {
      text = h.text;
    }
    if (!text.empty()) {
      ++refused;
      EXPECT_TRUE(mayRefuse(text, Kind::ReadOnly)) << text;
    } else if (const Image now = imageOf(ro.l, ro.memo); now != first && now != second) {
      ++torn;
      ADD_FAILURE() << "record 7 torn: " << clip(ro.l.desc, 40) << " / " << std::string(ro.memo, 64);
    }
    ++trials;
    if (!stopSecond.dead()) break;
  }
  std::cout << trials << " trials, " << refused << " refused, " << torn << " torn\n";
  EXPECT_GT(refused, 0);
  RecordProperty("trials", trials);
  RecordProperty("torn", torn);
}


// A File that wrote checkpoints its journal at CLOSE.  Another writer that
// stopped after its commit point (its record in the journal, its writes in
// place not made or made in part) must not lose its statement to that
// checkpoint, nor leave its record half written.
TEST_F(TornRead, ACloseAfterAnotherWriterStoppedKeepsThatWritersStatement) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  int trials = 0, stored = 0, torn = 0, lost = 0, damaged = 0;
  for (Op op : {Op::PutKey, Op::PutMemo}) {
    for (bool byCalls : {true, false}) {
      for (long step = 0, bytes = 0;; ++step, bytes += bytes < 1200 ? 7 : 509) {
        SCOPED_TRACE(std::string(opName(op)) + (byCalls ? ", calls " : ", bytes ") +
                     std::to_string(byCalls ? step : bytes));
        fs::remove_all(work);
        fs::copy(pristine, work);
        bool returned = false, cut = false;
        {
          Letter l;
          char memo[64];
          File closing(letterDecl(), &l, memo);
          closing.setDirectory(work);
          closing.open();
          closing.get(1);
          closing.put();  // it wrote: its CLOSE checkpoints
          ASSERT_EQ(ERRORCODE(), 0) << ERROR();
          TornIo stop(byCalls ? 1L << 40 : bytes, byCalls ? step : 1L << 40);
          OpenedOver stopped(work, stop);
          returned = runOp(op, stopped.f, stopped.l, stopped.memo);
          cut = stop.dead();
          closing.close();
        }
        Letter l;
        char memo[64];
        File f(letterDecl(), &l, memo);
        openRebuilding(f, work);
        ++trials;
        if (ERRORCODE() != 0) {
          ++damaged;
          ADD_FAILURE() << "the next OPEN: " << ERROR();
          if (!cut) break;
          continue;
        }
        f.get(7);
        const Image now = imageOf(l, memo);
        const bool whole = now == original(7) || now == after(op, 7), kept = !returned || now == after(op, 7);
        EXPECT_TRUE(whole) << "record 7 torn: " << clip(l.desc, 40);
        EXPECT_TRUE(kept) << "a write that returned was lost";
        torn += !whole;
        lost += !kept;
        stored += returned;
        try {
          EXPECT_EQ(walk(f, l, 2), kRecords);
        } catch (const kivo::Halt& h) {
          ++damaged;
          ADD_FAILURE() << "the key after OPEN: " << h.text;
        }
        if (!cut) break;
      }
    }
  }
  std::cout << trials << " trials, " << stored << " writes returned, " << lost << " lost, " << torn
            << " torn, " << damaged << " found damaged\n";
  RecordProperty("trials", trials);
}


// A File whose write in place failed for a moment (the disk then works
// again), and another File of the same program on the same data file: the
// other one's next read has the first make its write good, key pages and
// all, instead of completing it from the journal, which leaves the key
// files for BUILD.
TEST_F(TornRead, AStoppedWriteOfAnotherFileOfTheProgramIsMadeGoodWithItsKeyPages) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  int trials = 0, stopped = 0, refused = 0;
  for (Op op : {Op::PutKey, Op::Add, Op::Group}) {
    for (long calls = 0;; ++calls) {
      SCOPED_TRACE(std::string(opName(op)) + ", calls " + std::to_string(calls));
      fs::remove_all(work);
      fs::copy(pristine, work);
      bool cut = false;
      {
        Reader other(work, Kind::Writable);
        TornIo failing(1L << 40, calls);
        OpenedOver w(work, failing);
        const bool returned = runOp(op, w.f, w.l, w.memo);
        cut = failing.dead();
        failing.revive();
        if (returned && cut) {  // stored, its writes in place waiting
          ++stopped;
          try {
            for (int r : changedBy(op)) {
              other.l.code[0] = char(0x20 + r);
              other.f.get(other.f.key(1));
              EXPECT_EQ(ERRORCODE(), 0) << ERROR();
              EXPECT_EQ(imageOf(other.l, other.memo), after(op, r));
            }
            EXPECT_EQ(walk(other.f, other.l, 2), op == Op::Add ? kAdded : kRecords);
          } catch (const kivo::Halt& h) {
            ++refused;
            ADD_FAILURE() << h.text;
          }
        }
      }
      OpenLetters next(work, false);  // nothing is left for BUILD
      ++trials;
      if (!cut) break;
    }
  }
  std::cout << trials << " trials, " << stopped << " stopped after their commit point, " << refused
            << " reads refused\n";
  EXPECT_GT(stopped, 0);
  RecordProperty("trials", trials);
}

}  // namespace
}  // namespace storetest
