// The committee path of the real kivo1 in a real terminal (tmux): the
// Senate's committees, one committee's members, Alt-T, and the member file
// afterwards holds exactly that committee's members tagged.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../harness/output.h"
#include "../harness/tmux.h"
#include "shared/data/textform.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using e2e::Tmux;

const std::string kBin = KIVO_BINARY_DIR;

using e2e::output;

// The rows of a CSV dump under its header, read as kivodb load reads CSV.
std::vector<std::vector<std::string>> rows(const std::string& csv, std::vector<std::string>& header) {
  std::vector<data::CsvRow> all;
  std::string error;
  EXPECT_TRUE(data::parseCsv(csv, all, &error)) << error;
  if (all.empty()) return {};
  header = all.front();
  return {all.begin() + 1, all.end()};
}

size_t column(const std::vector<std::string>& header, const std::string& name) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

struct Committees : ::testing::Test {
  TempFolder tmp{"kivo-e2e-committees"};
  const fs::path dir = tmp.path;
  void SetUp() override {
    ASSERT_EQ(std::system((kBin + "/kivodb create " + Tmux::quote(dir.string()) + " >/dev/null").c_str()), 0);
  }
  std::string dump(const std::string& file) {
    return output(kBin + "/kivodb dump " + Tmux::quote(dir.string()) + " " + file);
  }
  // The member codes of a committee's memberships.
  std::set<std::string> membersOf(const std::string& ccode) {
    std::vector<std::string> h;
    std::set<std::string> out;
    for (const auto& r : rows(dump("M2C2M"), h))
      if (r[column(h, "CCODE")] == ccode) out.insert(r[column(h, "MCODE")]);
    return out;
  }
  std::set<std::string> tagged() {
    std::vector<std::string> h;
    std::set<std::string> out;
    for (const auto& r : rows(dump("MNAMES"), h))
      if (r[column(h, "TAG")] == "T") out.insert(r[column(h, "MCODE")]);
    return out;
  }
};

TEST_F(Committees, SenateCommitteeAltTTagsExactlyItsMembers) {
  ASSERT_TRUE(tagged().empty());
  e2e::TmuxOptions o;
  o.cwd = dir.string();
  o.env = {{"LANG", "C.UTF-8"}};
  Tmux t(kBin + "/kivo1", o);
  ASSERT_TRUE(t.waitFor("The Kivo Contact System")) << t.captureText();
  t.sendKeys({"Down", "Enter"});               // Committees
  ASSERT_TRUE(t.waitFor("Senate House Joint All")) << t.captureText();
  t.sendKeys({"Enter"});                       // Senate
  ASSERT_TRUE(t.waitFor("Main Committees (Senate)")) << t.captureText();
  ASSERT_TRUE(t.waitFor("Finance")) << t.captureText();
  for (int i = 0; i < 7; ++i) t.sendKeys({"Down"});  // Finance, the eighth
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor("Members of")) << t.captureText();
  ASSERT_TRUE(t.waitFor("Finance")) << t.captureText();
  t.sendKeys({"M-t"});
  ASSERT_TRUE(t.waitFor("\u263C")) << t.captureText();  // the tag mark appears
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Main Committees (Senate)")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.sendKeys({"Escape"});
  ASSERT_TRUE(t.waitExit()) << t.captureText();

  const std::set<std::string> finance = membersOf("1H.");
  ASSERT_GT(finance.size(), 10u);
  EXPECT_EQ(tagged(), finance);
}

}  // namespace
}  // namespace kivo::test
