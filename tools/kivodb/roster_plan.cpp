// The roster mapped onto records: members, reference codes, memberships; the
// import's plan put together from its steps.
#include <algorithm>
#include <set>
#include <string_view>

#include "runtime/base/cp437.h"
#include "tools/kivodb/roster.h"
#include "tools/kivodb/roster_steps.h"

namespace kivo::kivodb {
namespace detail {

std::string cp(const std::string& utf8) {
  auto r = cp437::fromUtf8(utf8);
  if (r) return *r;
  // A character the PC set does not have: keep what it can show.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = uint8_t(utf8[i]);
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

std::string nameKey(const data::MNA_RECORD& r) { return upper(r.LNAME.str() + r.FNAME.str()); }

}  // namespace detail

namespace {
using namespace detail;

std::string digitsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// ---- Members ---------------------------------------------------------------

// The roster's texts are scanned as plain strings, never with a regular
// expression: std::regex recurses once per character of its input, so a
// field of some ten thousand characters would overflow the stack.

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// The words of s, as separated by white space.
std::vector<std::string_view> wordsOf(std::string_view s) {
  std::vector<std::string_view> w;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isSpace(s[j])) ++j;
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (cp437::upper(uint8_t(a[i])) != cp437::upper(uint8_t(b[i]))) return false;
  return true;
}

// The building's word and chamber in "... Rayburn House Office Building ...":
// the letters ending the word before "House" or "Senate", "Office" and a
// word starting with "Building".
bool buildingNamed(std::string_view office, std::string& word, std::string& chamber) {
  const std::vector<std::string_view> w = wordsOf(office);
  for (size_t i = 0; i + 3 < w.size(); ++i) {
    if (!(sameLetters(w[i + 1], "House") || sameLetters(w[i + 1], "Senate")) || !sameLetters(w[i + 2], "Office") ||
        w[i + 3].size() < 8 || !sameLetters(w[i + 3].substr(0, 8), "Building"))
      continue;
    size_t from = w[i].size();
    while (from > 0 && isLetter(w[i][from - 1])) --from;
    if (from == w[i].size()) continue;
    word = std::string(w[i].substr(from));
    chamber = std::string(w[i + 1]);
    return true;
  }
  return false;
}

// The four digits of the first ZIP+4 code ("20515-0501") in s, or 0.
int16_t zipPlusFour(std::string_view s) {
  for (size_t dash = 5; dash + 4 < s.size(); ++dash) {
    if (s[dash] != '-') continue;
    bool digits = true;
    for (size_t i = dash - 5; i < dash + 5; ++i)
      if (i != dash) digits = digits && isDigit(s[i]);
    const bool alone = (dash == 5 || !isWordChar(s[dash - 6])) && (dash + 5 == s.size() || !isWordChar(s[dash + 5]));
    if (digits && alone) return int16_t(std::stoi(std::string(s.substr(dash + 1, 4))));
  }
  return 0;
}

char buildingCode(const std::string& office, Reference& ref, bool& changed,
                  std::vector<std::string>& refAdded) {
  // The building is named by the word before "House/Senate Office Building"
  // (or "Capitol"); its code is the BUILDS record whose name starts with it.
  std::string word, full, chamber;
  if (buildingNamed(office, word, chamber)) {
    full = word + " " + chamber + " Office Building";
  } else if (upper(office).find("CAPITOL") != std::string::npos) {
    word = "Capitol";
    full = "The Capitol";
  } else {
    return ' ';
  }
  const std::string up = upper(word);
  for (const auto& b : ref.builds) {
    std::string name = upper(b.BNAME.clip());
    if (name.rfind("THE ", 0) == 0) name = name.substr(4);
    if (name.rfind(up, 0) == 0) return b.BCODE[0];
  }
  // Not in BUILDS: add it under its first free letter.
  std::set<char> used;
  for (const auto& b : ref.builds) used.insert(char(cp437::upper(uint8_t(b.BCODE[0]))));
  char code = char(cp437::upper(uint8_t(word[0])));
  if (used.count(code))
    for (char c = 'A'; c <= 'Z'; ++c)
      if (!used.count(c)) { code = c; break; }
  if (used.count(code)) return ' ';
  data::BLD_RECORD r{};
  r.BCODE = std::string(1, code);
  r.BNAME = full;
  ref.builds.push_back(r);
  changed = true;
  refAdded.push_back(std::string("BUILDS: ") + code + " " + full);
  return code;
}

Mapped mapMember(const RosterMember& r, ImportPlan& plan) {
  Mapped out;
  data::MNA_RECORD& rec = out.m.rec;
  std::string first = cp(r.first), nick = cp(r.nickname);
  // "James (Jim)": the nickname in parentheses.
  if (auto open = first.find('('); open != std::string::npos) {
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
  rec.TAG = "N";
  if (r.party == "Republican") rec.PARTY = "R";
  else if (r.party == "Democrat") rec.PARTY = "D";
  else rec.PARTY = std::string(1, char(cp437::upper(uint8_t(cp(r.party)[0]))));
  rec.STATE = upper(r.state);
  std::string seat;
  if (sen) seat = r.stateRank == "junior" ? "JR" : "SR";
  else if (r.district == 0) seat = "AL";
  else seat = (r.district < 10 ? "0" : "") + std::to_string(r.district);
  rec.MCODE = upper(r.state) + seat;
  rec.SEX = r.gender == "F" ? "F" : r.gender == "M" ? "M" : "";
  std::string phone = digitsOf(r.phone);
  rec.PHONE = phone.size() >= 4 ? phone.substr(phone.size() - 4) : phone;
  std::string office = r.office.empty() ? r.address : r.office;
  if (!office.empty()) {
    std::string room = office.substr(0, office.find(' '));
    if (room.find_first_of("0123456789") != std::string::npos)
      put(rec.ROOM, cp(room), "ROOM");
    char b = buildingCode(office, plan.ref, plan.buildsChanged, plan.refAdded);
    rec.BLDG = std::string(1, b);
  }
  rec.ZIP4 = zipPlusFour(r.address);
  return out;
}

// Makes NAMEK unique: a colliding first name gets the middle initial, then
// the member code.
void qualifyNames(std::vector<Mapped>& ms, ImportPlan& plan) {
  for (int round = 0; round < 2; ++round) {
    std::unordered_map<std::string, int> count;
    for (auto& m : ms) ++count[nameKey(m.m.rec)];
    bool any = false;
    for (auto& m : ms) {
      if (count[nameKey(m.m.rec)] < 2) continue;
      any = true;
      std::string f = m.m.rec.FNAME.clip();
      std::string add = round == 0 ? (m.middle.empty() ? "" : " " + m.middle.substr(0, 1) + ".")
                                   : " " + m.m.rec.MCODE.clip();
      if (add.empty()) continue;
      f = f.substr(0, std::min(f.size(), size_t(14) - std::min(size_t(14), add.size()))) + add;
      m.m.rec.FNAME = f;
      plan.qualified.push_back(m.who + ": first name stored as \"" + utf(f) + "\"");
    }
    if (!any) break;
  }
}

// ---- The import's steps ------------------------------------------------------

// States the members need: a code the roster uses that STATESCG lacks is added,
// named by its code.
void addMissingStates(const Roster& roster, ImportPlan& plan) {
  std::set<std::string> known;
  for (const auto& s : plan.ref.states) known.insert(upper(s.STCODE.clip()));
  for (const auto& m : roster.members) {
    std::string code = upper(m.state);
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
    auto [it, fresh] = holder.emplace(upper(m.m.rec.MCODE.clip()), m.who);
    if (fresh) {
      kept.push_back(std::move(m));
      continue;
    }
    plan.leftOutIds.push_back(m.m.rec.FIELD5.clip());
    plan.leftOut.push_back(m.who + ": member code " + m.m.rec.MCODE.clip() +
                                " is already held by " + it->second);
  }
  qualifyNames(kept, plan);
  return kept;
}

// Memberships: one record per committee and member, in code order; POS C for
// a chair, R for the ranking member.
void planMemberships(const Roster& roster, const std::unordered_map<std::string, std::string>& codeOfId,
                     ImportPlan& plan) {
  std::unordered_map<std::string, std::string> mcodeOf;
  for (const auto& m : plan.members) mcodeOf[m.rec.FIELD5.clip()] = m.rec.MCODE.clip();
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
      if (t == "CHAIR" || t == "CHAIRMAN" || t == "CHAIRWOMAN" || t == "COCHAIRMAN" ||
          t == "CO-CHAIR" || t == "COCHAIR")
        pos = 'C';
      else if (t == "RANKING MEMBER")
        pos = 'R';
      auto [it, inserted] = seats.emplace(std::make_pair(c->second, m->second), pos);
      if (!inserted) {
        ++plan.duplicateSeats;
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
  using namespace detail;
  ImportPlan plan;
  plan.ref = ref;
  addMissingStates(roster, plan);
  mergeMembers(mapMembers(roster, plan), current, plan);
  std::unordered_map<std::string, std::string> codeOfId;
  planCommittees(roster, plan, codeOfId);
  planMemberships(roster, codeOfId, plan);
  return plan;
}

}  // namespace kivo::kivodb
