// Member screens in the headless terminal: the KIVO1 screens' data folder
// and small data set, a few members more, and the screens' windows
// for reading cells at window positions.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/kivo1_fixture.h"
#include "main/members/members.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/data/keyrange.h"

namespace kivo::test {

using namespace kivo::key;

// A window's top-left corner on the screen: cells are read at window rows
// and columns, as the screens are laid out.
struct Win {
  int row, col;
  std::string text(const Screen& s, int r, int c, int len) const { return s.text(row + r - 1, col + c - 1, len); }
  uint8_t attr(const Screen& s, int r, int c) const { return s.attrAt(row + r - 1, col + c - 1); }
};
constexpr Win kByName{2, 8}, kByState{2, 7}, kSenate{2, 8}, kHouse{2, 8}, kForm{2, 3}, kFormC{2, 4},
    kCommittees{2, 1}, kNotes{2, 9};

struct MemberFolder : CommitteeFolder {
  // An empty folder again, for the next case of a table.
  void fresh() { folder.clear(); }
  // Runs fn with the files open and the telephone exchanges and ZIP codes
  // that start-up copies from the constants.
  void runWith(HeadlessTerminal& term, const std::function<void(Kivo1&)>& fn) {
    run(term, [&](Kivo1& k) {
      k.GLO.HTEL = "225";
      k.GLO.STEL = "224";
      k.GLO.HZIP = "20515";
      k.GLO.SZIP = "20510";
      fn(k);
    });
  }
};

// Six members of both chambers in four states, two buildings, three
// committees, and the memberships of Schumer.
struct Members : Fixture {
  explicit Members(Kivo1& ctx) : Fixture(ctx) {
    member("ALSR", "Tuberville", "Tommy", "R");
    member("NYSR", "Schumer", "Charles", "D", "T");
    member("VTJR", "Sanders", "Bernard", "I");
    member("TX02", "Crenshaw", "Dan", "R");
    member("NY14", "Ocasio-Cortez", "Alexandria", "D");
    member("AL04", "Aderholt", "Robert", "R");
    building("H", "Hart Senate Office Building");
    building("C", "Cannon House Office Building");
    change("NYSR", [](data::MNA_RECORD& m) {
      m.NICK = "Chuck";
      m.BLDG = "H";
      m.ROOM = "322";
      m.PHONE = "6542";
      m.ZIP4 = 4701;
      m.SEX = "M";
    });
    committee("1A.", "Agriculture, Nutrition, and Forestry", "S");
    committee("1A1", "Commodities, Risk Management, and Trade", "S");
    committee("2B,", "Intelligence (Senate)", "S", "L");
    seat("1A.", "NYSR");
    seat("1A1", "NYSR", "C");
    seat("2B,", "NYSR");
    seat("1A.", "ALSR");
  }
  void building(const char* code, const char* name) {
    k.BUILDS.file.clear();
    k.BLD.BCODE = code;
    k.BLD.BNAME = name;
    k.BUILDS.file.add();
  }
  // Rewrites a member's record after fn changed it.
  void change(const char* mcode, const std::function<void(data::MNA_RECORD&)>& fn) {
    ASSERT_TRUE(readMemberByCode(k, mcode)) << mcode;
    fn(k.MNA);
    k.MNAMES.file.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
};

// What the files hold after a screen: the member of a code, and the
// committee codes of a member's memberships.
inline bool memberOf(Kivo1& k, const char* mcode) { return readMemberByCode(k, mcode); }
inline std::vector<std::string> committeesOf(Kivo1& k, const char* mcode) {
  std::vector<std::string> codes;
  for (int32_t ptr : data::KeyRange(k.M2C2M.MCODEK, Str<4>(mcode).view()).records()) {
    k.M2C2M.file.get(ptr);
    codes.push_back(k.M2C.CCODE.clip());
  }
  return codes;
}
inline int membershipCount(Kivo1& k) { return k.M2C2M.file.records(); }

// Opens the member form on a member, as a list does (EDITMCFC from the
// membership of committee 1A.).
inline void openForm(Kivo1& k, const char* mcode, int16_t action, void (*form)(Kivo1&) = EDITMCF) {
  ASSERT_TRUE(readMemberByCode(k, mcode)) << mcode;
  if (form == EDITMCFC) {
    k.M2C.CCODE = "1A.";
    k.M2C.MCODE = mcode;
  }
  k.ACTION = action;
  form(k);
}

// Del typed n times: empties an entry field from its first position.
inline void clearEntry(HeadlessTerminal& term, int n) {
  for (int i = 0; i < n; ++i) term.key(Del);
}

}  // namespace kivo::test
