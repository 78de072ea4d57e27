// kivodb's copies on a real disk that is full: each command that copies a
// folder's files (load, import-legislators and create into their work
// folder, backup into its archive, restore out of one) fails with the
// system's reason, "No space left on device", and changes nothing; with
// room it goes through.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "helpers.h"
#include "shared/data/textform.h"
#include "support/smalltmpfs.h"

using namespace kivotest;

namespace {

const std::string kData = KIVO_SOURCE_DIR "/data";
const std::string kRoster = KIVO_SOURCE_DIR "/tests/unit/import/roster/";

// Copies a folder's plain files (a data folder has no others).
void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
}

// The folder's files with their bytes, but for the folder lock (an empty
// file any change makes, and leaves, when it takes the lock).
std::map<std::string, std::string> dataOf(const fs::path& dir) {
  auto files = snapshot(dir);
  files.erase(".kivo-lock");
  return files;
}

struct Command {
  const char* what;
  // The arguments, given the folder the trial works on and the disk.
  std::function<std::vector<std::string>(const fs::path& db, const fs::path& disk)> args;
};

}  // namespace

TEST(KivodbOnAFullDisk, CopiesSayTheDiskIsFullAndChangeNothing) {
  if (const std::string missing = kivo::test::smallTmpfsMissing(); !missing.empty()) GTEST_SKIP() << missing;
  TempFolder t("kivodb-small-disk");
  // A folder of the shipped data and a backup of it, made on a disk with room.
  const fs::path pristine = t.path / "pristine", archive = t.path / "backup.tar.gz";
  Result r = kivodb({"create", pristine.string(), "--data", kData});
  ASSERT_EQ(r.rc, 0) << r.err;
  r = kivodb({"backup", pristine.string(), archive.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  writeFile(t.path / "more.csv", "LCODE,LDESC\n7,A seventh letter\n8,An eighth letter\n");
  const Command commands[] = {
      {"load", [&](const fs::path& db, const fs::path&) {
         return std::vector<std::string>{"load", db.string(), "LETTERS", (t.path / "more.csv").string()};
       }},
      {"import-legislators", [&](const fs::path& db, const fs::path&) {
         return std::vector<std::string>{"import-legislators", db.string(), kRoster + "legislators-current.yaml",
                                         kRoster + "committees-current.yaml",
                                         kRoster + "committee-membership-current.yaml", "--allow-removals"};
       }},
      {"create --force", [&](const fs::path& db, const fs::path&) {
         return std::vector<std::string>{"create", db.string(), "--data", kData, "--force"};
       }},
      {"backup", [&](const fs::path& db, const fs::path& disk) {
         return std::vector<std::string>{"backup", db.string(), (disk / "b.tar.gz").string()};
       }},
      {"restore", [&](const fs::path&, const fs::path& disk) {
         return std::vector<std::string>{"restore", archive.string(), (disk / "restored").string()};
       }},
  };
  // Free room from none to more than any of them needs.
  const unsigned long long room[] = {0, 4096, 16384, 65536, 262144, 1048576, 8388608};
  const fs::path disk = t.path / "disk";
  fs::create_directory(disk);
  int refused = 0, done = 0;
  for (const Command& c : commands) {
    std::string why;
    auto text = kivo::test::inSmallTmpfs(disk, 24u << 20, [&](const fs::path& d) {
      std::string out;
      const fs::path db = d / "db";
      for (unsigned long long free : room) {
        fs::remove(d / "fill");
        fs::remove_all(d / "restored");
        fs::remove(d / "b.tar.gz");
        copyFolder(pristine, db);
        const auto before = dataOf(db);
        std::set<std::string> entries;
        if (!kivo::test::fillLeaving(d, "fill", free)) return "\001cannot fill the disk to " + std::to_string(free);
        Result run = kivodb(c.args(db, d));
        for (const auto& e : fs::directory_iterator(d)) entries.insert(e.path().filename().string());
        // A restore that failed may leave the folder it was to fill, with
        // no data in it.
        const bool restoredEmpty = !fs::exists(d / "restored") || dataOf(d / "restored").empty();
        if (restoredEmpty) entries.erase("restored");
        out += std::to_string(free) + "|" + std::to_string(run.rc) + "|" +
               (dataOf(db) == before && restoredEmpty ? "same" : "changed") +
               "|" + std::to_string(entries.size()) + "|" + kivo::data::shown(run.err) + "\n";
      }
      return out;
    }, &why);
    if (!text) GTEST_SKIP() << "no small disk here: " << why;
    ASSERT_FALSE(!text->empty() && (*text)[0] == '\001') << text->substr(1);
    std::istringstream lines(*text);
    int rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
      std::vector<std::string> f;
      for (size_t at = 0, bar; f.size() < 4 && (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
        f.push_back(line.substr(at, bar - at));
      ASSERT_EQ(f.size(), 4u) << line;
      const std::string err = line.substr(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4);
      const std::string trial = std::string(c.what) + " with " + f[0] + " bytes free";
      if (f[1] == "0") {
        ++done;
        continue;
      }
      ++refused;
      EXPECT_EQ(f[1], "1") << trial << ": " << err;
      EXPECT_NE(err.find("No space left on device"), std::string::npos) << trial << ": " << err;
      EXPECT_EQ(err.find("Input/output error"), std::string::npos) << trial << ": " << err;
      // The folder as it was (and none restored), and nothing left beside
      // it but the filling.
      EXPECT_EQ(f[2], "same") << trial;
      EXPECT_EQ(f[3], "2") << trial << ": files beside the folder";
    }
    EXPECT_EQ(rows, int(std::size(room))) << c.what;
  }
  std::printf("[ trials   ] kivodb copies on a full disk: %d trials, %d refused with \"No space left on device\" "
              "and nothing changed, %d went through\n",
              refused + done, refused, done);
  EXPECT_GT(refused, 0);
  EXPECT_GT(done, 0);
}
