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

BulkAdded addInBulk(Opened& o, bool fresh, const std::function<size_t()>& next) {
  BulkAdded out;
  o.file->beginBulk(fresh);
  std::vector<uint32_t> itemOf;  // by record number: the item stored there (0: none of ours)
  for (size_t item; (item = next()) != 0;) {
    o.file->bulkAdd();
    const uint32_t r = uint32_t(o.file->pointer());
    if (itemOf.size() <= r) itemOf.resize(std::max<size_t>(r + 1, itemOf.size() * 2), 0);
    itemOf[r] = uint32_t(item);
    ++out.count;
  }
  // A run of records sharing a unique key's value: the records that were in
  // the file come first (by record number), then the new ones in their
  // order; the second of the run is the one refused.
  auto inFile = [&](uint32_t r) { return r >= itemOf.size() || itemOf[r] == 0; };
  o.file->endBulk([&](int key, const std::vector<uint32_t>& run) {
    if (out.duplicate && out.duplicate->key != &o.decl.keys[size_t(key - 1)]) return;  // an earlier key's
    std::vector<size_t> items;
    uint32_t firstOld = 0;
    for (uint32_t r : run)
      if (!inFile(r)) items.push_back(itemOf[r]);
      else if (!firstOld) firstOld = r;
    std::sort(items.begin(), items.end());
    DuplicateKey d;
    d.key = &o.decl.keys[size_t(key - 1)];
    if (firstOld && !items.empty()) {
      d.item = items[0];
      d.sameAsRecord = int32_t(firstOld);
    } else if (items.size() >= 2) {
      d.item = items[1];
      d.sameAsItem = items[0];
    } else {
      return;  // records that were in the file before, among themselves
    }
    if (!out.duplicate || d.item < out.duplicate->item) out.duplicate = d;
  });
  return out;
}

void createWith(const FileDecl& d, const fs::path& dir, const std::vector<std::vector<uint8_t>>& recs,
                const std::vector<std::vector<uint8_t>>& memos) {
  Opened o(d, dir);
  size_t i = 0;
  const BulkAdded added = addInBulk(o, true, [&]() -> size_t {
    if (i == recs.size()) return 0;
    std::memcpy(o.rec.data(), recs[i].data(), o.rec.size());
    if (!o.memo.empty()) std::memcpy(o.memo.data(), memos[i].data(), o.memo.size());
    return ++i;
  });
  if (added.duplicate)
    fail(d.name + ": record " + std::to_string(added.duplicate->item) + ": " + errorText(kCreatesDuplicateKey));
  o.file->close();
  if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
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
