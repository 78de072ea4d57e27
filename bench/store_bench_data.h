// The members file the store benchmark works on, for ours and SQLite alike:
// 274-byte records with seven keys and a 550-byte memo, members made from a
// number, and the folder of the benchmark's files.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "runtime/store/store.h"

namespace storebench {

using namespace kivo::store;
namespace fs = std::filesystem;

#pragma pack(push, 1)
struct Member {
  char lname[13], fname[14], mcode[4], nick[9], field5[25], field6[25], body[1], tag[1], party[1],
      state[2], field11[2], occup[20], wife[20], field14[4], sex[1], race[1], admin[30], legis[30],
      press[30], appts[30], phone[4], bldg[1], room[4];
  int16_t zip4;
};
#pragma pack(pop)
static_assert(sizeof(Member) == 274);

inline FileDecl membersDecl() {
  FileDecl d;
  d.name = "MNAMES";
  d.recordSize = 274;
  struct F { const char* n; uint32_t off, w; } f[] = {
      {"LNAME", 0, 13},   {"FNAME", 13, 14},  {"MCODE", 27, 4},   {"NICK", 31, 9},    {"FIELD5", 40, 25},
      {"FIELD6", 65, 25}, {"BODY", 90, 1},    {"TAG", 91, 1},     {"PARTY", 92, 1},   {"STATE", 93, 2},
      {"FIELD11", 95, 2}, {"OCCUP", 97, 20},  {"WIFE", 117, 20},  {"FIELD14", 137, 4}, {"SEX", 141, 1},
      {"RACE", 142, 1},   {"ADMIN", 143, 30}, {"LEGIS", 173, 30}, {"PRESS", 203, 30}, {"APPTS", 233, 30},
      {"PHONE", 263, 4},  {"BLDG", 267, 1},   {"ROOM", 268, 4}};
  for (auto& x : f) d.fields.push_back({x.n, FieldType::String, x.off, x.w});
  d.fields.push_back({"ZIP4", FieldType::Short, 272, 2});
  d.keys = {{"NAMEK", {0, 1}, true},  {"MCODEK", {2}, true},   {"BODYK", {6, 0}, false}, {"PARTYK", {8, 0}, false},
            {"FIELD11K", {10}, false}, {"LNAMEK", {0}, false}, {"TAGK", {7, 0}, false}};
  d.memoSize = 550;
  d.memoName = "NOTES";
  d.reclaim = true;
  return d;
}

inline void setStr(char* p, size_t n, const std::string& s) {
  std::memset(p, ' ', n);
  std::memcpy(p, s.data(), std::min(n, s.size()));
}

// Member i: a last name from syllables (many share one), a first name that
// makes the pair unique, a unique four-character code.
inline void makeMember(Member& m, char* memo, uint32_t i) {
  static const char* syl[] = {"ab", "ber", "cal", "dor", "en", "fa", "gul", "han", "ir", "jo",
                              "ka", "lem", "mor", "nu", "os", "pe", "qui", "ras", "sto", "tu"};
  std::memset(&m, ' ', sizeof m);
  std::mt19937 r(i * 2654435761u);
  std::string ln;
  for (int k = 0; k < 3; ++k) ln += syl[r() % 20];
  ln[0] = char(toupper(ln[0]));
  setStr(m.lname, 13, ln);
  setStr(m.fname, 14, std::string(1, char('A' + r() % 26)) + "n" + std::to_string(i));
  const char* b36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char code[4] = {b36[i / 46656 % 36], b36[i / 1296 % 36], b36[i / 36 % 36], b36[i % 36]};
  std::memcpy(m.mcode, code, 4);
  m.body[0] = r() % 5 ? 'H' : 'S';
  m.tag[0] = r() % 3 ? 'N' : 'T';
  m.party[0] = r() % 2 ? 'R' : 'D';
  setStr(m.state, 2, std::string(1, char('A' + r() % 26)) + char('A' + r() % 26));
  setStr(m.field11, 2, std::to_string(r() % 100));
  setStr(m.admin, 30, "Staff " + std::to_string(i));
  m.zip4 = int16_t(r() % 10000);
  std::memset(memo, ' ', 550);
  std::string note = "Notes for member " + std::to_string(i);
  std::memcpy(memo, note.data(), note.size());
}

struct Dataset {
  fs::path dir;
  uint32_t n;
  uint32_t next;  // next member number for ADD
};

// The benchmark's files, in a temporary folder removed at exit.
inline const fs::path& benchRoot() {
  static const fs::path* root = [] {
    std::string t = (fs::temp_directory_path() / "kivo-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    auto* p = new fs::path(t);  // outlives the exit handler below
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(benchRoot(), ec);
    });
    return p;
  }();
  return *root;
}

// Our side: the members file with its record and memo buffers.
struct Ours {
  Member m;
  char memo[550];
  File f{membersDecl(), &m, memo};
};

// Members 0 .. n-1 written into a new members file in dir (streamed).
inline void writeMembers(const fs::path& dir, uint32_t n) {
  fs::create_directories(dir);
  Ours o;
  o.f.setDirectory(dir);
  o.f.create();
  o.f.stream();
  for (uint32_t i = 0; i < n; ++i) {
    makeMember(o.m, o.memo, i);
    o.f.add();
  }
  o.f.flush();
  o.f.close();
}

// The member the i-th statement of a row works on, spread over the file.
inline uint32_t spread(uint32_t i, uint32_t n) { return (i * 7919) % n; }

}  // namespace storebench
