// The notice that the member list is of a Congress that has ended.
#include <fcntl.h>
#include <unistd.h>

#include "main/kivo1.h"
#include "runtime/base/isodate.h"
#include "runtime/base/plainfile.h"
#include "shared/data/congress.h"
#include "shared/ui/notice.h"

namespace kivo {
namespace {

// The day the notice was last shown in this folder, so that it comes once a
// day and not at every start.
constexpr const char* kShownFile = ".kivo-notice";

// The day recorded, or "" (none, or not a plain file: a pipe put there
// must not hold up the start).
std::string shownDay(const std::filesystem::path& file) {
  const std::string s = readNoFollow(file, 64).value_or("");
  return s.substr(0, s.find('\n'));
}

// Records the day.  The folder is shared: a link, a pipe or a folder put in
// the file's place is not written through (the notice then comes at every
// start, which does no harm).
void recordShown(const std::filesystem::path& file, const std::string& day) {
  const int fd = openNoFollow(file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return;
  const std::string line = day + "\n";
  if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) {}
  ::close(fd);
}

}  // namespace

void ZOUTDATE(Kivo1& k) {
  const std::filesystem::path dir = k.folder.empty() ? std::filesystem::path(".") : k.folder;
  const auto rec = data::readCongress(dir);
  if (!rec || !rec->congress) return;
  const auto ends = parseIsoDate(rec->ends);
  const int32_t today = todayForChecks();
  if (!ends || today <= *ends) return;
  const std::string day = isoDate(today);
  if (shownDay(dir / kShownFile) == day) return;
  recordShown(dir / kShownFile, day);
  ui::notice(k.rt, "The member list is out of date: the " + data::ordinal(rec->congress) + " Congress",
             "ended on " + rec->ends + ". Close KIVO, run: kivodb update");
}

}  // namespace kivo
