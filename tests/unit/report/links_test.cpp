// The report file, the print lock, a copy's target and a PDF's target in a
// folder others can write: a link, a pipe or a folder in their place is
// refused with a message naming it, and what it leads to stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/base/error.h"
#include "runtime/base/str.h"
#include "runtime/report/lock.h"
#include "runtime/report/pdf.h"
#include "runtime/report/report.h"
#include "support/hostile.h"
#include "support/tempdir.h"

namespace kivo::report {
namespace {

namespace fs = std::filesystem;
using kivo::test::Hostile;

struct Target {
  const char* name;  // the file in the folder that is replaced by something hostile
  // Writes to it as the programs do; ERROR() is set when refused.
  std::function<void(const fs::path& dir)> use;
};

void printReport(const fs::path& dir, const char* device) {
  Str<30> dev(device);
  Report r(dev);
  r.setFolder(dir);
  r.OPEN();
  r.PRINT(Block().text(std::string(1 << 17, 'L')));  // more than one buffer
  r.CLOSE();
}

void copyReport(const fs::path& dir, const std::string& target) {
  std::ofstream(dir / "device.prn", std::ios::binary) << "Dear Senator\r\n\f";
  std::string name = "device.prn";
  char buf[255];
  ByteFile f(name, buf, sizeof buf);
  f.setFolder(dir);
  f.COPY(target);
}

TEST(ReportLinks, EveryFileWrittenRefusesWhatIsNotAPlainFile) {
  const Target targets[] = {
      {"device.prn", [](const fs::path& d) { printReport(d, "device.prn"); }},
      {"extended.prn", [](const fs::path& d) { printReport(d, "+extended.prn"); }},
      {"device.prn.lock",
       [](const fs::path& d) {
         FileLock l;
         l.acquire(d / "device.prn.lock");
       }},
      {"letters.txt", [](const fs::path& d) { copyReport(d, "letters.txt"); }},
      {"letters.pdf",
       [](const fs::path& d) {
         std::ofstream(d / "device.prn", std::ios::binary) << "Dear Senator\r\n\f";
         writeReportPdf(d / "device.prn", d / "letters.pdf");
       }},
  };
  for (const Target& t : targets)
    for (Hostile h : kivo::test::allHostile()) {
      // The print lock is only locked, never written: a second name of a file is no harm there.
      if (h == Hostile::HardLink && std::string(t.name) == "device.prn.lock") continue;
      SCOPED_TRACE(std::string(t.name) + " as a " + kivo::test::hostileName(h));
      kivo::test::TempFolder dir("kivo-report-links"), outside("kivo-outside");
      const auto p = kivo::test::plant(h, dir.path / t.name, outside.path);
      clearError();
      t.use(dir.path);
      EXPECT_NE(ERRORCODE(), 0);
      EXPECT_NE(ERROR().find(t.name), std::string::npos) << ERROR();
      EXPECT_TRUE(p.outsideUntouched());
      EXPECT_TRUE(p.stillThere());
    }
}

TEST(ReportLinks, PlainFilesAreStillWrittenAndReplaced) {
  kivo::test::TempFolder dir("kivo-report-links");
  std::ofstream(dir.path / "letters.txt") << "old";
  copyReport(dir.path, "letters.txt");
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(kivo::test::fileBytes(dir.path / "letters.txt"), "Dear Senator\r\n\f");
  printReport(dir.path, "device.prn");
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(fs::file_size(dir.path / "device.prn"), size_t(1) << 17);
  // Nothing is left beside the targets.
  size_t n = 0;
  for (auto& e : fs::directory_iterator(dir.path)) n += e.path().filename().string().find(".kivo-") != std::string::npos;
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace kivo::report
