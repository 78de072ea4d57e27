/*
 * Lays out one member as a list row: memberRow passes each text, from the record, the caller,
 * tagMark or seatOf, through one local helper that places it.
 */
#include "main/members/memberrow.h"

namespace kivo::members {

std::string tagMark(const data::MNA_RECORD& m) { return m.TAG == "T" ? std::string(" \x0F ") : std::string(); }

std::string seatOf(const data::MNA_RECORD& m, char chamber) {
  // For 'H', a member with BODY "H" and MCODE "TX07" gives "07".
  if (m.BODY == std::string_view(&chamber, 1)) return std::string(m.MCODE.view().substr(2, 2));
  return " -";
}

void memberRow(ui::RowText& row, const data::MNA_RECORD& m, const RowColumns& at, std::string_view stateName) {
  auto put = [&](int col, std::string_view text) {
    // Skips negative columns too; the text is already built by then, so seatOf runs even for a
    // column left out.
    if (col > 0) row.put(col, text);
  };
  put(at.tag, tagMark(m));
  put(at.stateCode, m.STATE.view());
  put(at.lname, m.LNAME.view());
  put(at.fname, m.FNAME.view());
  put(at.body, m.BODY.view());
  put(at.party, m.PARTY.view());
  put(at.state, m.STATE.view());
  put(at.stateName, stateName);
  put(at.seat, seatOf(m, 'S'));
  put(at.dist, seatOf(m, 'H'));
}

}  // namespace kivo::members
