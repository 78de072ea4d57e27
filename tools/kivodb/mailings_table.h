// The mailing log's rows as kivodb shows them: a table for people, CSV for
// programs; and the line kivodb info gives the last run.
#pragma once
#include <ostream>
#include <vector>

#include "shared/data/mailings.h"

namespace kivo::kivodb {

void writeMailingsTable(const std::vector<data::Mailing>& rows, std::ostream& out);
void writeMailingsCsv(const std::vector<data::Mailing>& rows, std::ostream& out);
// "Last mailing: 2027-03-03T12:00:00-05:00, letter Z (Farm bill), 6 letters,
// 1 copy each, to Office_HP" or "Last mailing: none logged".
std::string lastRunLine(const std::vector<data::Mailing>& rows);

}  // namespace kivo::kivodb
