// The keyed file store against SQLite on the same work: a members file of
// 274-byte records with seven keys (and a 550-byte memo), 100,000 records and
// a small file of 100.  SQLite gets a table with the same indexes (NAMEK and
// MCODEK unique, as ours are), synchronous = FULL and one transaction per
// statement, as our statements are durable each on return; it runs twice, in
// WAL mode and in its rollback-journal mode.
//
// Every row is timed by hand around the statement alone; the SQLite rows run
// first, so that each of ours carries its time as a fraction of SQLite's in
// each mode (vs_wal, vs_rollback).  syncs counts the fsync and fdatasync
// calls per statement, whoever makes them (the benchmark stands in for the C
// library's two); ours also counts them through the store's I/O layer
// (io_syncs), which must agree.  The write rows are timed again with the
// two sides in alternation, on the same disk at the same moment, by
// store_pair_bench.
//
//   build-x/bench/store_bench --benchmark_filter=...
//   (rows: Sqlite_ROW/wal/N, Sqlite_ROW/rollback/N, Ours_ROW/N, and OursSafe_ROW/N:
//   ours in the safe mode of a network folder, vs_mapped its time over Ours_ROW's)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "runtime/base/error.h"
#include "runtime/store/store.h"
#include "store_bench_data.h"
#include "store_bench_sides.h"
#include "support/countingio.h"

namespace {

using namespace kivo::store;
namespace fs = std::filesystem;

using namespace storebench;

// ---- timing ------------------------------------------------------------------

// Times the statements of one row by hand (the row runs with manual time) and
// counts the syncs they make; at the end the row's figures are kept, so that
// a later row can be set beside them.
class Timed {
 public:
  explicit Timed(benchmark::State& st) : st_(st) {}
  template <class F>
  void operator()(F&& f) {
    long s0 = gSyncs.load();
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    syncs_ += gSyncs.load() - s0;
    seconds_ += s;
    st_.SetIterationTime(s);
  }
  // The seconds per statement, with the syncs per statement as a counter.
  double finish() {
    st_.counters["syncs"] = benchmark::Counter(double(syncs_), benchmark::Counter::kAvgIterations);
    return st_.iterations() ? seconds_ / double(st_.iterations()) : 0;
  }

 private:
  benchmark::State& st_;
  double seconds_ = 0;
  long syncs_ = 0;
};

// Seconds per statement of the SQLite rows run so far, by row, mode and size.
std::map<std::tuple<std::string, Mode, int64_t>, double>& sqliteFigures() {
  static std::map<std::tuple<std::string, Mode, int64_t>, double> m;
  return m;
}

void keepSqlite(benchmark::State& st, const char* row, Mode mode, Timed& t) {
  sqliteFigures()[{row, mode, st.range(0)}] = t.finish();
}

// Whether our rows now run in the safe mode of a network folder (OursSafe_*):
// the files opened under KIVO_SHARED_FOLDER=network, so that every read runs
// under the lock with pread and the other files are made coherent at each
// lock.  Those rows give their time beside the mapped mode's (vs_mapped).
bool gSafe = false;
struct SafeRows {
  SafeRows() {
    gSafe = true;
    setenv(kSharedFolderVariable, "network", 1);
  }
  ~SafeRows() {
    gSafe = false;
    unsetenv(kSharedFolderVariable);
  }
};

// Seconds per statement of our rows in the mapped mode, by row and size.
std::map<std::pair<std::string, int64_t>, double>& mappedFigures() {
  static std::map<std::pair<std::string, int64_t>, double> m;
  return m;
}

// Our row's time beside SQLite's in each mode (when that row ran first), or
// in the safe mode beside ours in the mapped one.
void besideSqlite(benchmark::State& st, const char* row, Timed& t, const kivo::test::CountingIo& io) {
  double ours = t.finish();
  st.counters["io_syncs"] = benchmark::Counter(double(io.syncs), benchmark::Counter::kAvgIterations);
  if (gSafe) {
    auto it = mappedFigures().find({row, st.range(0)});
    if (it != mappedFigures().end() && it->second > 0) st.counters["vs_mapped"] = ours / it->second;
    return;
  }
  mappedFigures()[{row, st.range(0)}] = ours;
  for (auto [mode, name] : {std::pair{Mode::Wal, "vs_wal"}, std::pair{Mode::Rollback, "vs_rollback"}}) {
    auto it = sqliteFigures().find({row, mode, st.range(0)});
    if (it != sqliteFigures().end() && it->second > 0) st.counters[name] = ours / it->second;
  }
}

// ---- ours -----------------------------------------------------------------

// A row of ours: its data, the file open through the counting layer.
struct OursRow {
  kivo::test::CountingIo io;
  kivo::test::CountingIo::Scope scope{io};
  Dataset& d;
  std::unique_ptr<Ours> o;
  Timed t;
  OursRow(benchmark::State& st, bool open = true) : d(oursData(uint32_t(st.range(0)))), t(st) {
    if (!open) return;
    o = std::make_unique<Ours>();
    o->f.setDirectory(d.dir);
    o->f.open();
    if (kivo::ERRORCODE()) std::abort();
    io.reset();
  }
};

void Ours_Open(benchmark::State& st) {
  OursRow r(st, false);
  uint32_t i = 0;
  for (auto _ : st) {
    Member probe;
    char pm[550];
    makeMember(probe, pm, spread(i++, r.d.n));
    r.t([&] {
      Ours o;
      o.f.setDirectory(r.d.dir);
      o.f.open();
      std::memcpy(o.m.mcode, probe.mcode, 4);
      o.f.get(o.f.key("MCODEK"));  // the first read
      if (kivo::ERRORCODE()) st.SkipWithError("open failed");
      o.f.close();
    });
  }
  besideSqlite(st, "Open", r.t, r.io);
}

void Ours_Build(benchmark::State& st) {
  OursRow r(st);
  for (auto _ : st) r.t([&] { r.o->f.build(); });
  besideSqlite(st, "Build", r.t, r.io);
}

void Ours_Page14(benchmark::State& st) {
  OursRow r(st);
  Key& k = r.o->f.key("NAMEK");
  uint32_t i = 0;
  for (auto _ : st) {
    Member probe;
    char pm[550];
    makeMember(probe, pm, spread(i++, r.d.n));
    r.t([&] {
      r.o->f.clear();
      std::memcpy(r.o->m.lname, probe.lname, 13);
      r.o->f.setAt(k);
      for (int n = 0; n < 14 && !r.o->f.eof(); ++n) r.o->f.next();
    });
    benchmark::DoNotOptimize(r.o->m);
  }
  besideSqlite(st, "Page14", r.t, r.io);
}

void Ours_GetByKey(benchmark::State& st) {
  OursRow r(st);
  Key& k = r.o->f.key("MCODEK");
  uint32_t i = 0;
  for (auto _ : st) {
    Member probe;
    char pm[550];
    makeMember(probe, pm, spread(i++, r.d.n));
    r.t([&] {
      std::memcpy(r.o->m.mcode, probe.mcode, 4);
      r.o->f.get(k);
    });
    if (kivo::ERRORCODE()) st.SkipWithError("get failed");
  }
  besideSqlite(st, "GetByKey", r.t, r.io);
}

// GET by record number, a change to the record, PUT.
template <class Change>
void oursPut(benchmark::State& st, const char* row, Change change) {
  OursRow r(st);
  uint32_t i = 0;
  for (auto _ : st) {
    r.t([&] {
      r.o->f.get(int32_t(1 + spread(i++, r.d.n)));
      if (kivo::ERRORCODE()) return;  // deleted by the DELETE row
      change(*r.o);
      r.o->f.put();
      if (kivo::ERRORCODE()) st.SkipWithError("put failed");
    });
  }
  besideSqlite(st, row, r.t, r.io);
}

void Ours_PutKeyChange(benchmark::State& st) {
  oursPut(st, "PutKeyChange", [](Ours& o) { o.m.tag[0] = o.m.tag[0] == 'T' ? 'N' : 'T'; });  // moves it in TAGK
}

// A PUT that changes no key: the member's notes only.
void Ours_PutNoKeyChange(benchmark::State& st) {
  oursPut(st, "PutNoKeyChange", [](Ours& o) { o.memo[549] = o.memo[549] == 'x' ? ' ' : 'x'; });
}

void Ours_Add(benchmark::State& st) {
  OursRow r(st);
  for (auto _ : st) {
    makeMember(r.o->m, r.o->memo, r.d.next++);
    r.t([&] { r.o->f.add(); });
    if (kivo::ERRORCODE()) st.SkipWithError("add failed");
  }
  besideSqlite(st, "Add", r.t, r.io);
}

void Ours_Delete(benchmark::State& st) {
  OursRow r(st);
  Key& k = r.o->f.key("MCODEK");
  long untimed = 0;
  for (auto _ : st) {
    long s0 = r.io.syncs;
    makeMember(r.o->m, r.o->memo, r.d.next++);  // one to delete, so the file keeps its size
    r.o->f.add();
    r.o->f.get(k);
    untimed += r.io.syncs - s0;
    r.t([&] { r.o->f.del(); });
    if (kivo::ERRORCODE()) st.SkipWithError("delete failed");
  }
  r.io.syncs -= untimed;  // only the DELETEs' own
  besideSqlite(st, "Delete", r.t, r.io);
}

// ---- SQLite ------------------------------------------------------------------

// A row of SQLite's: its data in the row's mode, and the connection.
struct SqlRow {
  Mode mode;
  Dataset& d;
  std::unique_ptr<Db> db;
  Timed t;
  SqlRow(benchmark::State& st, Mode m, bool open = true)
      : mode(m), d(sqlData(uint32_t(st.range(0)), m)), t(st) {
    if (open) db = std::make_unique<Db>(d.dir, m);
  }
};

void Sqlite_Open(benchmark::State& st, Mode mode) {
  SqlRow r(st, mode, false);
  uint32_t i = 0;
  for (auto _ : st) {
    Member probe;
    char pm[550];
    makeMember(probe, pm, spread(i++, r.d.n));
    r.t([&] {
      Db db(r.d.dir, mode);
      sqlite3_stmt* s = db.prepare("SELECT id, rec, notes FROM mnames WHERE mcode = ?");
      sqlite3_bind_text(s, 1, probe.mcode, 4, SQLITE_TRANSIENT);
      if (sqlite3_step(s) != SQLITE_ROW) st.SkipWithError("open failed");
      sqlite3_finalize(s);
    });
  }
  keepSqlite(st, "Open", mode, r.t);
}

void Sqlite_Build(benchmark::State& st, Mode mode) {
  SqlRow r(st, mode);
  for (auto _ : st) r.t([&] { r.db->exec("REINDEX mnames"); });
  keepSqlite(st, "Build", mode, r.t);
}

void Sqlite_Page14(benchmark::State& st, Mode mode) {
  SqlRow r(st, mode);
  sqlite3_stmt* s = r.db->prepare(
      "SELECT id, rec, notes FROM mnames WHERE lname >= ? ORDER BY lname, fname, id LIMIT 14");
  uint32_t i = 0;
  for (auto _ : st) {
    Member probe, out;
    char pm[550], om[550];
    makeMember(probe, pm, spread(i++, r.d.n));
    r.t([&] {
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, probe.lname, 13, SQLITE_TRANSIENT);
      while (sqlite3_step(s) == SQLITE_ROW) {
        std::memcpy(&out, sqlite3_column_blob(s, 1), sizeof out);
        std::memcpy(om, sqlite3_column_blob(s, 2), 550);
      }
    });
    benchmark::DoNotOptimize(out);
  }
  sqlite3_finalize(s);
  keepSqlite(st, "Page14", mode, r.t);
}

void Sqlite_GetByKey(benchmark::State& st, Mode mode) {
  SqlRow r(st, mode);
  sqlite3_stmt* s = r.db->prepare("SELECT id, rec, notes FROM mnames WHERE mcode = ?");
  uint32_t i = 0;
  for (auto _ : st) {
    Member probe, out;
    char pm[550], om[550];
    makeMember(probe, pm, spread(i++, r.d.n));
    r.t([&] {
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, probe.mcode, 4, SQLITE_TRANSIENT);
      if (sqlite3_step(s) != SQLITE_ROW) st.SkipWithError("get failed");
      std::memcpy(&out, sqlite3_column_blob(s, 1), sizeof out);
      std::memcpy(om, sqlite3_column_blob(s, 2), 550);
    });
  }
  sqlite3_finalize(s);
  keepSqlite(st, "GetByKey", mode, r.t);
}

// The row read by its id, changed and written back with UPDATE sql, whose
// parameters update binds (the last being the id).
template <class Update>
void sqlitePut(benchmark::State& st, Mode mode, const char* row, const char* sql, Update update) {
  SqlRow r(st, mode);
  sqlite3_stmt* get = r.db->prepare("SELECT rec, notes FROM mnames WHERE id = ?");
  sqlite3_stmt* put = r.db->prepare(sql);
  uint32_t i = 0;
  for (auto _ : st) {
    r.t([&] {
      int64_t id = 1 + spread(i++, r.d.n);
      sqlite3_reset(get);
      sqlite3_bind_int64(get, 1, id);
      if (sqlite3_step(get) != SQLITE_ROW) return;
      Member m;
      char memo[550];
      std::memcpy(&m, sqlite3_column_blob(get, 0), sizeof m);
      std::memcpy(memo, sqlite3_column_blob(get, 1), 550);
      update(put, m, memo, id);
      if (sqlite3_step(put) != SQLITE_DONE) st.SkipWithError("update failed");
    });
  }
  sqlite3_finalize(get);
  sqlite3_finalize(put);
  keepSqlite(st, row, mode, r.t);
}

void Sqlite_PutKeyChange(benchmark::State& st, Mode mode) {
  sqlitePut(st, mode, "PutKeyChange", kUpdateTag.sql, kUpdateTag.bind);
}

void Sqlite_PutNoKeyChange(benchmark::State& st, Mode mode) {
  sqlitePut(st, mode, "PutNoKeyChange", kUpdateNotes.sql, kUpdateNotes.bind);
}

void Sqlite_Add(benchmark::State& st, Mode mode) {
  SqlRow r(st, mode);
  sqlite3_stmt* ins = r.db->prepare(kInsert);
  Member m;
  char memo[550];
  for (auto _ : st) {
    makeMember(m, memo, r.d.next++);
    r.t([&] {
      bindMember(ins, m, memo);
      if (sqlite3_step(ins) != SQLITE_DONE) st.SkipWithError("insert failed");
    });
  }
  sqlite3_finalize(ins);
  keepSqlite(st, "Add", mode, r.t);
}

void Sqlite_Delete(benchmark::State& st, Mode mode) {
  SqlRow r(st, mode);
  sqlite3_stmt* ins = r.db->prepare(kInsert);
  sqlite3_stmt* del = r.db->prepare("DELETE FROM mnames WHERE id = ?");
  Member m;
  char memo[550];
  for (auto _ : st) {
    makeMember(m, memo, r.d.next++);
    bindMember(ins, m, memo);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    int64_t id = sqlite3_last_insert_rowid(r.db->db);
    r.t([&] {
      sqlite3_reset(del);
      sqlite3_bind_int64(del, 1, id);
      if (sqlite3_step(del) != SQLITE_DONE) st.SkipWithError("delete failed");
    });
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(del);
  keepSqlite(st, "Delete", mode, r.t);
}

// SQLite's rows of both modes first, then ours beside them, then ours in the
// safe mode beside the mapped one.
#define ROW(name)                                                                                   \
  BENCHMARK_CAPTURE(Sqlite_##name, wal, Mode::Wal)->Arg(100000)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(Sqlite_##name, rollback, Mode::Rollback)->Arg(100000)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond); \
  BENCHMARK(Ours_##name)->Arg(100000)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond); \
  void OursSafe_##name(benchmark::State& st) {                                                      \
    SafeRows safe;                                                                                  \
    Ours_##name(st);                                                                                \
  }                                                                                                 \
  BENCHMARK(OursSafe_##name)->Arg(100000)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);
ROW(Open)
ROW(Build)
ROW(Page14)
ROW(GetByKey)
ROW(PutKeyChange)
ROW(PutNoKeyChange)
ROW(Add)
ROW(Delete)

}  // namespace

BENCHMARK_MAIN();
