#include "tools/kivodb/datafiles.h"

#include <algorithm>
#include <cstring>

#include "runtime/store/ondisk.h"
#include "shared/data/records.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

std::string located(const fs::path& dat, const std::string& text) {
  const std::string stem = dat.stem().string(), own = ": " + stem + ".";
  for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1)) {
    // The word after ": " up to the next ':' or blank, when it is one of
    // the store's names for the files of this data file.
    const size_t end = std::min(text.find_first_of(": ", at + 2), text.size());
    const std::string name = text.substr(at + 2, end - at - 2);
    const store::StoreFileName f = store::parseFileName(name);
    if (f.kind == store::FileKind::None || f.name != stem) continue;
    return (dat.parent_path() / name).string() + ": " + text.substr(0, at) + text.substr(end);
  }
  return dat.string() + ": " + text;
}

std::string openProblem(const store::File& f) {
  if (ERRORCODE() == store::kRecoveryNeeded)
    return located(f.dataPath(), ERROR() + " (a program stopped in the middle of a change; `kivodb rebuild` finishes it)");
  if (ERRORCODE() == kKeyFileMustBeRebuilt) return located(f.dataPath(), "the key files must be rebuilt (kivodb rebuild)");
  return located(f.dataPath(), ERROR());
}

const FileDecl& declNamed(const std::string& name) {
  const FileDecl* d = data::findDecl(name);
  if (!d) usage("no data file named " + name + " (one of CNAMES M2C2M MNAMES TOPICS MAST1 "
                                               "BUILDS DOW STATESCG LETTERS CTYPES)");
  return *d;
}

Rows readCopy(const FileDecl& d, const fs::path& copy) {
  Rows r;
  Opened o(d, copy);
  if (o.open(true) == kKeyFileMustBeRebuilt) {
    o.file->build();
    if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
  }
  o.file->setRecordOrder();
  for (;;) {
    o.file->next();
    if (ERRORCODE() == kRecordNotAvailable) break;
    if (ERRORCODE()) fail(d.name + ": " + ERROR());
    r.recs.push_back(o.rec);
    r.memos.push_back(o.memo);
    r.recnos.push_back(o.file->pointer());
  }
  return r;
}

void addAll(Opened& o, const std::vector<std::vector<uint8_t>>& recs,
            const std::vector<std::vector<uint8_t>>& memos, bool stream) {
  // STREAM only on a file no one else sees yet (made anew, or a copy in a
  // change's work folder): written in one go, flushed at the end.
  if (stream) o.file->stream();
  for (size_t i = 0; i < recs.size(); ++i) {
    std::memcpy(o.rec.data(), recs[i].data(), o.rec.size());
    if (!o.memo.empty()) std::memcpy(o.memo.data(), memos[i].data(), o.memo.size());
    o.file->add();
    if (ERRORCODE()) fail(o.decl.name + ": record " + std::to_string(i + 1) + ": " + ERROR());
  }
  o.file->flush();
  if (ERRORCODE()) fail(o.decl.name + ": " + ERROR());
}

// Makes file d in dir anew with these records.
void createWith(const FileDecl& d, const fs::path& dir, const std::vector<std::vector<uint8_t>>& recs,
                const std::vector<std::vector<uint8_t>>& memos) {
  Opened o(d, dir);
  o.file->create();
  if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
  addAll(o, recs, memos, true);
  o.file->close();
}

fs::path shippedData(const std::string& given, const fs::path& exe) {
  if (!given.empty()) {
    if (!fs::is_directory(given)) fail("no data folder " + given);
    return given;
  }
  std::error_code ec;
  fs::path self = fs::canonical(exe.empty() ? fs::path("/proc/self/exe") : exe, ec);
  if (ec) self = fs::canonical("/proc/self/exe", ec);
  // Installed (PREFIX/bin/kivodb, PREFIX/share/kivo/data), in the build
  // folder of the source tree (build/kivodb, data/), or beside the program.
  const fs::path dir = self.parent_path();
  const std::vector<fs::path> places = {(dir / ".." / "share" / "kivo" / "data").lexically_normal(),
                                        (dir / ".." / "data").lexically_normal(), dir / "data"};
  std::string looked;
  for (const fs::path& p : places) {
    if (fs::is_regular_file(p / "STATESCG.csv", ec)) return fs::weakly_canonical(p);
    looked += (looked.empty() ? "" : ", ") + p.string();
  }
  fail("the shipped data (STATESCG.csv ...) are in none of " + looked + "; name their folder with --data");
}

}  // namespace kivo::kivodb
