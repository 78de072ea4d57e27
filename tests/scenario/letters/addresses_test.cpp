// Envelopes and labels from the "Send report to:" menu: a Disk name ending
// in .envelopes.pdf or .labels.pdf gives a PDF of the run's addresses.
#include "fixture.h"
#include "support/pdftext.h"

namespace kivo::test {
namespace {

bool havePoppler() { return std::system("pdfinfo -v >/dev/null 2>&1 && pdftoppm -v >/dev/null 2>&1") == 0; }

// pdfinfo's line for the key ("Pages", "Page size").
std::string pdfInfo(const fs::path& pdf, const std::string& key) {
  const std::string cmd = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) ::pclose(p);
  const size_t at = out.find(key + ":");
  if (at == std::string::npos) return "";
  const size_t from = out.find_first_not_of(' ', at + key.size() + 1);
  return out.substr(from, out.find('\n', from) - from);
}

struct Addresses : LettersFixture {
  // 31 tagged members, the last with a name too long for a label, and one untagged.
  // 31 tagged members, the last with a name too long for a label at the
  // usual size (each part as long as its field takes), and one untagged.
  const std::string longFirst = "Alexandria-Cat", longLast = "Worthington-S";
  void SetUp() override {
    LettersFixture::SetUp();
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils missing";
    for (int i = 0; i < 30; ++i) addMember("Member" + std::string(1, char('A' + i % 26)) + std::to_string(i), "Ann", i % 2 ? "S" : "H", 0);
    addMember(longLast, longFirst, "H", 1234);
    addMember("Untagged", "Nobody", "H", 0, "N");
  }
  // Saves the run as the file and checks its pages and their size (pdfinfo);
  // the text of each page (pdftotext -layout).
  std::vector<std::string> saveAs(const std::string& name, const std::string& pages, const std::string& size) {
    term.keysLater({'D'}).typeLater(name).keysLater({Enter, Enter, Esc});
    LPRINT(k);
    const fs::path pdf = dir / name;
    EXPECT_TRUE(fs::exists(pdf)) << name;
    EXPECT_EQ(pdfInfo(pdf, "Pages"), pages);
    EXPECT_EQ(pdfInfo(pdf, "Page size").substr(0, 13), size);
    return pdfPages(pdf);
  }
};

TEST_F(Addresses, EnvelopesOneEachTenSizeWithTheSenderAndTheAddressCentred) {
  const auto pages = saveAs("march.envelopes.pdf", "31", "684 x 297 pts");
  const fs::path pdf = dir / "march.envelopes.pdf";
  ASSERT_EQ(pages.size(), 31u);
  EXPECT_NE(pages[0].find("Friends of the Library"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Springfield, IL 62701"), std::string::npos);
  EXPECT_NE(pages[0].find("Hon. Ann MemberA0"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Washington, DC"), std::string::npos);
  int senate = 0, house = 0;
  for (const auto& p : pages) {
    senate += p.find("United States Senate") != std::string::npos;
    house += p.find("House of Representatives") != std::string::npos;
  }
  EXPECT_EQ(senate, 15);
  EXPECT_EQ(house, 16);
  EXPECT_NE(pages[30].find("Hon. " + longFirst + " " + longLast), std::string::npos) << pages[30];
  EXPECT_NE(pages[30].find("20515-1234"), std::string::npos);
  for (const auto& p : pages) EXPECT_EQ(p.find("Untagged"), std::string::npos);
  // The ink: the sender's lines half an inch from the top left, the
  // address block centred across the envelope.
  const InkBox b = inkBox(pdf, 1);
  ASSERT_TRUE(b.found);
  EXPECT_NEAR(b.width, 9.5, 0.02);
  EXPECT_NEAR(b.height, 4.125, 0.02);
  EXPECT_NEAR(b.left, 0.5, 0.05);
  EXPECT_NEAR(b.top, 0.5, 0.1);
  EXPECT_GT(b.right, 2.5);   // the address block ends well before the right edge...
  EXPECT_GT(b.bottom, 1.0);  // ...and the bottom
}

TEST_F(Addresses, LabelsThirtyASheetEachAddressWholeInsideTheSheet) {
  const auto pages = saveAs("march.labels.pdf", "2", "612 x 792 pts");
  const fs::path pdf = dir / "march.labels.pdf";
  ASSERT_EQ(pages.size(), 2u);
  int onFirst = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "Hon. Ann Member" + std::string(1, char('A' + i % 26)) + std::to_string(i);
    if (pages[0].find(name + " ") != std::string::npos || pages[0].find(name + "\n") != std::string::npos) ++onFirst;
  }
  EXPECT_EQ(onFirst, 30) << pages[0];
  // The 31st, whose name is too long for the label at the usual size, is
  // set smaller on the second sheet, whole.
  EXPECT_NE(pages[1].find("Hon. " + longFirst + " " + longLast), std::string::npos) << pages[1];
  EXPECT_NE(pages[1].find("Washington, DC   20515-1234"), std::string::npos) << pages[1];
  // Ink stays inside the labels' area of the sheet.
  for (int page : {1, 2}) {
    const InkBox b = inkBox(pdf, page);
    ASSERT_TRUE(b.found);
    EXPECT_NEAR(b.width, 8.5, 0.02);
    EXPECT_GE(b.left, 0.1875 + 0.1);
    EXPECT_GE(b.top, 0.5);
    EXPECT_GE(b.right, 0.1875);
    EXPECT_GE(b.bottom, 0.5);
    if (page == 2) {
      EXPECT_GE(b.right, 8.5 - 0.1875 - 2.625);  // the long name within its label's width
    }
  }
  // Envelopes and labels are not letters sent: nothing logged for them.
  EXPECT_FALSE(fs::exists(dir / "mailings.csv"));
}

}  // namespace
}  // namespace kivo::test
