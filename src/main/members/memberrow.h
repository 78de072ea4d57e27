// The member row that the member lists share: the tag mark, last and first
// name, body, party, state and the seat columns (Sr./Jr. of a senator, Dist.
// of a representative), each at the column the list gives.  The committee
// membership lists' one-line text (ZFULLDAT) takes its tag mark from here.
//
//   const members::RowColumns cols{.tag = 3, .lname = 7, .fname = 22, .body = 38,
//                                  .party = 42, .state = 48, .seat = 54, .dist = 61};
//   t.columns([&](ui::RowText& r) { members::memberRow(r, k.MNA, cols); });
#pragma once
#include <string>
#include <string_view>

#include "shared/data/records.h"
#include "shared/ui/table.h"

namespace kivo::members {

// Where each column starts, in window columns; 0 leaves the column out.
struct RowColumns {
  int tag = 0;        // the tag mark, 3 wide
  int stateCode = 0;  // MNA.STATE where it comes first (the list by state)
  int lname = 0;      // 13
  int fname = 0;      // 14
  int body = 0;       // 1
  int party = 0;      // 1
  int state = 0;      // MNA.STATE, 2
  int stateName = 0;  // the state's name as the caller read it (STATESCG)
  int seat = 0;       // Sr./Jr.: the seat of a senator, else " -"
  int dist = 0;       // Dist.: the district of a representative, else " -"
};

// " ", the small sun (CP437 15), " " when the member is tagged; empty
// otherwise.  Terminals that cannot draw the sun show "*" in its place.
std::string tagMark(const data::MNA_RECORD& m);

// Characters 3-4 of the member code when the member sits in the chamber
// ("S" for the seat column, "H" for the district column), else " -".  A list
// of one chamber's members therefore always shows the member's own.
std::string seatOf(const data::MNA_RECORD& m, char chamber);

// Puts the columns of the member in the record buffer into the row.
void memberRow(ui::RowText& row, const data::MNA_RECORD& m, const RowColumns& at,
               std::string_view stateName = {});

}  // namespace kivo::members
