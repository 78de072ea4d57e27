// The notice that the member list is of a Congress that has ended.
#include <fstream>

#include "main/kivo1.h"
#include "runtime/base/isodate.h"
#include "shared/data/congress.h"
#include "shared/ui/notice.h"

namespace kivo {
namespace {

// The day the notice was last shown in this folder, so that it comes once a
// day and not at every start.
constexpr const char* kShownFile = ".kivo-notice";

}  // namespace

void ZOUTDATE(Kivo1& k) {
  const std::filesystem::path dir = k.folder.empty() ? std::filesystem::path(".") : k.folder;
  const auto rec = data::readCongress(dir);
  if (!rec || !rec->congress) return;
  const auto ends = parseIsoDate(rec->ends);
  const int32_t today = todayForChecks();
  if (!ends || today <= *ends) return;
  const std::string day = isoDate(today);
  {
    std::ifstream in(dir / kShownFile);
    std::string shown;
    if (std::getline(in, shown) && shown == day) return;
  }
  {
    std::ofstream out(dir / kShownFile, std::ios::trunc);
    out << day << "\n";
  }
  ui::notice(k.rt, "The member list is out of date: the " + data::ordinal(rec->congress) + " Congress",
             "ended on " + rec->ends + ". Close KIVO, run: kivodb update");
}

}  // namespace kivo
