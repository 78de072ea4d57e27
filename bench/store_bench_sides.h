// The two sides of the store benchmarks: the members file as ours (made by
// streamed ADDs) and as SQLite's table with the same seven indexes (NAMEK and
// MCODEK unique, as ours are), in WAL or rollback-journal mode with
// synchronous = FULL; and the count of every sync the process makes.
// Included by one source file of each benchmark program (it defines the
// program's fsync and fdatasync).
#pragma once
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "runtime/store/store.h"
#include "store_bench_data.h"

// Every sync the process makes, counted and timed: these two stand in for
// the C library's (the program's own definitions come first for the shared
// libraries too, SQLite's among them) and make the system call themselves.
inline std::atomic<long> gSyncs{0};
inline std::atomic<long> gSyncNanos{0};
inline int timedSync(long call, int fd) {
  gSyncs.fetch_add(1, std::memory_order_relaxed);
  const auto t0 = std::chrono::steady_clock::now();
  const int r = int(syscall(call, fd));
  gSyncNanos.fetch_add(long(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count()),
                       std::memory_order_relaxed);
  return r;
}
extern "C" int fsync(int fd) { return timedSync(SYS_fsync, fd); }
extern "C" int fdatasync(int fd) { return timedSync(SYS_fdatasync, fd); }

namespace storebench {

// SQLite's journal mode.
enum class Mode { Wal, Rollback };

inline Dataset& oursData(uint32_t n) {
  static std::map<uint32_t, Dataset> sets;
  auto it = sets.find(n);
  if (it != sets.end()) return it->second;
  Dataset d{benchRoot() / ("ours" + std::to_string(n)), n, n};
  writeMembers(d.dir, n);
  return sets.emplace(n, d).first->second;
}

struct Db {
  sqlite3* db = nullptr;
  Db(const fs::path& p, Mode mode) {
    if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) std::abort();
    exec(mode == Mode::Wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
  }
  ~Db() { sqlite3_close(db); }
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      fprintf(stderr, "sqlite: %s\n", err);
      std::abort();
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }
};

inline const char* kInsert =
    "INSERT INTO mnames(lname,fname,mcode,body,tag,party,field11,rec,notes) VALUES(?,?,?,?,?,?,?,?,?)";

inline void bindMember(sqlite3_stmt* s, const Member& m, const char* memo) {
  sqlite3_reset(s);
  auto txt = [&](int i, const char* p, size_t n) { sqlite3_bind_text(s, i, p, int(n), SQLITE_TRANSIENT); };
  txt(1, m.lname, 13);
  txt(2, m.fname, 14);
  txt(3, m.mcode, 4);
  txt(4, m.body, 1);
  txt(5, m.tag, 1);
  txt(6, m.party, 1);
  txt(7, m.field11, 2);
  sqlite3_bind_blob(s, 8, &m, sizeof m, SQLITE_TRANSIENT);
  sqlite3_bind_blob(s, 9, memo, 550, SQLITE_TRANSIENT);
}

inline Dataset& sqlData(uint32_t n, Mode mode) {
  static std::map<std::pair<uint32_t, Mode>, Dataset> sets;
  auto it = sets.find({n, mode});
  if (it != sets.end()) return it->second;
  const char* tag = mode == Mode::Wal ? "wal" : "rollback";
  Dataset d{benchRoot() / ("sqlite" + std::to_string(n) + tag + ".db"), n, n};
  Db db(d.dir, mode);
  db.exec(
      "CREATE TABLE mnames(id INTEGER PRIMARY KEY, lname TEXT COLLATE NOCASE, fname TEXT COLLATE NOCASE,"
      " mcode TEXT COLLATE NOCASE, body TEXT COLLATE NOCASE, tag TEXT COLLATE NOCASE, party TEXT COLLATE NOCASE,"
      " field11 TEXT COLLATE NOCASE, rec BLOB, notes BLOB)");
  db.exec("CREATE UNIQUE INDEX namek ON mnames(lname, fname)");
  db.exec("CREATE UNIQUE INDEX mcodek ON mnames(mcode)");
  db.exec("CREATE INDEX bodyk ON mnames(body, lname, id)");
  db.exec("CREATE INDEX partyk ON mnames(party, lname, id)");
  db.exec("CREATE INDEX field11k ON mnames(field11, id)");
  db.exec("CREATE INDEX lnamek ON mnames(lname, id)");
  db.exec("CREATE INDEX tagk ON mnames(tag, lname, id)");
  db.exec("BEGIN");
  sqlite3_stmt* ins = db.prepare(kInsert);
  Member m;
  char memo[550];
  for (uint32_t i = 0; i < n; ++i) {
    makeMember(m, memo, i);
    bindMember(ins, m, memo);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
  }
  sqlite3_finalize(ins);
  db.exec("COMMIT");
  return sets.emplace(std::pair{n, mode}, d).first->second;
}

// The two changes of the PUT rows as SQLite's UPDATE: the tag (which moves
// the member in TAGK), and the notes alone (no index touched).  bind sets
// the parameters for the row read into m and memo, of the given id.
struct SqlUpdate {
  const char* sql;
  void (*bind)(sqlite3_stmt* put, Member& m, char* memo, int64_t id);
};
inline const SqlUpdate kUpdateTag{
    "UPDATE mnames SET lname=?, fname=?, mcode=?, body=?, tag=?, party=?, field11=?, rec=?, notes=? WHERE id=?",
    [](sqlite3_stmt* put, Member& m, char* memo, int64_t id) {
      m.tag[0] = m.tag[0] == 'T' ? 'N' : 'T';
      bindMember(put, m, memo);
      sqlite3_bind_int64(put, 10, id);
    }};
inline const SqlUpdate kUpdateNotes{"UPDATE mnames SET notes=? WHERE id=?",
                                    [](sqlite3_stmt* put, Member&, char* memo, int64_t id) {
                                      memo[549] = memo[549] == 'x' ? ' ' : 'x';
                                      sqlite3_reset(put);
                                      sqlite3_bind_blob(put, 1, memo, 550, SQLITE_TRANSIENT);
                                      sqlite3_bind_int64(put, 2, id);
                                    }};

}  // namespace storebench
