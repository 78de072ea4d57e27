// The roster import of committees: codes, names and positions on the small
// roster written for these tests, and the rule that shortens a name to fit.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <set>

#include "roster_helpers.h"
#include "runtime/base/cp437.h"
#include "tools/kivodb/roster.h"

using namespace kivotest;

namespace {

const RosterFiles& kFix = fixtureRoster();

}  // namespace

TEST(FixtureRoster, CommitteeCodesNamesAndPositions) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  // Per chamber: main committees with subcommittees first, then the others,
  // each group by name; subcommittees by name; the same short name in two
  // chambers takes the chamber; a long name is abbreviated.
  const std::vector<std::vector<std::string>> want = {
      // CCODE, CNAME, MAIN, CTYPE, BODY
      {"1A.", "Agriculture, Nutrition, and Forestry", "M", "S", "S"},
      {"1A1", "Conservation, Climate, Forestry, and Natural Resources", "S", "S", "S"},
      {"1A2", "Rural Development, Energy, and Credit", "S", "S", "S"},
      {"1B,", "Budget (Senate)", "M", "S", "S"},
      {"2A.", "Agriculture", "M", "S", "H"},
      {"2A1", "Forestry and Horticulture", "S", "S", "H"},
      {"2A2", "Nutrition and Foreign Agriculture", "S", "S", "H"},
      {"2B,", "Budget (House)", "M", "S", "H"},
      {"2C,", "Strategic Competition Between the U.S. and the CCP", "M", "L", "H"},
      {"3A,", "Economic Committee", "M", "J", "J"},
  };
  const Table c = dumpTable(db, "CNAMES");
  ASSERT_EQ(c.rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& r = c.rows[i];
    EXPECT_EQ((std::vector<std::string>{r.at("CCODE"), r.at("CNAME"), r.at("MAIN"), r.at("CTYPE"), r.at("BODY")}),
              want[i]);
  }
  // Chairs (Chairman and Chair) and ranking members; a seat without a title
  // has no position; an empty list gives no seats.
  std::set<std::string> seats;
  for (const auto& r : dumpTable(db, "M2C2M").rows) seats.insert(r.at("CCODE") + " " + r.at("MCODE") + " " + r.at("POS"));
  const std::set<std::string> wantSeats = {
      "1A. OHJR C", "1A. OHSR R", "1A. VTSR ",  "1A1 VTSR ",  "1A2 OHJR C", "1A2 VTJR R",
      "1B, OHJR R", "1B, OHSR C", "2A. AL04 C", "2A. CA07 ",  "2A. CA12 R", "2A. WYAL ",
      "2A1 FL25 ",  "2A1 WYAL C", "2A2 CA07 ",  "2B, AL04 ",  "2B, DCAL ",  "2B, OH03 ",
      "2C, CA07 C", "2C, FL25 "};
  EXPECT_EQ(seats, wantSeats);
  EXPECT_EQ(seats.size(), countYaml(kFix).memberships);
}

TEST(CommitteeNames, EveryNameFitsAndIsUniqueHoweverLongTheQualifier) {
  using kivo::kivodb::RosterCommittee;
  // Subcommittees of the same name under main committees of one chamber, one
  // of them with a name far longer than a name field.
  const std::string longMain =
      "House Committee on Oversight of the Very Many Long-Named Federal Programs and Their "
      "Administration";
  kivo::kivodb::Roster roster;
  const std::vector<std::pair<std::string, std::vector<std::string>>> committees = {
      {longMain, {"Oversight", "Health", "Budget Process Reform and Accountability Measures"}},
      {"House Committee on Energy and Commerce", {"Oversight", "Health"}},
      {"House Committee on Natural Resources", {"Oversight"}},
      {"Senate Committee on Finance", {"Health"}},
  };
  int n = 0;
  for (const auto& [name, subs] : committees) {
    RosterCommittee c;
    c.id = "C" + std::to_string(++n);
    c.type = name.rfind("Senate", 0) == 0 ? "senate" : "house";
    c.name = name;
    int k = 0;
    for (const auto& sub : subs) c.subs.push_back({std::to_string(++k), sub, ""});
    roster.committees.push_back(c);
  }
  kivo::kivodb::ImportPlan plan = kivo::kivodb::planImport(roster, {}, {});
  ASSERT_EQ(plan.committees.size(), 4u + 7u);
  std::set<std::string> names;
  for (const auto& c : plan.committees) {
    const std::string name = c.CNAME.clip();
    std::string up;
    for (char ch : name) up += char(kivo::cp437::upper(uint8_t(ch)));
    EXPECT_TRUE(names.insert(up).second) << "twice: " << name;
    // Each name is whole in the field: nothing was lost to the field width
    // without being listed as cut.
    bool listed = false;
    for (const auto& x : plan.cut) listed |= x.find(c.CCODE.clip() + ":") != std::string::npos;
    EXPECT_TRUE(name.size() < 55 || listed) << name;
    // A qualified subcommittee keeps a readable part of its own name.
    if (c.MAIN.clip() != "M") {
      EXPECT_GE(name.find(" ("), 6u) << name;
    }
  }
  // The same name in different chambers needs only the chamber.
  bool senateHealth = false;
  for (const auto& c : plan.committees) senateHealth |= c.CNAME.clip() == "Health (Senate)";
  EXPECT_TRUE(senateHealth);
}

TEST(CommitteeNames, ShortFormsAndAbbreviations) {
  using kivo::kivodb::abbreviateToFit;
  using kivo::kivodb::shortCommitteeName;
  struct Case {
    const char* full;
    bool sub;
    const char* shortName;
  } cases[] = {
      {"Senate Committee on the Budget", false, "Budget"},
      {"House Permanent Select Committee on Intelligence", false, "Intelligence"},
      {"Senate Special Committee on Aging", false, "Aging"},
      {"Joint Committee of Congress on the Library", false, "Library"},
      {"Joint Economic Committee", false, "Economic Committee"},
      {"United States Senate Caucus on International Narcotics Control", false,
       "Caucus on International Narcotics Control"},
      {"Subcommittee on the Constitution", true, "Constitution"},
      {"Permanent Subcommittee on Investigations", true, "Permanent Subcommittee on Investigations"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortCommitteeName(c.full, c.sub), c.shortName) << c.full;
  // Abbreviations are whole words and stop as soon as the name fits.
  EXPECT_EQ(abbreviateToFit("Departments of Labor and Education", 40), "Departments of Labor and Education");
  EXPECT_EQ(abbreviateToFit("Departments of Labor and Education", 30), "Depts. of Labor and Education");
  EXPECT_EQ(abbreviateToFit("Environmental Justice and Environment", 30), "Env. Justice and Environment");
  EXPECT_EQ(abbreviateToFit("Environmental Justice and Environment", 25), "Env. Justice and Env.");
  EXPECT_EQ(abbreviateToFit("Strategic Competition Between the United States and the Chinese Communist Party", 55),
            "Strategic Competition Between the U.S. and the CCP");
}
