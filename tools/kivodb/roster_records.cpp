/*
 * Turns an import plan's members into raw record and memo bytes, and gathers what a plan is built
 * from: the roster read from three named files and the reference tables decoded from CSV.
 */
#include "tools/kivodb/roster_records.h"

#include "shared/data/records.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/csvfiles.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

// Appends without clearing, one entry to each list per member, so recs[i] and memos[i] belong
// together when both start out equally long.
void memberBytes(const ImportPlan& plan, std::vector<std::vector<uint8_t>>& recs,
                 std::vector<std::vector<uint8_t>>& memos) {
  for (const Member& m : plan.members) {
    const auto* r = reinterpret_cast<const uint8_t*>(&m.rec);
    const auto* n = reinterpret_cast<const uint8_t*>(&m.notes);
    recs.emplace_back(r, r + sizeof m.rec);
    memos.emplace_back(n, n + sizeof m.notes);
  }
}

// The caller must ensure that a holds at least from + 3 entries; the indexing is unchecked.
Roster loadRoster(const std::vector<std::string>& a, size_t from) {
  Roster roster;
  std::string err;
  if (!readRoster(a[from], a[from + 1], a[from + 2], roster, &err)) fail(err + "\nNothing was changed.");
  return roster;
}

Reference referenceFromCsv(const fs::path& data) {
  Reference ref;
  auto table = [&](const FileDecl& d) -> Decoded {
    fs::path p = data / (d.name + ".csv");
    if (!fs::exists(p)) return {};
    return decodeCsv(d, readText(p), p.string());
  };
  // asRecords copies sizeof(T) bytes from each row, so declaration and record type must agree in
  // size.
  ref.builds = asRecords<data::BLD_RECORD>(table(data::buildsDecl()).recs);
  ref.states = asRecords<data::STA_RECORD>(table(data::statescgDecl()).recs);
  ref.ctypes = asRecords<data::CTY_RECORD>(table(data::ctypesDecl()).recs);
  return ref;
}

}  // namespace kivo::kivodb
