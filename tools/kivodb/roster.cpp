/*
 * Reads the three public roster files into a Roster, then works out from it and the current
 * members what an import would change. readRoster parses the files in parallel, reads each in turn
 * and checks that they agree; a fault anywhere travels as a YamlFault and becomes its error text.
 * planImport writes no files: its steps fill one ImportPlan in a fixed order, as memberships need
 * the final member and committee codes. Text is UTF-8 in the Roster and CP437 in the records, and
 * is turned back to UTF-8 for messages. summaryText prints the finished plan.
 */
#include "tools/kivodb/roster.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "runtime/base/cp437.h"
#include "shared/data/textform.h"

namespace kivo::kivodb {
namespace {

// ---- Reading the YAML files ------------------------------------------------

struct YamlFault {
  // The whole message for the user, opening with the file and, where known, the line. readRoster
  // passes it on unchanged.
  std::string text;
};

// Tests the shape, not the calendar. The fixed width matters: it lets readLegislators compare
// dates as plain strings and get them in time order.
bool isDate(const std::string& s) {
  static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  return std::regex_match(s, date);
}

std::string where(const std::string& file, const YAML::Node& n) {
  YAML::Mark m = n.Mark();
  // yaml-cpp counts lines from 0 and gives -1 for a node without a position; then the file name
  // alone has to do.
  if (m.line < 0) return file;
  return file + ":" + std::to_string(m.line + 1);
}

// Runs on a thread of its own for each file, so it touches nothing but its argument and locals.
// What it throws is held by the future and comes out at get() in readRoster.
YAML::Node loadYaml(const std::string& file) {
  std::error_code ec;
  // Opening a folder as a stream can succeed on Linux and fail only at reading, so it is tested
  // first to give a clear message. The error_code form keeps the test itself from throwing.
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
  // On a const node a missing key yields an invalid node and adds nothing to the map. A key with a
  // null value is treated like a missing one: an error when required, otherwise an empty string.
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
    // The last term in the list is taken as the current one; party, state, district, dates and
    // office come from it, and earlier terms are not read. The date check after the loop guards
    // this assumption.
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
      // The range keeps the district to two digits, which the member code needs. Zero is valid and
      // stands for the whole state, coded AL in mapMember.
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
    // Runs parallel to out.members, one entry per member, so the later check can name the line
    // where a member starts.
    lines.push_back(where(file, n));
  }
  // Every current member's term runs today, so no last term ends long
  // before another begins.  One that ended more than a year before is an
  // old term left last by a cut-short list of terms, or the file is not the
  // current roster.  (A shorter gap is a roster a few days or weeks behind.)
  size_t newest = 0;
  // Finds the latest term start, the first one if several are equal. It serves as the date of the
  // roster, so the check does not depend on today's date.
  for (size_t i = 1; i < out.members.size(); ++i)
    if (out.members[i].termStart > out.members[newest].termStart) newest = i;
  std::string yearBefore;
  if (!out.members.empty()) {
    const std::string& s = out.members[newest].termStart;
    // Lowers the year and keeps the rest: 2025-01-03 becomes 2024-01-03. A member whose last term
    // ended 2023-01-03 is then refused, while one that ended on 2025-01-03 passes. The result is
    // compared as text, so it need not be a real calendar day.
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
    // Kept because checkWhole runs when the YAML nodes are no longer at hand, and still has to
    // name the line.
    c.where = where(file, n);
    if (YAML::Node subs = n["subcommittees"]; subs && !subs.IsNull()) {
      if (!subs.IsSequence()) throw YamlFault{where(file, subs) + ": subcommittees is not a list"};
      for (const YAML::Node& s : subs) {
        if (!s.IsMap()) throw YamlFault{where(file, s) + ": a subcommittee is not a mapping"};
        // The subcommittee's id is stored as the file gives it, without its parent's. The full id,
        // used by the membership file, is the two joined: a committee SSAF with a subcommittee 13
        // is SSAF13.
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
    // The entry is made before the null test on purpose: a committee with an empty list then still
    // has one, and checkWhole can tell it from a committee that is missing from the file.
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
  // The check goes both ways. First each seat must lead to a known committee and person, which
  // shows entries lost from those two files; then each committee must have a list, which shows
  // entries lost from the membership file.
  for (const auto& m : r.members) people.insert(m.bioguide);
  std::unordered_map<std::string, const std::string*> committeeAt;  // full id -> where it is
  for (const auto& c : r.committees) {
    committeeAt[c.id] = &c.where;
    for (const auto& s : c.subs) committeeAt[c.id + s.id] = &s.where;
  }
  for (const auto& [id, list] : r.seats) {
    // An empty list has no seat whose line could be named, so the message falls back to the
    // membership file.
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

// ---- Text helpers (CP437 bytes) ----------------------------------------------

std::string cp(const std::string& utf8) {
  // The whole string is tried first; the slower walk is needed only when some character has no
  // CP437 form.
  auto r = cp437::fromUtf8(utf8);
  if (r) return *r;
  // A character the PC set does not have: keep what it can show.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = uint8_t(utf8[i]);
    // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, otherwise four. Stepping by whole characters gives one "?" for each that
    // cannot be shown, not one per byte.
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    auto one = cp437::fromUtf8(utf8.substr(i, len));
    out += one ? *one : std::string("?");
    i += len;
  }
  return out;
}

std::string utf(const std::string& bytes) { return cp437::toUtf8(bytes); }

std::string upper(std::string s) {
  for (auto& c : s) c = char(cp437::upper(uint8_t(c)));
  return s;
}

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

bool startsWithNoCase(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && upper(s.substr(0, p.size())) == upper(p);
}

template <size_t N>
std::string clipped(const Str<N>& s) { return s.clip(); }

// Stores value in field, recording a cut when it does not fit.
template <size_t N>
void putField(Str<N>& field, const std::string& value, const std::string& who,
              const char* fieldName, std::vector<std::string>& cuts) {
  // In CP437 one byte is one character, so value.size() can be compared with the field's width N
  // and reported as a character count. The message quotes the field after the assignment, and so
  // shows what was really stored.
  field = value;
  if (value.size() > N)
    cuts.push_back(who + ": " + fieldName + " \"" + utf(value) + "\" cut to \"" +
                   utf(field.clip()) + "\" (" + std::to_string(N) + " of its " +
                   std::to_string(value.size()) + " characters)");
}

std::string digitsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// ---- Members ---------------------------------------------------------------

char buildingCode(const std::string& office, Reference& ref, bool& changed,
                  std::vector<std::string>& refAdded) {
  // The building is named by the word before "House/Senate Office Building"
  // (or "Capitol"); its code is the BUILDS record whose name starts with it.
  static const std::regex bldg(R"(([A-Za-z]+)\s+(House|Senate)\s+Office\s+Building)",
                               std::regex::icase);
  // For "317 Russell Senate Office Building" the word is Russell and the full name is "Russell
  // Senate Office Building". The Capitol is tried second, since its text lacks the phrase the
  // pattern looks for.
  std::smatch m;
  std::string word, full;
  if (std::regex_search(office, m, bldg)) {
    word = m[1].str();
    full = word + " " + m[2].str() + " Office Building";
  } else if (upper(office).find("CAPITOL") != std::string::npos) {
    word = "Capitol";
    full = "The Capitol";
  } else {
    // No building could be recognised; the code stays blank and nothing is added to BUILDS.
    return ' ';
  }
  const std::string up = upper(word);
  for (const auto& b : ref.builds) {
    std::string name = upper(b.BNAME.clip());
    // A leading "THE " is skipped, so "The Capitol" is found by the word Capitol. The first record
    // whose name starts with the word wins.
    if (name.rfind("THE ", 0) == 0) name = name.substr(4);
    if (name.rfind(up, 0) == 0) return b.BCODE[0];
  }
  // Not in BUILDS: add it under its first free letter.
  std::set<char> used;
  for (const auto& b : ref.builds) used.insert(char(cp437::upper(uint8_t(b.BCODE[0]))));
  // The word's own initial is preferred. If it is taken, the first unused letter from A to Z is
  // used, and if none is left the code stays blank.
  char code = char(cp437::upper(uint8_t(word[0])));
  if (used.count(code))
    for (char c = 'A'; c <= 'Z'; ++c)
      if (!used.count(c)) { code = c; break; }
  if (used.count(code)) return ' ';
  data::BLD_RECORD r{};
  r.BCODE = std::string(1, code);
  r.BNAME = full;
  // Added to the plan's copy at once, so the next member in the same building finds the record and
  // shares its code.
  ref.builds.push_back(r);
  changed = true;
  refAdded.push_back(std::string("BUILDS: ") + code + " " + full);
  return code;
}

// One roster member as a record, with what later steps need but the record cannot hold: where its
// cut messages are, the middle name, and a label for the reports.
struct Mapped {
  Member m;
  struct Cut {
    // An index, not a pointer, since the list keeps growing; mergeMembers uses it to add to the
    // message already there.
    size_t entry;      // in the cut list
    std::string full;  // the roster's value, CP437
  };
  std::map<std::string, Cut> cutAt;  // by field name
  std::string middle;  // CP437, for qualifying a colliding name
  std::string who;     // for the summary
};

Mapped mapMember(const RosterMember& r, ImportPlan& plan) {
  Mapped out;
  data::MNA_RECORD& rec = out.m.rec;
  std::string first = cp(r.first), nick = cp(r.nickname);
  // "James (Jim)": the nickname in parentheses.
  if (auto open = first.find('('); open != std::string::npos) {
    // "James (Jim)" gives the first name James and the nickname Jim. A nickname the roster gives
    // separately wins over the one in brackets, and a missing closing bracket takes the rest of
    // the text.
    auto close = first.find(')', open);
    std::string inner = first.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (nick.empty()) nick = trim(inner);
    first = trim(first.substr(0, open));
  }
  const std::string last = cp(r.last);
  out.middle = cp(r.middle);
  out.who = utf(first) + " " + utf(last) + " (" + r.bioguide + ")";
  // A character the PC set does not have was stored as "?": say where.
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"LNAME", &r.last},
                                    {"FNAME", &r.first}, {"NICK", &r.nickname}})
    if (!cp437::fromUtf8(*value))
      plan.cut.push_back(out.who + ": " + name + " \"" + *value + "\" stored as \"" + utf(cp(*value)) +
                         "\" (a character the PC character set does not have)");
  auto put = [&](auto& field, const std::string& value, const char* name) {
    // putField reports a cut by adding a message, so a longer list is the sign that this field was
    // cut. The full value is kept beside it for comparison with what the office typed.
    const size_t before = plan.cut.size();
    putField(field, value, out.who, name, plan.cut);
    if (plan.cut.size() > before) out.cutAt[name] = {before, value};
  };
  put(rec.LNAME, last, "LNAME");
  put(rec.FNAME, first, "FNAME");
  put(rec.NICK, nick, "NICK");
  rec.FIELD5 = r.bioguide;
  const bool sen = r.type == "sen";
  rec.BODY = sen ? "S" : "H";
  // A starting value for new members. For a member already in the folder it has no effect, as
  // takeRosterFields does not copy TAG.
  rec.TAG = "N";
  if (r.party == "Republican") rec.PARTY = "R";
  else if (r.party == "Democrat") rec.PARTY = "D";
  else rec.PARTY = std::string(1, char(cp437::upper(uint8_t(cp(r.party)[0]))));
  rec.STATE = upper(r.state);
  std::string seat;
  // A senator not marked junior counts as senior, a missing rank included, so two of a state can
  // end up with the same code; mapMembers settles that.
  if (sen) seat = r.stateRank == "junior" ? "JR" : "SR";
  else if (r.district == 0) seat = "AL";
  else seat = (r.district < 10 ? "0" : "") + std::to_string(r.district);
  // State and seat form the code: TXSR for a senior senator, TX05 for district 5, WYAL for a
  // member at large. The padding to two digits keeps district codes the same length and in order.
  rec.MCODE = upper(r.state) + seat;
  rec.SEX = r.gender == "F" ? "F" : r.gender == "M" ? "M" : "";
  std::string phone = digitsOf(r.phone);
  // Just the last four digits, the extension, are stored; a shorter number is kept whole.
  rec.PHONE = phone.size() >= 4 ? phone.substr(phone.size() - 4) : phone;
  std::string office = r.office.empty() ? r.address : r.office;
  if (!office.empty()) {
    // The first word is taken as the room only if it holds a digit, so an address that opens with
    // a building's name leaves ROOM empty.
    std::string room = office.substr(0, office.find(' '));
    if (room.find_first_of("0123456789") != std::string::npos)
      put(rec.ROOM, cp(room), "ROOM");
    char b = buildingCode(office, plan.ref, plan.buildsChanged, plan.refAdded);
    rec.BLDG = std::string(1, b);
  }
  static const std::regex zip(R"(\b\d{5}-(\d{4})\b)");
  std::smatch zm;
  // The four digits after the hyphen are kept as a number, at most 9999, which fits the field. An
  // address without them gives 0.
  rec.ZIP4 = std::regex_search(r.address, zm, zip) ? int16_t(std::stoi(zm[1].str())) : 0;
  return out;
}

}  // namespace

// The fields the roster owns; the rest belong to the office.
void takeRosterFields(data::MNA_RECORD& to, const data::MNA_RECORD& from) {
  // NICK, TAG and the other fields not listed keep what the office wrote. A field moved between
  // roster and office must be changed here and in describeChanges, or changes to it would go
  // unreported.
  to.LNAME = from.LNAME; to.FNAME = from.FNAME; to.MCODE = from.MCODE;
  to.FIELD5 = from.FIELD5; to.BODY = from.BODY; to.PARTY = from.PARTY;
  to.STATE = from.STATE; to.SEX = from.SEX; to.PHONE = from.PHONE;
  to.BLDG = from.BLDG; to.ROOM = from.ROOM; to.ZIP4 = from.ZIP4;
}

void describeChanges(const data::MNA_RECORD& a, const data::MNA_RECORD& b,
                     std::vector<std::string>& out) {
  // The label uses the name and code after the change, so the reader can find the member in the
  // new data.
  const std::string who = utf(b.FNAME.clip()) + " " + utf(b.LNAME.clip()) + " (" + b.MCODE.clip() + ")";
  auto cmp = [&](const char* name, const std::string& x, const std::string& y) {
    if (x != y) out.push_back(who + ": " + name + " \"" + utf(x) + "\" -> \"" + utf(y) + "\"");
  };
  cmp("LNAME", a.LNAME.clip(), b.LNAME.clip());
  cmp("FNAME", a.FNAME.clip(), b.FNAME.clip());
  cmp("MCODE", a.MCODE.clip(), b.MCODE.clip());
  cmp("BODY", a.BODY.clip(), b.BODY.clip());
  cmp("PARTY", a.PARTY.clip(), b.PARTY.clip());
  cmp("STATE", a.STATE.clip(), b.STATE.clip());
  cmp("SEX", a.SEX.clip(), b.SEX.clip());
  cmp("PHONE", a.PHONE.clip(), b.PHONE.clip());
  cmp("BLDG", a.BLDG.clip(), b.BLDG.clip());
  cmp("ROOM", a.ROOM.clip(), b.ROOM.clip());
  cmp("ZIP4", std::to_string(a.ZIP4), std::to_string(b.ZIP4));
}

namespace {

// Whether `typed` abbreviates `full`: its letters and digits, in upper case,
// come in that order in full's, starting with the same one.
bool abbreviates(const std::string& typed, const std::string& full) {
  // Reduces a text to upper-case letters, digits and bytes from 0x80 up, where CP437 has its
  // accented letters. Dots, spaces and hyphens then make no difference.
  auto marks = [](const std::string& s) {
    std::string m;
    for (char c : s) {
      uint8_t u = cp437::upper(uint8_t(c));
      if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80) m += char(u);
    }
    return m;
  };
  const std::string t = marks(typed), f = marks(full);
  if (t.empty() || f.empty() || t[0] != f[0]) return false;
  // Walks the full text once and moves on in the typed one at each match; it is an abbreviation if
  // the typed text is used up. "Mtgmry" passes for "Montgomery", while "Mxy" stops at the x and
  // fails.
  size_t j = 0;
  for (char c : f)
    if (j < t.size() && c == t[j]) ++j;
  return j == t.size();
}

std::string nameKey(const data::MNA_RECORD& r) { return upper(r.LNAME.str() + r.FNAME.str()); }

// Makes NAMEK unique: a colliding first name gets the middle initial, then
// the member code.
void qualifyNames(std::vector<Mapped>& ms, ImportPlan& plan) {
  for (int round = 0; round < 2; ++round) {
    // Counted afresh in each round, so a name the middle initial has made unique is left alone in
    // the second round. All members sharing a name are changed, not just the later ones.
    std::unordered_map<std::string, int> count;
    for (auto& m : ms) ++count[nameKey(m.m.rec)];
    bool any = false;
    for (auto& m : ms) {
      if (count[nameKey(m.m.rec)] < 2) continue;
      any = true;
      std::string f = m.m.rec.FNAME.clip();
      std::string add = round == 0 ? (m.middle.empty() ? "" : " " + m.middle.substr(0, 1) + ".")
                                   : " " + m.m.rec.MCODE.clip();
      // Without a middle name there is nothing to add in the first round. If the name still
      // clashes, the second round adds the member code.
      if (add.empty()) continue;
      // FNAME holds 14 characters, and the name is cut so that the addition always fits. " TX05"
      // takes 5 and leaves 9, so Christopher becomes "Christoph TX05". The inner min keeps the
      // unsigned subtraction from wrapping round.
      f = f.substr(0, std::min(f.size(), size_t(14) - std::min(size_t(14), add.size()))) + add;
      m.m.rec.FNAME = f;
      plan.qualified.push_back(m.who + ": first name stored as \"" + utf(f) + "\"");
    }
    if (!any) break;
  }
}

// ---- Committees ------------------------------------------------------------

const char* kChamberWord[] = {"Senate", "House", "Joint"};
// One index serves kChamberWord, the first characters of committee codes and the BODY letters
// "SHJ"; their orders must agree.
int chamberIndex(const std::string& type) { return type == "senate" ? 0 : type == "house" ? 1 : 2; }

char typeCode(const std::string& fullName, const std::string& type) {
  const std::string up = upper(fullName);
  // The order decides when several words occur: a joint select committee is L, because its name is
  // looked at before its chamber. J and S are what remains when no word fits.
  if (up.find("COMMISSION") != std::string::npos) return 'C';
  if (up.find("CAUCUS") != std::string::npos) return 'K';
  if (up.find("SELECT") != std::string::npos) return 'L';
  if (up.find("SPECIAL") != std::string::npos) return 'P';
  if (type == "joint") return 'J';
  return 'S';
}

const char* typeName(char c) {
  switch (c) {
    case 'S': return "Standing";
    case 'L': return "Select";
    case 'P': return "Special";
    case 'J': return "Joint";
    case 'C': return "Commission";
    case 'K': return "Caucus";
  }
  return "Other";
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Replaces the first whole-word occurrence of from (case as given).
std::string replaceWord(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1)) {
    // A letter just before or after the match rejects it, so Government is not replaced inside
    // Governmental. The test is waived on a side where the searched text itself has no letter,
    // which is what lets " and " match between words.
    bool startOk = p == 0 || !isLetter(s[p - 1]) || !isLetter(from.front());
    size_t e = p + from.size();
    bool endOk = e >= s.size() || !isLetter(s[e]) || !isLetter(from.back());
    if (startOk && endOk) return s.replace(p, from.size(), to);
  }
  return s;
}

}  // namespace

std::string shortCommitteeName(const std::string& name, bool subcommittee) {
  // "Senate Committee on Agriculture, Nutrition, and Forestry" becomes "Agriculture, Nutrition,
  // and Forestry". One chamber word, one kind of committee and one "the" are taken off, in that
  // order. codeCommittees also sorts by the result, so a change here can give committees other
  // codes.
  std::string s = trim(name);
  static const char* const kLead[] = {"United States Senate ", "Senate ", "House ", "Joint "};
  for (const char* p : kLead)
    if (startsWithNoCase(s, p)) { s = s.substr(strlen(p)); break; }
  static const char* const kKind[] = {"Permanent Select Committee on ", "Select Committee on ",
                                      "Special Committee on ", "Committee of Congress on ",
                                      "Committee on ", "Subcommittee on "};
  // A subcommittee loses its prefix only when it starts with "Subcommittee on"; any other wording
  // is taken as part of its own name and left whole.
  if (!subcommittee || startsWithNoCase(s, "Subcommittee on "))
    for (const char* p : kKind)
      if (startsWithNoCase(s, p)) { s = s.substr(strlen(p)); break; }
  if (startsWithNoCase(s, "the ")) s = s.substr(4);
  return s;
}

std::string abbreviateToFit(std::string s, size_t width) {
  static const std::pair<const char*, const char*> kAbbrev[] = {
      {"United States", "U.S."},         {"Artificial Intelligence", "AI"},
      {"Chinese Communist Party", "CCP"}, {"Departments", "Depts."},
      {"Department", "Dept."},           {"Administration", "Admin."},
      {"Development", "Dev."},           {"Government", "Govt."},
      {"International", "Intl."},        {"Environmental", "Env."},
      {"Environment", "Env."},           {"Technology", "Tech."},
      {"Management", "Mgmt."},           {"Subcommittee", "Subcmte."},
      {"Committee", "Cmte."},            {"Related Agencies", "Rel. Agencies"},
      {" and ", " & "}};
  for (const auto& [from, to] : kAbbrev) {
    // Abbreviates one word at a time and stops as soon as the text fits, so short names stay as
    // they are. An entry whose replacement contained its own search word would match again and
    // again without end, so none may be added.
    while (s.size() > width) {
      std::string t = replaceWord(s, from, to);
      if (t == s) break;
      s = t;
    }
    if (s.size() <= width) break;
  }
  return s;
}

std::string fitName(const std::string& name, size_t width, bool* cut) {
  // Abbreviating comes first and does not count as a cut; *cut is set only if the text is still
  // too long after it.
  std::string s = abbreviateToFit(name, width);
  *cut = s.size() > width;
  if (!*cut) return s;
  // Cut after the last list item (comma) that fits, or else the last word,
  // without a dangling comma, "&" or "and".
  std::string t = s.substr(0, width + 1);
  // One character more than fits is looked at, so a word ending exactly at the width is kept
  // whole. A break in the first half is refused, as it would lose too much. At width 16, "Trade,
  // Customs and" has its comma at 5, too early, and its last space at 14, giving "Trade, Customs".
  size_t comma = t.rfind(',');
  size_t sp = t.find_last_of(' ');
  if (comma != std::string::npos && comma >= width / 2) t = t.substr(0, comma);
  else if (sp != std::string::npos && sp > width / 2) t = t.substr(0, sp);
  else t = s.substr(0, width);
  // Removing a word can bare a comma and the other way round, so both are repeated until nothing
  // changes: "Water, and" becomes "Water," and then "Water". The comparison begins with the space,
  // so the end of a longer word is not taken for one of these.
  for (bool again = true; again;) {
    again = false;
    while (!t.empty() && (t.back() == ' ' || t.back() == ',' || t.back() == '&' ||
                          t.back() == ';' || t.back() == '-'))
      t.pop_back();
    for (const char* w : {" and", " the", " of"}) {
      size_t n = strlen(w);
      if (t.size() > n && t.compare(t.size() - n, n, w) == 0) {
        t.resize(t.size() - n);
        again = true;
      }
    }
  }
  return t;
}

bool readRoster(const std::string& legislators, const std::string& committees,
                const std::string& membership, Roster& out, std::string* error) {
  // The result starts empty. After a failure it may hold the part read so far, so callers must go
  // by the return value.
  out = Roster{};
  try {
    // The three files are parsed at the same time: parsing is most of the
    // import's time.
    auto a = std::async(std::launch::async, loadYaml, legislators);
    auto b = std::async(std::launch::async, loadYaml, committees);
    auto c = std::async(std::launch::async, loadYaml, membership);
    // get() waits and throws again whatever its thread threw. The files are collected in a fixed
    // order, so with faults in several of them the same one is reported each time.
    YAML::Node la = a.get(), cb = b.get(), mc = c.get();
    readLegislators(legislators, la, out);
    readCommittees(committees, cb, out);
    readMembership(membership, mc, out);
    // Needs all three parts, hence last; each reader before it can judge only its own file.
    checkWhole(out, legislators, committees, membership);
  } catch (const YamlFault& f) {
    if (error) *error = f.text;
    return false;
  } catch (const YAML::Exception& e) {
    // Errors of the YAML library that loadYaml did not turn into a YamlFault, such as a committee
    // id that cannot be read as text.
    if (error) *error = "YAML: " + std::string(e.what());
    return false;
  }
  return true;
}

namespace {

// ---- The import's steps ------------------------------------------------------

// States the members need: a code the roster uses that STATESCG lacks is added,
// named by its code.
void addMissingStates(const Roster& roster, ImportPlan& plan) {
  std::set<std::string> known;
  for (const auto& s : plan.ref.states) known.insert(upper(s.STCODE.clip()));
  for (const auto& m : roster.members) {
    std::string code = upper(m.state);
    // insert succeeds the first time a code is met, so a state with many members is added and
    // reported once.
    if (known.insert(code).second) {
      data::STA_RECORD r{};
      r.STCODE = code;
      r.STNAME = code;
      plan.ref.states.push_back(r);
      plan.statesChanged = true;
      plan.refAdded.push_back("STATESCG: " + code + " (named by its code; give it its name)");
    }
  }
}

// The roster's members as records with unique member codes and names.
std::vector<Mapped> mapMembers(const Roster& roster, ImportPlan& plan) {
  std::vector<Mapped> mapped;
  for (const auto& r : roster.members) mapped.push_back(mapMember(r, plan));
  // Two senators of a state with the same rank: the second becomes the other.
  {
    std::unordered_map<std::string, int> seen;
    for (auto& m : mapped) {
      std::string code = m.m.rec.MCODE.clip();
      // A second senator with TXSR is stored as TXJR, provided no earlier member holds that code.
      // If both are taken the code stays, and the step below leaves the member out.
      if (seen[code]++ && m.m.rec.BODY == "S") {
        std::string other = code.substr(0, 2) + (code.substr(2) == "SR" ? "JR" : "SR");
        if (!seen.count(other)) {
          m.m.rec.MCODE = other;
          ++seen[other];
          plan.qualified.push_back(m.who + ": member code " + code + " taken, stored as " + other);
        }
      }
    }
  }
  // MCODEK is unique: a member whose code is already held is left out.
  std::unordered_map<std::string, std::string> holder;
  std::vector<Mapped> kept;
  for (auto& m : mapped) {
    // The first holder in roster order keeps the code. Comparing in upper case follows the way
    // codes are compared elsewhere in the import.
    auto [it, fresh] = holder.emplace(upper(m.m.rec.MCODE.clip()), m.who);
    if (fresh) {
      kept.push_back(std::move(m));
      continue;
    }
    // The id lets planMemberships count this member's seats as left out, apart from those of
    // people it does not know.
    plan.leftOutIds.push_back(m.m.rec.FIELD5.clip());
    plan.leftOut.push_back(m.who + ": member code " + m.m.rec.MCODE.clip() +
                                " is already held by " + it->second);
  }
  // Comes after the clashing members are gone, so no name is lengthened for the sake of someone
  // not stored. The member codes are final by now, and the second round puts them into names.
  qualifyNames(kept, plan);
  return kept;
}

// The members of the plan: each current member the roster still names (by
// roster id) takes the roster's fields and keeps the office's; the others are
// removed; the roster's new members follow in name order.
void mergeMembers(const std::vector<Mapped>& mapped, const std::vector<Member>& current,
                  ImportPlan& plan) {
  std::unordered_map<std::string, size_t> byId;
  for (size_t i = 0; i < mapped.size(); ++i) byId[mapped[i].m.rec.FIELD5.clip()] = i;
  std::vector<bool> matched(mapped.size(), false);
  std::unordered_map<std::string, int> nameCount;  // NAMEK is unique
  // Counts the names as they will be stored, already qualified; keepTyped below consults and
  // updates it.
  for (const auto& m : mapped) ++nameCount[nameKey(m.m.rec)];
  for (const Member& old : current) {
    auto it = byId.find(old.rec.FIELD5.clip());
    // Three cases leave the folder here: no roster id, an id the roster no longer has, and a
    // second record with an id already matched. Members typed by the office are among the first,
    // and planWithOfficeWork takes them back out of these lists.
    if (old.rec.FIELD5.isBlank() || it == byId.end() || matched[it->second]) {
      plan.removed.push_back(utf(old.rec.FNAME.clip()) + " " + utf(old.rec.LNAME.clip()) + " (" +
                             old.rec.MCODE.clip() + ")");
      // Pushed together with the line in plan.removed, so the same index in both lists means the
      // same member; keepOfficeMembers depends on it.
      plan.departed.push_back(old);
      continue;
    }
    matched[it->second] = true;
    Member keep = old;
    const Mapped& mm = mapped[it->second];
    takeRosterFields(keep.rec, mm.m.rec);
    // A value the roster has too long for its field, which the office has
    // shortened by hand (an abbreviation of the roster's value), stays as
    // the office typed it.
    auto keepTyped = [&](auto& field, const auto& typed, const char* name) {
      // The office's text is kept under three conditions: the roster's value was cut, the two
      // differ, and the typed text abbreviates the full value. If one fails, the roster's value
      // stands, so a real change of name still comes through.
      auto c = mm.cutAt.find(name);
      if (c == mm.cutAt.end() || typed.view() == field.view() ||
          !abbreviates(typed.clip(), c->second.full))
        return;
      const std::string n = name;
      if (n == "LNAME" || n == "FNAME") {
        // Tries the typed name together with the other half as it now stands, before the record is
        // touched. If the resulting name is already in use the roster's value stays; otherwise the
        // counts are moved from the old name to the new, so that the next member is tested against
        // the names as they are now.
        data::MNA_RECORD trial = keep.rec;
        if (n == "LNAME") trial.LNAME = old.rec.LNAME;
        else trial.FNAME = old.rec.FNAME;
        if (nameCount[nameKey(trial)] > 0) return;  // another member has that name
        --nameCount[nameKey(keep.rec)];
        ++nameCount[nameKey(trial)];
      }
      field = typed;
      plan.cut[c->second.entry] += "; kept as the office typed it: \"" + utf(typed.clip()) + "\"";
    };
    keepTyped(keep.rec.LNAME, old.rec.LNAME, "LNAME");
    keepTyped(keep.rec.FNAME, old.rec.FNAME, "FNAME");
    keepTyped(keep.rec.ROOM, old.rec.ROOM, "ROOM");
    // After keepTyped, so a value that was put back is not reported as changed.
    describeChanges(old.rec, keep.rec, plan.changed);
    plan.members.push_back(keep);
    // Together with the order of insertion this marks where the new members begin in plan.members.
    // Nothing may be put among the kept ones later without counting it.
    ++plan.keptMembers;
  }
  std::vector<size_t> fresh;
  for (size_t i = 0; i < mapped.size(); ++i)
    if (!matched[i]) fresh.push_back(i);
  // New members are sorted by last and first name, so the order of the roster file does not affect
  // where they are added.
  std::sort(fresh.begin(), fresh.end(), [&](size_t a, size_t b) {
    return nameKey(mapped[a].m.rec) < nameKey(mapped[b].m.rec);
  });
  for (size_t i : fresh) {
    plan.members.push_back(mapped[i].m);
    const auto& r = mapped[i].m.rec;
    plan.added.push_back(utf(r.FNAME.clip()) + " " + utf(r.LNAME.clip()) + " (" + r.MCODE.clip() + ")");
  }
  for (const auto& m : plan.members) (m.rec.BODY == "S" ? plan.senators : plan.representatives)++;
}

// A committee or subcommittee on its way to a CNAMES record.
struct Entry {
  // Both pointers lead into the Roster given to planImport, so entries must not outlive it. sub is
  // null for a main committee.
  const RosterCommittee* c;
  const RosterCommittee::Sub* sub;
  // The shortened name, then the additions nameCommittees tries when names clash: the chamber
  // first, and for a subcommittee its main committee next. A main committee has the chamber in
  // both.
  std::string base, qual1, qual2;  // CP437
  std::string code;
  char type;
  int chamber;
};

// Committee codes: per chamber, the committees with subcommittees first,
// then those without, each group by shortened name.  Fills codeOfId (roster
// id -> CCODE) and adds the committee types the committees need.
std::vector<Entry> codeCommittees(const Roster& roster, ImportPlan& plan,
                                  std::unordered_map<std::string, std::string>& codeOfId) {
  std::set<char> knownTypes;
  for (const auto& t : plan.ref.ctypes) knownTypes.insert(char(cp437::upper(uint8_t(t.TCODE[0]))));
  auto needType = [&](char c) {
    // Adds a type the first time a committee needs it and its table lacks it. The plan's flag
    // tells that the table was changed.
    if (knownTypes.insert(c).second) {
      data::CTY_RECORD t{};
      t.TCODE = std::string(1, c);
      t.TNAME = typeName(c);
      plan.ref.ctypes.push_back(t);
      plan.ctypesChanged = true;
      plan.refAdded.push_back(std::string("CTYPES: ") + c + " " + typeName(c));
    }
  };
  std::vector<Entry> entries;
  static const char kSecond[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char kThird[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Each chamber has three first characters of its own, so codes of different chambers cannot
  // clash. freePrefix and freeSubcode in office.cpp use the same alphabets and must be changed
  // along with these.
  static const char kFirst[3][4] = {"147", "258", "369"};
  for (int ch = 0; ch < 3; ++ch) {
    std::vector<const RosterCommittee*> cs;
    for (const auto& c : roster.committees)
      if (chamberIndex(c.type) == ch) cs.push_back(&c);
    // The position in this order becomes the code, so a committee added to the roster can shift
    // the codes of those after it. Stable sorting keeps equal names in file order, and the same
    // roster gives the same codes.
    std::stable_sort(cs.begin(), cs.end(), [](const RosterCommittee* a, const RosterCommittee* b) {
      bool sa = !a->subs.empty(), sb = !b->subs.empty();
      if (sa != sb) return sa;
      return upper(cp(shortCommitteeName(a->name, false))) < upper(cp(shortCommitteeName(b->name, false)));
    });
    for (size_t i = 0; i < cs.size(); ++i) {
      const RosterCommittee& c = *cs[i];
      // There are 36 second characters to each first one. Position 37 of the Senate is block 1,
      // remainder 1, and gets 4B; from position 108 on a chamber has no code left.
      size_t block = i / 36;
      if (block >= 3) {
        // The committee's id is not put into codeOfId, so planMemberships skips its seats and
        // reports them.
        plan.cut.push_back(std::string(kChamberWord[ch]) + " committee \"" + c.name +
                           "\" left out: no committee code left");
        continue;
      }
      std::string prefix = {kFirst[ch][block], kSecond[i % 36]};
      char type = typeCode(c.name, c.type);
      needType(type);
      Entry e{&c, nullptr, cp(shortCommitteeName(c.name, false)), "", "", "", type, ch};
      // Both marks sort before digits and letters in ASCII, so a main committee comes directly
      // ahead of its subcommittees: 1A. and then 1A1.
      e.code = prefix + (c.subs.empty() ? "," : ".");
      e.qual1 = e.qual2 = std::string(" (") + kChamberWord[ch] + ")";
      codeOfId[c.id] = e.code;
      const std::string mainShort = e.base;
      entries.push_back(e);
      ++plan.mainCommittees;
      std::vector<const RosterCommittee::Sub*> subs;
      for (const auto& s : c.subs) subs.push_back(&s);
      std::stable_sort(subs.begin(), subs.end(), [](auto* a, auto* b) {
        return upper(cp(shortCommitteeName(a->name, true))) < upper(cp(shortCommitteeName(b->name, true)));
      });
      for (size_t k = 0; k < subs.size(); ++k) {
        if (k >= strlen(kThird)) {
          plan.cut.push_back("subcommittee \"" + subs[k]->name + "\" of " + c.name +
                             " left out: no code left");
          continue;
        }
        Entry s{&c, subs[k], cp(shortCommitteeName(subs[k]->name, true)), "", "", "", type, ch};
        s.code = prefix + kThird[k];
        s.qual1 = std::string(" (") + kChamberWord[ch] + ")";
        // The main committee's name as a qualifier leaves the subcommittee's
        // own name at least 18 characters.
        bool mainCut = false;
        // Space and brackets take 3 characters, and the main name gets at most 55 - 18 - 3 = 34.
        // The qualifier is thus 37 at most and leaves 18. Whether the main name was cut is not
        // reported, since it is only an addition here.
        s.qual2 = " (" + fitName(mainShort, 55 - 18 - 3, &mainCut) + ")";
        // Keyed by the joined id, the form in which the membership file names a subcommittee.
        codeOfId[c.id + subs[k]->id] = s.code;
        entries.push_back(s);
        ++plan.subcommittees;
      }
    }
  }
  return entries;
}

// Names: unique and at most 55; colliding names get their qualifier.  The
// records go into the plan in code order.
void nameCommittees(const std::vector<Entry>& entries, ImportPlan& plan) {
  std::vector<std::string> names(entries.size());
  std::vector<int> level(entries.size(), 0);
  std::vector<bool> wasCut(entries.size(), false);
  // The last level uses the committee's own code, which no other entry has. The earlier ones are
  // easier to read and are tried first.
  auto qualifier = [&](const Entry& e, int lv) -> std::string {
    if (lv == 0) return "";
    if (lv == 1) return e.qual1;
    if (lv == 2) return e.qual2;
    return " (" + e.code + ")";
  };
  // Two House subcommittees called Health become "Health (House)" in the second round, still
  // clash, and in the third become "Health (Ways and Means)" and "Health (Energy and Commerce)".
  // The fourth round is needed to build the names that were raised to the last level.
  for (int round = 0; round < 4; ++round) {
    std::unordered_map<std::string, int> count;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string q = qualifier(entries[i], level[i]);
      bool cut = false;
      // The base is fitted again from the full short name each time, in the room the qualifier
      // leaves. A name that fitted at first may therefore be cut at a higher level, and wasCut
      // follows the latest attempt.
      names[i] = fitName(entries[i].base, 55 - q.size(), &cut) + q;
      wasCut[i] = cut;
      ++count[upper(names[i])];
    }
    bool any = false;
    // All holders of a clashing name move up together, so one of them does not keep the bare name
    // while another is qualified.
    for (size_t i = 0; i < entries.size(); ++i)
      if (count[upper(names[i])] > 1 && level[i] < 3) { ++level[i]; any = true; }
    if (!any) break;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    data::CNA_RECORD r{};
    const std::string full = e.sub ? e.sub->name : e.c->name;
    r.CNAME = names[i];
    if (wasCut[i])
      plan.cut.push_back("CNAMES " + e.code + ": CNAME \"" + full + "\" cut to \"" +
                         utf(r.CNAME.clip()) + "\" (55 of its " + std::to_string(cp(full).size()) +
                         " characters)");
    else if (level[i] > 0)
      plan.qualified.push_back("CNAMES " + e.code + ": \"" + utf(r.CNAME.clip()) + "\" (" + full + ")");
    r.CCODE = e.code;
    r.MAIN = e.sub ? "S" : "M";
    r.CTYPE = std::string(1, e.type);
    r.BODY = std::string(1, "SHJ"[e.chamber]);
    plan.committees.push_back(r);
  }
  // The entries come chamber by chamber, but the first characters interleave: Senate 1, House 2,
  // joint 3, Senate 4. Sorting brings them into true code order.
  std::sort(plan.committees.begin(), plan.committees.end(),
            [](const auto& a, const auto& b) { return a.CCODE.view() < b.CCODE.view(); });
}

// Memberships: one record per committee and member, in code order; POS C for
// a chair, R for the ranking member.
void planMemberships(const Roster& roster, const std::unordered_map<std::string, std::string>& codeOfId,
                     ImportPlan& plan) {
  std::unordered_map<std::string, std::string> mcodeOf;
  // Taken from the merged plan, so it holds the codes and members that will really be stored;
  // members left out are missing from it.
  for (const auto& m : plan.members) mcodeOf[m.rec.FIELD5.clip()] = m.rec.MCODE.clip();
  // The key of committee and member makes each seat unique and gives the records their order at
  // the same time.
  std::map<std::pair<std::string, std::string>, char> seats;
  std::set<std::string> skippedIds;
  const std::set<std::string> leftOut(plan.leftOutIds.begin(), plan.leftOutIds.end());
  for (const auto& [id, list] : roster.seats) {
    auto c = codeOfId.find(id);
    if (c == codeOfId.end()) {
      ++plan.skippedCommittees;
      plan.cut.push_back("memberships of unknown committee " + id + " skipped");
      continue;
    }
    for (const RosterSeat& s : list) {
      auto m = mcodeOf.find(s.bioguide);
      // Someone left out over a clash is known to the roster, so those seats are counted apart. A
      // person not known at all is listed by name below, once however many seats there are.
      if (m == mcodeOf.end() && leftOut.count(s.bioguide)) {
        ++plan.leftOutSeats;
        continue;
      }
      if (m == mcodeOf.end()) {
        ++plan.skippedSeats;
        if (skippedIds.insert(s.bioguide).second)
          plan.skippedWho.push_back(s.name + " (" + s.bioguide + ")");
        continue;
      }
      const std::string t = upper(s.title);
      char pos = ' ';
      // The title must match in full, so "Vice Chairman" is not taken for a chair and leaves the
      // position blank.
      if (t == "CHAIR" || t == "CHAIRMAN" || t == "CHAIRWOMAN" || t == "COCHAIRMAN" ||
          t == "CO-CHAIR" || t == "COCHAIR")
        pos = 'C';
      else if (t == "RANKING MEMBER")
        pos = 'R';
      auto [it, inserted] = seats.emplace(std::make_pair(c->second, m->second), pos);
      if (!inserted) {
        ++plan.duplicateSeats;
        // A seat listed twice becomes one record, and a title fills a blank but does not replace
        // another: blank and then Chair gives C, while Chair and then Ranking Member stays C.
        if (it->second == ' ') it->second = pos;
      }
    }
  }
  for (const auto& [k, pos] : seats) {
    data::M2C_RECORD r{};
    r.CCODE = k.first;
    r.MCODE = k.second;
    r.POS = std::string(1, pos);
    plan.memberships.push_back(r);
  }
}

}  // namespace

ImportPlan planImport(const Roster& roster, const std::vector<Member>& current,
                      const Reference& ref) {
  ImportPlan plan;
  // The reference tables are copied, and states, buildings and committee types are added to the
  // copy; the caller's own stay as they were.
  plan.ref = ref;
  addMissingStates(roster, plan);
  // mapMembers runs first as the argument and settles codes and names, then mergeMembers joins the
  // result with the folder. In the same way the committees below are coded before they are named,
  // and memberships come last because they need both sets of codes.
  mergeMembers(mapMembers(roster, plan), current, plan);
  std::unordered_map<std::string, std::string> codeOfId;
  nameCommittees(codeCommittees(roster, plan, codeOfId), plan);
  planMemberships(roster, codeOfId, plan);
  return plan;
}

std::string summaryText(const ImportPlan& p, bool dryRun) {
  std::string s;
  // Names and values come from the roster: shown, never raw.
  auto line = [&](const std::string& t) { s += data::shown(t) + "\n"; };
  auto list = [&](const std::string& title, const std::vector<std::string>& v) {
    // The count is printed for an empty list too, so a section with 0 tells the reader that the
    // check was made. Sections for rarer events are guarded by the caller and vanish when empty.
    line(title + ": " + std::to_string(v.size()));
    for (const auto& x : v) line("  " + x);
  };
  line(dryRun ? "Import summary (dry run: nothing written)" : "Import summary");
  line("Members: " + std::to_string(p.members.size()) + " (" + std::to_string(p.senators) +
       " senators, " + std::to_string(p.representatives) + " representatives and delegates)");
  line("Committees: " + std::to_string(p.mainCommittees) + " main committees, " +
       std::to_string(p.subcommittees) + " subcommittees");
  line("Memberships: " + std::to_string(p.memberships.size()));
  list("Added members", p.added);
  if (!p.committeeChanges.empty()) list("Committee changes", p.committeeChanges);
  list("Changed fields", p.changed);
  list("Removed members (with their memberships)", p.removed);
  // The line is printed when a file name has been put into the plan; planImport does not set one.
  if (!p.departedFile.empty())
    line("  What the office wrote about them (notes, nickname, staff, tag...) is saved in " + p.departedFile);
  list("The office's own members (no roster id; never removed by an import)", p.officeMembers);
  list("The office's own committees (codes the roster does not use), kept", p.officeCommittees);
  if (!p.droppedMemberships.empty()) list("Memberships removed with their member", p.droppedMemberships);
  list("Cut values (shorten them by hand if need be)", p.cut);
  list("Qualified names", p.qualified);
  if (!p.leftOut.empty()) list("Members left out", p.leftOut);
  list("Reference codes added", p.refAdded);
  line("Skipped memberships of people not in the legislators file: " +
       std::to_string(p.skippedSeats));
  for (const auto& x : p.skippedWho) line("  " + x);
  // These seats belong to members listed above as left out, so their number alone is given here.
  if (p.leftOutSeats)
    line("Skipped memberships of the members left out: " + std::to_string(p.leftOutSeats));
  if (p.duplicateSeats) line("Duplicate memberships merged: " + std::to_string(p.duplicateSeats));
  return s;
}

}  // namespace kivo::kivodb
