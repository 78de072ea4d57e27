// The store's write statements beside SQLite's in WAL mode with synchronous =
// FULL, one after the other in the same run: each iteration makes one
// statement on each side (which side goes first alternates), so that both
// meet the disk in the same state.  On a disk shared with other work the
// latency of a flush changes several times over from one minute to the next,
// and rows timed minutes apart (store_bench) compare the disk's moods as much
// as the two stores.  Same members, record and memo sizes and indexes as
// store_bench.
//
// Each row: ours_us and wal_us (per statement), vs_wal (ours over SQLite's,
// the sums of the same iterations), syncs_ours and syncs_wal (fsync and
// fdatasync calls per statement), rest_ours_us and rest_wal_us (the time
// per statement outside those calls).  Its time is ours.
//
//   build-x/store_pair_bench --benchmark_filter=...   (rows: Pair_ROW/N)
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstring>

#include "runtime/base/error.h"
#include "store_bench_sides.h"

namespace {

using namespace storebench;

// One side of a row: prepare(i) readies the i-th statement untimed, run(i)
// makes it.
struct Side {
  std::function<void(uint32_t)> prepare, run;
};

struct Tally {
  double seconds = 0, syncSeconds = 0;
  long syncs = 0;
  double time(const Side& s, uint32_t i) {
    s.prepare(i);
    const long s0 = gSyncs.load(), n0 = gSyncNanos.load();
    const auto t0 = std::chrono::steady_clock::now();
    s.run(i);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    seconds += t;
    syncs += gSyncs.load() - s0;
    syncSeconds += double(gSyncNanos.load() - n0) * 1e-9;
    return t;
  }
};

void paired(benchmark::State& st, const Side& ours, const Side& wal) {
  Tally o, w;
  uint32_t i = 0;
  for (auto _ : st) {
    double t;
    if (i % 2) {
      w.time(wal, i);
      t = o.time(ours, i);
    } else {
      t = o.time(ours, i);
      w.time(wal, i);
    }
    st.SetIterationTime(t);
    ++i;
  }
  const double n = i ? double(i) : 1;
  st.counters["ours_us"] = o.seconds / n * 1e6;
  st.counters["wal_us"] = w.seconds / n * 1e6;
  if (w.seconds > 0) st.counters["vs_wal"] = o.seconds / w.seconds;
  st.counters["syncs_ours"] = double(o.syncs) / n;
  st.counters["syncs_wal"] = double(w.syncs) / n;
  // The time outside the syncs: what is left when both pay the device's
  // flush once a statement.
  st.counters["rest_ours_us"] = (o.seconds - o.syncSeconds) / n * 1e6;
  st.counters["rest_wal_us"] = (w.seconds - w.syncSeconds) / n * 1e6;
}

// Both sides' files of n members, open.
struct Sides {
  Dataset& od;
  Dataset& sd;
  Ours o;
  Db db;
  explicit Sides(uint32_t n) : od(oursData(n)), sd(sqlData(n, Mode::Wal)), db(sd.dir, Mode::Wal) {
    o.f.setDirectory(od.dir);
    o.f.open();
    if (kivo::ERRORCODE()) std::abort();
  }
  uint32_t n() const { return od.n; }
};

void check(benchmark::State& st, bool ok, const char* what) {
  if (!ok) st.SkipWithError(what);
}

// GET by record number (by id), a change, PUT (UPDATE): the member the i-th
// statement works on is the same on both sides.
template <class ChangeOurs>
void putRow(benchmark::State& st, ChangeOurs change, const SqlUpdate& update) {
  Sides s(uint32_t(st.range(0)));
  sqlite3_stmt* get = s.db.prepare("SELECT rec, notes FROM mnames WHERE id = ?");
  sqlite3_stmt* put = s.db.prepare(update.sql);
  auto none = [](uint32_t) {};
  Side ours{none, [&](uint32_t i) {
              s.o.f.get(int32_t(1 + spread(i, s.n())));
              change(s.o);
              s.o.f.put();
              check(st, kivo::ERRORCODE() == 0, "put failed");
            }};
  Side wal{none, [&](uint32_t i) {
             const int64_t id = 1 + spread(i, s.n());
             sqlite3_reset(get);
             sqlite3_bind_int64(get, 1, id);
             check(st, sqlite3_step(get) == SQLITE_ROW, "select failed");
             Member m;
             char memo[550];
             std::memcpy(&m, sqlite3_column_blob(get, 0), sizeof m);
             std::memcpy(memo, sqlite3_column_blob(get, 1), 550);
             update.bind(put, m, memo, id);
             check(st, sqlite3_step(put) == SQLITE_DONE, "update failed");
           }};
  paired(st, ours, wal);
  sqlite3_finalize(get);
  sqlite3_finalize(put);
}

void Pair_PutKeyChange(benchmark::State& st) {
  putRow(st, [](Ours& o) { o.m.tag[0] = o.m.tag[0] == 'T' ? 'N' : 'T'; }, kUpdateTag);
}

void Pair_PutNoKeyChange(benchmark::State& st) {
  putRow(st, [](Ours& o) { o.memo[549] = o.memo[549] == 'x' ? ' ' : 'x'; }, kUpdateNotes);
}

// ADD (INSERT) of new members; for DELETE, each side first adds the member
// it then deletes, untimed, so the files keep their size.
void addOrDelete(benchmark::State& st, bool del) {
  Sides s(uint32_t(st.range(0)));
  sqlite3_stmt* ins = s.db.prepare(kInsert);
  sqlite3_stmt* rm = s.db.prepare("DELETE FROM mnames WHERE id = ?");
  Key& mcodek = s.o.f.key("MCODEK");
  Member m;
  char memo[550];
  int64_t id = 0;
  auto insert = [&](uint32_t) {
    makeMember(m, memo, s.sd.next++);
    bindMember(ins, m, memo);
    check(st, sqlite3_step(ins) == SQLITE_DONE, "insert failed");
    id = sqlite3_last_insert_rowid(s.db.db);
  };
  auto addOurs = [&](uint32_t) {
    makeMember(s.o.m, s.o.memo, s.od.next++);
    s.o.f.add();
    check(st, kivo::ERRORCODE() == 0, "add failed");
  };
  Side ours, wal;
  if (!del) {
    ours = {[&](uint32_t) {}, addOurs};
    wal = {[&](uint32_t) {}, insert};
  } else {
    ours = {[&](uint32_t i) {
              addOurs(i);
              s.o.f.get(mcodek);
            },
            [&](uint32_t) {
              s.o.f.del();
              check(st, kivo::ERRORCODE() == 0, "delete failed");
            }};
    wal = {insert, [&](uint32_t) {
             sqlite3_reset(rm);
             sqlite3_bind_int64(rm, 1, id);
             check(st, sqlite3_step(rm) == SQLITE_DONE, "delete failed");
           }};
  }
  paired(st, ours, wal);
  sqlite3_finalize(ins);
  sqlite3_finalize(rm);
}

void Pair_Add(benchmark::State& st) { addOrDelete(st, false); }
void Pair_Delete(benchmark::State& st) { addOrDelete(st, true); }

#define PAIR(name) \
  BENCHMARK(Pair_##name)->Arg(100000)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);
PAIR(PutKeyChange)
PAIR(PutNoKeyChange)
PAIR(Add)
PAIR(Delete)

}  // namespace

BENCHMARK_MAIN();
