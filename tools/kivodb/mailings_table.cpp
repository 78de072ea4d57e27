/*
 * Turns mailing-log rows into the three outputs of kivodb: an aligned text table, CSV, and a
 * one-line summary of the last run. The table is built in two passes, first measuring the cells
 * and then padding them, while the CSV leaves its form to the data library. The summary relies on
 * the rows being in log order, with the newest last.
 */
#include "tools/kivodb/mailings_table.h"

#include <algorithm>


namespace kivo::kivodb {

namespace {

// Characters, not bytes: the names are UTF-8.
size_t width(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& s, size_t w) { return s + std::string(w > width(s) ? w - width(s) : 0, ' '); }

}  // namespace

void writeMailingsTable(const std::vector<data::Mailing>& rows, std::ostream& out) {
  std::vector<std::vector<std::string>> cells = {{"When", "Letter", "Member", "Name", "Copies", "Destination"}};
  for (const auto& m : rows)
    cells.push_back({m.when, m.letter + " " + m.description, m.member, m.name, std::to_string(m.copies), m.destination});
  // Widths start from the heading row, since it is the first row of cells, so a column is at least
  // as wide as its title.
  std::vector<size_t> w(cells[0].size(), 0);
  for (const auto& r : cells)
    for (size_t i = 0; i < r.size(); ++i) w[i] = std::max(w[i], width(r[i]));
  for (const auto& r : cells) {
    std::string line;
    for (size_t i = 0; i < r.size(); ++i) line += i + 1 < r.size() ? padded(r[i], w[i]) + "  " : r[i];
    out << line << "\n";
  }
}

void writeMailingsCsv(const std::vector<data::Mailing>& rows, std::ostream& out) {
  out << data::mailingsHeaderLine();
  for (const auto& m : rows) out << data::mailingLine(m);
}

std::string lastRunLine(const std::vector<data::Mailing>& rows) {
  if (rows.empty()) return "Last mailing: none logged";
  const data::Mailing& last = rows.back();
  // A run is the unbroken tail of rows with the last row's time, letter and destination; the
  // copies are read from that last row.
  size_t n = 0;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it, ++n)
    if (it->when != last.when || it->letter != last.letter || it->destination != last.destination) break;
  return "Last mailing: " + last.when + ", letter " + last.letter + " (" + last.description + "), " +
         std::to_string(n) + (n == 1 ? " letter, " : " letters, ") + std::to_string(last.copies) +
         (last.copies == 1 ? " copy" : " copies") + (n == 1 ? "" : " each") + ", to " + last.destination;
}

}  // namespace kivo::kivodb
