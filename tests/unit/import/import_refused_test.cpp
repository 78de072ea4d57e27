// Rosters the import refuses, leaving the folder as it was: broken YAML, a
// file cut short by an interrupted download, seats of committees or people
// the other files do not name; and roster text never echoed raw.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>


#include "roster_helpers.h"
#include "tools/kivodb/roster.h"

using namespace kivotest;

namespace {

const RosterFiles& kFix = fixtureRoster();

// The records a plan would write, as bytes, to compare two plans.
std::string planBytes(const kivo::kivodb::ImportPlan& p) {
  std::string s;
  auto add = [&](const auto& r) { s.append(reinterpret_cast<const char*>(&r), sizeof r); };
  for (const auto& m : p.members) {
    add(m.rec);
    add(m.notes);
  }
  for (const auto& c : p.committees) add(c);
  for (const auto& m : p.memberships) add(m);
  return s;
}

}  // namespace

TEST(FixtureRoster, BrokenOrIncompleteYamlLeavesTheFolderAsItWas) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const auto before = snapshot(db);
  const fs::path broken = t.path / "broken.yaml";
  writeFile(broken, "- id:\n    bioguide: X1\n  name: {first: A, last: [unclosed\n");
  const fs::path incomplete = t.path / "incomplete.yaml";
  writeFile(incomplete,
            "- id:\n    bioguide: X1\n  name:\n    first: Ann\n  terms:\n  - type: rep\n"
            "    state: OH\n    district: 3\n    party: Democrat\n");
  // The roster cut short, as by an interrupted download: in the middle of a
  // line, and at a line end inside the last member's list of terms, which
  // leaves an old term as that member's last and still parses.
  const std::string text = readFile(kFix.legislators());
  const fs::path midLine = t.path / "mid-line.yaml";
  {
    size_t cut = text.size() / 2;
    while (text[cut - 1] == '\n') ++cut;
    writeFile(midLine, text.substr(0, cut));
  }
  const fs::path oldTerm = t.path / "old-term.yaml";
  {
    const size_t last = text.rfind("- id:\n");
    const size_t second = text.find("\n  - type:", text.find("\n  - type:", last) + 1);
    ASSERT_NE(second, std::string::npos);
    writeFile(oldTerm, text.substr(0, second + 1));
  }
  struct Case {
    fs::path file;
    std::vector<std::string> mustSay;
  } cases[] = {
      {broken, {"broken.yaml:", "not valid YAML"}},
      {incomplete, {"incomplete.yaml:4", "no last"}},
      {t.path / "missing.yaml", {"missing.yaml", "cannot be read"}},
      {t.path, {t.path.string(), "cannot be read: it is a folder"}},
      {midLine, {"mid-line.yaml:", "middle of a line", "incomplete"}},
      {oldTerm, {"old-term.yaml:", "R000007", "last term ended 2021-01-03", "incomplete"}},
  };
  for (const auto& c : cases) {
    Result r = importRoster(db, c.file.string(), kFix.committees(), kFix.membership());
    EXPECT_NE(r.rc, 0) << c.file;
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(db), before) << c.file;
  }
  // A roster a little behind (a member whose term ended weeks before the
  // newest began) is still taken.
  {
    YAML::Node all = YAML::LoadFile(kFix.legislators());
    YAML::Node last = all[0]["terms"][all[0]["terms"].size() - 1];
    last["end"] = "2024-12-01";
    writeYaml(t.path / "behind.yaml", all);
    Result r = importRoster(t.path / "probe", (t.path / "behind.yaml").string(), kFix.committees(),
                            kFix.membership(), {"--dry-run"});
    EXPECT_EQ(r.rc, 0) << r.err;
  }
  // No work folder is left beside the data.
  for (const auto& e : fs::directory_iterator(t.path))
    EXPECT_EQ(e.path().filename().string().rfind(".kivodb", 0), std::string::npos) << e.path();
}

// An interrupted download leaves a file cut short.  Cut at every line end of
// each file in turn, the roster is refused, or (cut after its last line) it
// is the whole roster; cut in the middle of a line it is always refused.
TEST(FixtureRoster, ACutAtAnyPointIsRefusedOrLosesNothing) {
  TempFolder t;
  using kivo::kivodb::planImport;
  using kivo::kivodb::readRoster;
  kivo::kivodb::Roster whole;
  std::string err;
  ASSERT_TRUE(readRoster(kFix.legislators(), kFix.committees(), kFix.membership(), whole, &err)) << err;
  const std::string want = planBytes(planImport(whole, {}, {}));
  for (const std::string& file : {kFix.legislators(), kFix.committees(), kFix.membership()}) {
    const std::string text = readFile(file);
    const fs::path cut = t.path / fs::path(file).filename();
    int refused = 0, same = 0, lost = 0;
    for (size_t end = 0; end < text.size(); ++end) {
      const bool lineEnd = text[end] == '\n';
      if (!lineEnd && end % 7) continue;  // every line end, and a sample of other places
      writeFile(cut, text.substr(0, lineEnd ? end + 1 : end));
      auto path = [&](const std::string& f) { return f == file ? cut.string() : f; };
      kivo::kivodb::Roster r;
      if (!readRoster(path(kFix.legislators()), path(kFix.committees()), path(kFix.membership()), r, &err)) {
        ++refused;
        continue;
      }
      if (planBytes(planImport(r, {}, {})) == want) {
        ++same;
      } else {
        ++lost;
        ADD_FAILURE() << "taken, with records lost: " << file << " cut after byte " << end;
      }
      EXPECT_TRUE(lineEnd) << "taken although cut in the middle of a line: " << file << " at byte " << end;
    }
    std::cout << "[ trials   ] " << fs::path(file).filename().string() << " cut: " << refused + same + lost
              << " cuts, " << refused << " refused, " << same << " the whole roster, " << lost << " taken with losses\n";
    EXPECT_EQ(same, 1) << "only the cut after the last line is the whole file";
  }
}

TEST(FixtureRoster, SeatsOfUnknownCommitteesOrPeopleAndCommitteesWithoutSeatsAreRefused) {
  TempFolder t;
  const fs::path db = importedFolder(t);
  const auto before = snapshot(db);
  const std::string seats = readFile(kFix.membership());
  writeFile(t.path / "stranger.yaml",
            seats + "HSZS99:\n- name: Nobody\n  party: majority\n  rank: 1\n  bioguide: R000001\n");
  writeFile(t.path / "unknown.yaml", seats.substr(0, seats.find("JSEC: []")) +
                                         "JSEC:\n- name: Ann Other\n  party: majority\n  rank: 1\n"
                                         "  bioguide: Z999999\n");
  writeFile(t.path / "nolist.yaml", seats.substr(0, seats.find("JSEC: []")));
  struct Case {
    std::string membership;
    std::vector<std::string> mustSay;
  } cases[] = {
      {(t.path / "stranger.yaml").string(), {"stranger.yaml:", "seats of committee HSZS99", "is not in", "incomplete"}},
      {(t.path / "unknown.yaml").string(), {"unknown.yaml:", "held by Z999999 (Ann Other)", "not in", "incomplete"}},
      {(t.path / "nolist.yaml").string(), {"committees-current.yaml:", "committee JSEC has no list of seats"}},
  };
  for (const auto& c : cases) {
    Result r = importRoster(db, kFix.legislators(), kFix.committees(), c.membership);
    EXPECT_EQ(r.rc, 1) << c.membership;
    for (const auto& s : c.mustSay) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(db), before);
  }
}

// Names and values from the roster reach the terminal escaped: a control
// character in the summary or in an error never goes out raw.
TEST(FixtureRoster, ControlCharactersFromTheRosterAreNeverEchoedRaw) {
  TempFolder t;
  YAML::Node all = YAML::LoadFile(kFix.legislators());
  all[0]["name"]["nickname"] = "Ann\x1b]0;owned\x07";
  writeYaml(t.path / "names.yaml", all);
  all[1]["terms"][0]["state"] = "\x1b[2J";
  writeYaml(t.path / "state.yaml", all);
  Result names = importRoster(t.path / "db", (t.path / "names.yaml").string(), kFix.committees(),
                              kFix.membership(), {"--dry-run"});
  EXPECT_EQ(names.rc, 0) << names.err;
  EXPECT_NE(names.out.find("NICK \"Ann\\x1B]0;owned\\x07\""), std::string::npos) << names.out;
  Result state = importRoster(t.path / "db", (t.path / "state.yaml").string(), kFix.committees(),
                              kFix.membership(), {"--dry-run"});
  EXPECT_EQ(state.rc, 1);
  EXPECT_NE(state.err.find("state \"\\x1B[2J\" is not a two-letter code"), std::string::npos) << state.err;
  for (const std::string* text : {&names.out, &names.err, &state.out, &state.err})
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
}
