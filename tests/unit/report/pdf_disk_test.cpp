// The PDF of a long run on a disk that fills up near its end: the whole PDF,
// or the old file of that name byte for byte and the reason shown; never a
// PDF cut short, and nothing left beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "runtime/base/error.h"
#include "runtime/report/pdf.h"
#include "support/hostile.h"
#include "support/smalltmpfs.h"
#include "support/tempdir.h"

namespace kivo::report {
namespace {

namespace fs = std::filesystem;

// A run of `letters` letters as the letter printing writes the report file:
// heading, date, address block, salutation, text, closing, a form feed each.
std::string run(int letters) {
  std::string b;
  for (int i = 0; i < letters; ++i) {
    b += "\r\n\n\n\r          Office of Constituent Letters\r\n\r          Washington, DC\n\n\r";
    b += "       January 4, 2027\n\n\r       The Honorable Member " + std::to_string(i) + "\r\n\r";
    b += "       Room " + std::to_string(100 + i) + " Longworth House Office Building\r\n\r";
    b += "       Washington, DC 20515-" + std::to_string(1000 + i) + "\n\n\r       Dear Member " +
         std::to_string(i) + ":\n\n\r";
    for (int l = 0; l < 30; ++l)
      b += "       Line " + std::to_string(l) + " of the letter to member " + std::to_string(i) +
           ", long enough to fill the text width.\r\n\r";
    b += "\n\r                             Sincerely,\n\n\n\r                             Pat Writer\r\n\r\f\r";
  }
  return b;
}

// pdfinfo's page count of a file, -1 when it does not open.
int pdfPageCount(const fs::path& pdf) {
  FILE* p = ::popen(("pdfinfo '" + pdf.string() + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  if (::pclose(p) != 0) return -1;
  const size_t at = out.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// What one trial found, as the child with the small disk tells it.
struct Outcome {
  bool written = false;
  std::string error;
  std::set<std::string> files;  // in the folder afterwards
  int pages = -1;               // of the PDF, when it opens
  bool endsWithTrailer = false;
  bool oldKept = false;         // the old file byte for byte
};

Outcome parse(const std::string& text) {
  Outcome o;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::string key = line.substr(0, line.find(' '));
    const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
    if (key == "written") o.written = value == "1";
    if (key == "error") o.error = value;
    if (key == "file") o.files.insert(value);
    if (key == "pages") o.pages = std::atoi(value.c_str());
    if (key == "trailer") o.endsWithTrailer = value == "1";
    if (key == "old") o.oldKept = value == "1";
  }
  return o;
}

TEST(PdfOnAFullDisk, EitherTheWholeRunOrTheOldFileAndTheReason) {
  if (const std::string missing = test::smallTmpfsMissing(); !missing.empty()) GTEST_SKIP() << missing;
  if (std::system("pdfinfo -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo missing";
  test::TempFolder t("kivo-pdf-disk");
  const fs::path report = t.path / "device.prn", oldReport = t.path / "old.prn";
  std::ofstream(report, std::ios::binary) << run(537);
  std::ofstream(oldReport, std::ios::binary) << run(1);
  // How big the PDF of the run is on a disk with room.
  const fs::path roomy = t.path / "letters.pdf";
  ASSERT_TRUE(writeReportPdf(report, roomy)) << ERROR();
  ASSERT_EQ(pdfPageCount(roomy), 537);
  const unsigned long long whole = fs::file_size(roomy);
  fs::remove(roomy);
  const fs::path disk = t.path / "disk";
  fs::create_directory(disk);

  // Free room from well short of the PDF's size to past it, in the disk's
  // 4 KiB blocks, and an empty disk.
  std::vector<unsigned long long> room = {0, 4096};
  for (long long k = -24; k <= 6; ++k) room.push_back(((whole + 4095) / 4096 + k) * 4096);
  int kept = 0, written = 0, cut = 0;
  for (unsigned long long free : room) {
    std::string why;
    auto text = test::inSmallTmpfs(disk, size_t(whole * 2 + (1 << 20)), [&](const fs::path& d) {
      const fs::path pdf = d / "letters.pdf";
      if (!writeReportPdf(oldReport, pdf)) return std::string("\001the old PDF: ") + ERROR();
      const std::string old = test::fileBytes(pdf);
      if (!test::fillLeaving(d, "fill", free)) return std::string("\001cannot fill the disk");
      std::string out = "written " + std::string(writeReportPdf(report, pdf) ? "1" : "0") + "\n";
      out += "error " + ERROR() + "\n";
      for (const auto& e : fs::directory_iterator(d)) out += "file " + e.path().filename().string() + "\n";
      const std::string now = test::fileBytes(pdf);
      out += "old " + std::string(now == old ? "1" : "0") + "\n";
      out += "trailer " + std::string(now.size() > 6 && now.find("%%EOF", now.size() - 8) != std::string::npos ? "1" : "0") + "\n";
      out += "pages " + std::to_string(pdfPageCount(pdf)) + "\n";
      return out;
    }, &why);
    if (!text) GTEST_SKIP() << "no small disk here: " << why;
    ASSERT_FALSE(!text->empty() && (*text)[0] == '\001') << text->substr(1);
    const Outcome o = parse(*text);
    const std::string trial = std::to_string(free) + " bytes free for a PDF of " + std::to_string(whole);
    EXPECT_EQ(o.files, (std::set<std::string>{"fill", "letters.pdf"})) << trial;
    if (!o.oldKept && o.pages != 537) ++cut;
    if (o.written) {
      ++written;
      EXPECT_EQ(o.pages, 537) << trial;
      EXPECT_TRUE(o.endsWithTrailer) << trial;
      EXPECT_EQ(o.error, "") << trial;
    } else {
      ++kept;
      EXPECT_TRUE(o.oldKept) << trial;
      EXPECT_EQ(o.pages, 1) << trial;
      EXPECT_NE(o.error.find("CANNOT WRITE"), std::string::npos) << trial << ": " << o.error;
      EXPECT_NE(o.error.find("No space left on device"), std::string::npos) << trial << ": " << o.error;
    }
  }
  std::printf("[ trials   ] PDF of 537 pages (%llu bytes) on a small disk: %zu trials, %d written whole, "
              "%d refused with the old file kept, %d neither\n",
              whole, room.size(), written, kept, cut);
  // The range brackets the end: some runs fit, some do not.
  EXPECT_GT(written, 0);
  EXPECT_GT(kept, 0);
  EXPECT_EQ(cut, 0);
}

}  // namespace
}  // namespace kivo::report
