// The roster's three YAML files read into a Roster, and checked to be whole.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "tools/kivodb/roster.h"

namespace kivo::kivodb {
namespace {

// ---- Reading the YAML files ------------------------------------------------

struct YamlFault {
  std::string text;
};

// YYYY-MM-DD naming a day of the calendar (2025-13-45 is none).
bool isDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  const int year = std::stoi(s.substr(0, 4)), month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string where(const std::string& file, const YAML::Node& n) {
  YAML::Mark m = n.Mark();
  if (m.line < 0) return file;
  return file + ":" + std::to_string(m.line + 1);
}

YAML::Node loadYaml(const std::string& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) throw YamlFault{file + ": cannot be read: it is a folder"};
  std::ifstream in(file, std::ios::binary);
  if (!in) throw YamlFault{file + ": cannot be read"};
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in.good() && !in.eof()) throw YamlFault{file + ": cannot be read"};
  const std::string text = ss.str();
  // The published files end with a line break; one that stops in the middle
  // of a line was cut short (an interrupted download), even when what is left
  // happens to parse.
  if (!text.empty() && text.back() != '\n')
    throw YamlFault{file + ":" + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) +
                    ": the file ends in the middle of a line: it is incomplete"};
  try {
    return YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw YamlFault{file + ":" + std::to_string(e.mark.line + 1) + ": not valid YAML: " + e.msg};
  }
}

// The scalar under key in map n; required ones throw with the place.
std::string scalar(const std::string& file, const YAML::Node& n, const char* key, bool required,
                   const char* what) {
  YAML::Node v = n[key];
  if (!v || v.IsNull()) {
    if (required) throw YamlFault{where(file, n) + ": " + what + " has no " + key};
    return "";
  }
  if (!v.IsScalar()) throw YamlFault{where(file, v) + ": " + what + ": " + key + " is not a single value"};
  return v.Scalar();
}

YAML::Node mapping(const std::string& file, const YAML::Node& n, const char* key,
                   const char* what) {
  YAML::Node v = n[key];
  if (!v || !v.IsMap()) throw YamlFault{where(file, n) + ": " + what + " has no " + key + " section"};
  return v;
}

void readLegislators(const std::string& file, const YAML::Node& root, Roster& out) {
  if (!root.IsSequence())
    throw YamlFault{where(file, root) + ": expected a list of legislators"};
  std::vector<std::string> lines;  // where each member starts, for messages
  for (const YAML::Node& n : root) {
    if (!n.IsMap()) throw YamlFault{where(file, n) + ": a legislator is not a mapping"};
    RosterMember m;
    YAML::Node id = mapping(file, n, "id", "legislator");
    m.bioguide = scalar(file, id, "bioguide", true, "legislator id");
    YAML::Node name = mapping(file, n, "name", "legislator");
    m.last = scalar(file, name, "last", true, "name");
    m.first = scalar(file, name, "first", true, "name");
    m.middle = scalar(file, name, "middle", false, "name");
    m.nickname = scalar(file, name, "nickname", false, "name");
    if (YAML::Node bio = n["bio"]; bio && bio.IsMap())
      m.gender = scalar(file, bio, "gender", false, "bio");
    YAML::Node terms = n["terms"];
    if (!terms || !terms.IsSequence() || terms.size() == 0)
      throw YamlFault{where(file, n) + ": legislator " + m.bioguide + " has no terms"};
    YAML::Node t = terms[terms.size() - 1];
    if (!t.IsMap()) throw YamlFault{where(file, t) + ": a term is not a mapping"};
    m.type = scalar(file, t, "type", true, "term");
    if (m.type != "sen" && m.type != "rep")
      throw YamlFault{where(file, t) + ": term type \"" + m.type + "\" is neither sen nor rep"};
    m.state = scalar(file, t, "state", true, "term");
    if (m.state.size() != 2) throw YamlFault{where(file, t) + ": state \"" + m.state + "\" is not a two-letter code"};
    m.party = scalar(file, t, "party", true, "term");
    if (m.type == "rep") {
      std::string d = scalar(file, t, "district", true, "representative's term");
      try {
        m.district = std::stoi(d);
      } catch (...) {
        throw YamlFault{where(file, t) + ": district \"" + d + "\" is not a number"};
      }
      if (m.district < 0 || m.district > 99)
        throw YamlFault{where(file, t) + ": district " + d + " out of range"};
    }
    m.termStart = scalar(file, t, "start", true, "term");
    m.termEnd = scalar(file, t, "end", true, "term");
    for (const std::string* d : {&m.termStart, &m.termEnd})
      if (!isDate(*d)) throw YamlFault{where(file, t) + ": \"" + *d + "\" is not a date (YYYY-MM-DD)"};
    m.stateRank = scalar(file, t, "state_rank", false, "term");
    m.phone = scalar(file, t, "phone", false, "term");
    m.office = scalar(file, t, "office", false, "term");
    m.address = scalar(file, t, "address", false, "term");
    out.members.push_back(std::move(m));
    lines.push_back(where(file, n));
  }
  // Every current member's term runs today, so no last term ends long
  // before another begins.  One that ended more than a year before is an
  // old term left last by a cut-short list of terms, or the file is not the
  // current roster.  (A shorter gap is a roster a few days or weeks behind.)
  size_t newest = 0;
  for (size_t i = 1; i < out.members.size(); ++i)
    if (out.members[i].termStart > out.members[newest].termStart) newest = i;
  std::string yearBefore;
  if (!out.members.empty()) {
    const std::string& s = out.members[newest].termStart;
    yearBefore = std::to_string(std::stoi(s.substr(0, 4)) - 1) + s.substr(4);
  }
  for (size_t i = 0; i < out.members.size(); ++i) {
    const RosterMember& m = out.members[i];
    if (m.termEnd < yearBefore)
      throw YamlFault{lines[i] + ": legislator " + m.bioguide + ": the last term ended " + m.termEnd +
                      ", before the term of " + out.members[newest].bioguide + " began (" +
                      out.members[newest].termStart +
                      "): the list of terms is incomplete or this is not the current roster"};
  }
}

void readCommittees(const std::string& file, const YAML::Node& root, Roster& out) {
  if (!root.IsSequence()) throw YamlFault{where(file, root) + ": expected a list of committees"};
  for (const YAML::Node& n : root) {
    if (!n.IsMap()) throw YamlFault{where(file, n) + ": a committee is not a mapping"};
    RosterCommittee c;
    c.type = scalar(file, n, "type", true, "committee");
    if (c.type != "senate" && c.type != "house" && c.type != "joint")
      throw YamlFault{where(file, n) + ": committee type \"" + c.type + "\" is not senate, house or joint"};
    c.name = scalar(file, n, "name", true, "committee");
    c.id = scalar(file, n, "thomas_id", true, "committee");
    c.where = where(file, n);
    if (YAML::Node subs = n["subcommittees"]; subs && !subs.IsNull()) {
      if (!subs.IsSequence()) throw YamlFault{where(file, subs) + ": subcommittees is not a list"};
      for (const YAML::Node& s : subs) {
        if (!s.IsMap()) throw YamlFault{where(file, s) + ": a subcommittee is not a mapping"};
        c.subs.push_back({scalar(file, s, "thomas_id", true, "subcommittee"),
                          scalar(file, s, "name", true, "subcommittee"), where(file, s)});
      }
    }
    out.committees.push_back(std::move(c));
  }
}

void readMembership(const std::string& file, const YAML::Node& root, Roster& out) {
  if (!root.IsMap()) throw YamlFault{where(file, root) + ": expected committee ids with their members"};
  for (const auto& kv : root) {
    std::string id = kv.first.as<std::string>();
    std::vector<RosterSeat>& seats = out.seats[id];
    if (kv.second.IsNull()) continue;
    if (!kv.second.IsSequence()) throw YamlFault{where(file, kv.second) + ": " + id + " is not a list of members"};
    for (const YAML::Node& s : kv.second) {
      if (!s.IsMap()) throw YamlFault{where(file, s) + ": a member of " + id + " is not a mapping"};
      seats.push_back({scalar(file, s, "bioguide", true, "committee member"),
                       scalar(file, s, "name", false, "committee member"),
                       scalar(file, s, "title", false, "committee member"), where(file, s)});
    }
  }
}

// The three files are of one roster and whole: every seat is on a committee
// of the committees file and held by a person of the legislators file, and
// every committee and subcommittee has its list of seats (empty or not).  A
// file cut short at a line end loses entries at its end, which shows here.
void checkWhole(const Roster& r, const std::string& legislators, const std::string& committees,
                const std::string& membership) {
  const std::string incomplete = ": the roster is incomplete (a file cut short?) or its files are not of one date";
  std::unordered_set<std::string> people;
  for (const auto& m : r.members) people.insert(m.bioguide);
  std::unordered_map<std::string, const std::string*> committeeAt;  // full id -> where it is
  for (const auto& c : r.committees) {
    committeeAt[c.id] = &c.where;
    for (const auto& s : c.subs) committeeAt[c.id + s.id] = &s.where;
  }
  for (const auto& [id, list] : r.seats) {
    if (!committeeAt.count(id))
      throw YamlFault{(list.empty() ? membership : list.front().where) + ": seats of committee " + id +
                      ", which is not in " + committees + incomplete};
    for (const RosterSeat& s : list)
      if (!people.count(s.bioguide))
        throw YamlFault{s.where + ": a seat on " + id + " held by " + s.bioguide +
                        (s.name.empty() ? "" : " (" + s.name + ")") + ", who is not in " + legislators + incomplete};
  }
  // In file order, so the first one missing is named.
  for (const auto& c : r.committees) {
    std::vector<std::pair<std::string, const std::string*>> ids = {{c.id, &c.where}};
    for (const auto& s : c.subs) ids.push_back({c.id + s.id, &s.where});
    for (const auto& [id, at] : ids)
      if (!r.seats.count(id))
        throw YamlFault{*at + ": committee " + id + " has no list of seats in " + membership + incomplete};
  }
}

}  // namespace

bool readRoster(const std::string& legislators, const std::string& committees,
                const std::string& membership, Roster& out, std::string* error) {
  out = Roster{};
  try {
    // The three files are parsed at the same time: parsing is most of the
    // import's time.
    auto a = std::async(std::launch::async, loadYaml, legislators);
    auto b = std::async(std::launch::async, loadYaml, committees);
    auto c = std::async(std::launch::async, loadYaml, membership);
    YAML::Node la = a.get(), cb = b.get(), mc = c.get();
    readLegislators(legislators, la, out);
    readCommittees(committees, cb, out);
    readMembership(membership, mc, out);
    checkWhole(out, legislators, committees, membership);
  } catch (const YamlFault& f) {
    if (error) *error = f.text;
    return false;
  } catch (const YAML::Exception& e) {
    if (error) *error = "YAML: " + std::string(e.what());
    return false;
  }
  return true;
}

}  // namespace kivo::kivodb
