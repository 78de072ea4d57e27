// The roster's committees as CNAMES records: their codes by chamber and
// order, their names shortened to fit and qualified where they collide.
#include <algorithm>
#include <cstring>
#include <set>

#include "runtime/base/cp437.h"
#include "tools/kivodb/roster.h"
#include "tools/kivodb/roster_steps.h"

namespace kivo::kivodb {
namespace {
using namespace detail;

bool startsWithNoCase(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && upper(s.substr(0, p.size())) == upper(p);
}

// ---- Committees ------------------------------------------------------------

const char* kChamberWord[] = {"Senate", "House", "Joint"};
// The result also indexes kChamberWord, kFirst and the "SHJ" letters, so all of them must keep the
// order Senate, House, Joint.
int chamberIndex(const std::string& type) { return type == "senate" ? 0 : type == "house" ? 1 : 2; }

// Needs the full name, because shortening drops words such as "Select Committee on". The first
// match wins: a joint select committee gets 'L', and 'J' is left for joint committees with none of
// these words.
char typeCode(const std::string& fullName, const std::string& type) {
  const std::string up = upper(fullName);
  if (up.find("COMMISSION") != std::string::npos) return 'C';
  if (up.find("CAUCUS") != std::string::npos) return 'K';
  if (up.find("SELECT") != std::string::npos) return 'L';
  if (up.find("SPECIAL") != std::string::npos) return 'P';
  if (type == "joint") return 'J';
  return 'S';
}

// Covers the codes typeCode can return. A new code there needs its name here, or it enters the
// reference table as "Other".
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
  // A boundary is checked only at an end of `from` that is a letter. "Department" is thus not
  // replaced inside "Departments", while " and " brings its own spaces. With no match the text
  // returns unchanged, which abbreviateToFit takes as its signal to move on.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1)) {
    bool startOk = p == 0 || !isLetter(s[p - 1]) || !isLetter(from.front());
    size_t e = p + from.size();
    bool endOk = e >= s.size() || !isLetter(s[e]) || !isLetter(from.back());
    if (startOk && endOk) return s.replace(p, from.size(), to);
  }
  return s;
}

}  // namespace

// Strips at most one chamber, one kind of committee and one article, in that order. "House
// Committee on the Judiciary" becomes "Committee on the Judiciary", then "the Judiciary", then
// "Judiciary".
std::string shortCommitteeName(const std::string& name, bool subcommittee) {
  std::string s = trim(name);
  static const char* const kLead[] = {"United States Senate ", "Senate ", "House ", "Joint "};
  for (const char* p : kLead)
    if (startsWithNoCase(s, p)) { s = s.substr(strlen(p)); break; }
  static const char* const kKind[] = {"Permanent Select Committee on ", "Select Committee on ",
                                      "Special Committee on ", "Committee of Congress on ",
                                      "Committee on ", "Subcommittee on "};
  // A subcommittee loses this wording only if it starts with "Subcommittee on "; other
  // subcommittee names keep their opening words.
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
  // Table order is the order of preference, and work stops as soon as the name fits, so a name is
  // shortened no more than needed. Each pass replaces one occurrence, and the result may still be
  // too long.
  for (const auto& [from, to] : kAbbrev) {
    while (s.size() > width) {
      std::string t = replaceWord(s, from, to);
      if (t == s) break;
      s = t;
    }
    if (s.size() <= width) break;
  }
  return s;
}

std::string detail::fitName(const std::string& name, size_t width, bool* cut) {
  std::string s = abbreviateToFit(name, width);
  *cut = s.size() > width;
  if (!*cut) return s;
  // Cut after the last list item (comma) that fits, or else the last word,
  // without a dangling comma, "&" or "and".
  std::string t = s.substr(0, width + 1);
  // `t` holds one byte more than fits, so a comma or space right after the last allowed byte still
  // counts as a break. For "Energy and Water" at width 10, abbreviation gives "Energy & Water",
  // `t` is "Energy & Wa", the cut leaves "Energy &" and the cleanup leaves "Energy".
  size_t comma = t.rfind(',');
  size_t sp = t.find_last_of(' ');
  // A comma in the first half is ignored, since cutting there would throw away too much of the
  // name.
  if (comma != std::string::npos && comma >= width / 2) t = t.substr(0, comma);
  else if (sp != std::string::npos && sp > width / 2) t = t.substr(0, sp);
  else t = s.substr(0, width);
  // Repeats because removing one ending can expose another: "Health, and the" loses " the", then "
  // and", then the comma.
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

namespace {

// A committee or subcommittee on its way to a CNAMES record.
struct Entry {
  // Points into the Roster, which must outlive the entries. `sub` is null for a main committee.
  const RosterCommittee* c;
  const RosterCommittee::Sub* sub;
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
  // Types already in the table are compared by upper-case first character, so a lower-case code is
  // not added a second time.
  for (const auto& t : plan.ref.ctypes) knownTypes.insert(char(cp437::upper(uint8_t(t.TCODE[0]))));
  auto needType = [&](char c) {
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
  // A code is three characters: chamber and block, position in the block, then the subcommittee. A
  // main committee ends in "." if it has subcommittees and "," if not. The third House committee
  // with subcommittees is "2C." and its first subcommittee "2C1".
  static const char kSecond[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char kThird[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char kFirst[3][4] = {"147", "258", "369"};
  for (int ch = 0; ch < 3; ++ch) {
    std::vector<const RosterCommittee*> cs;
    for (const auto& c : roster.committees)
      if (chamberIndex(c.type) == ch) cs.push_back(&c);
    // Codes follow from position in this order, so a new or renamed committee can shift the codes
    // after it. Look codes up through codeOfId instead of assuming they last from one import to
    // the next.
    std::stable_sort(cs.begin(), cs.end(), [](const RosterCommittee* a, const RosterCommittee* b) {
      bool sa = !a->subs.empty(), sb = !b->subs.empty();
      if (sa != sb) return sa;
      return upper(cp(shortCommitteeName(a->name, false))) < upper(cp(shortCommitteeName(b->name, false)));
    });
    for (size_t i = 0; i < cs.size(); ++i) {
      const RosterCommittee& c = *cs[i];
      // Each chamber has three blocks of 36, so 108 committees at most. House index 36 falls in
      // block 1 at position 0 and gets the prefix "5A".
      size_t block = i / 36;
      if (block >= 3) {
        plan.cut.push_back(std::string(kChamberWord[ch]) + " committee \"" + c.name +
                           "\" left out: no committee code left");
        // Skips the subcommittees as well, and none of these ids enter codeOfId.
        continue;
      }
      std::string prefix = {kFirst[ch][block], kSecond[i % 36]};
      char type = typeCode(c.name, c.type);
      needType(type);
      Entry e{&c, nullptr, cp(shortCommitteeName(c.name, false)), "", "", "", type, ch};
      e.code = prefix + (c.subs.empty() ? "," : ".");
      // Both qualifiers are the same for a main committee, so if the chamber does not settle a
      // clash, only the code will.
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
        // The 3 is for the space and parentheses: 34 characters of main name make a qualifier of
        // at most 37, and 55 - 37 leaves 18. Shortening inside the qualifier is not reported.
        s.qual2 = " (" + fitName(mainShort, 55 - 18 - 3, &mainCut) + ")";
        // Keyed by the full id, committee id plus the subcommittee's part, as the membership lists
        // are.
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
  auto qualifier = [&](const Entry& e, int lv) -> std::string {
    if (lv == 0) return "";
    if (lv == 1) return e.qual1;
    if (lv == 2) return e.qual2;
    // Codes differ between entries, so this last step tells apart names that the chamber and main
    // committee could not.
    return " (" + e.code + ")";
  };
  // A level can rise three times, from none to chamber to main committee to code, and the fourth
  // round builds the names for the last rise.
  for (int round = 0; round < 4; ++round) {
    std::unordered_map<std::string, int> count;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string q = qualifier(entries[i], level[i]);
      bool cut = false;
      // The qualifier's length is taken off first so that the whole fits in 55: " (Senate)" takes
      // 9 and leaves 46 for the name. A longer qualifier can thus cause a cut that was not needed
      // before.
      names[i] = fitName(entries[i].base, 55 - q.size(), &cut) + q;
      wasCut[i] = cut;
      ++count[upper(names[i])];
    }
    bool any = false;
    // Every entry sharing a name moves up together, ignoring case. Senate and House "Judiciary"
    // become "Judiciary (Senate)" and "Judiciary (House)", and neither keeps the bare name.
    for (size_t i = 0; i < entries.size(); ++i)
      if (count[upper(names[i])] > 1 && level[i] < 3) { ++level[i]; any = true; }
    if (!any) break;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    data::CNA_RECORD r{};
    const std::string full = e.sub ? e.sub->name : e.c->name;
    r.CNAME = names[i];
    // A name both cut and qualified is reported only as cut.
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
  // "," and "." sort before digits and letters, so a main committee comes directly before its
  // subcommittees.
  std::sort(plan.committees.begin(), plan.committees.end(),
            [](const auto& a, const auto& b) { return a.CCODE.view() < b.CCODE.view(); });
}

}  // namespace

void detail::planCommittees(const Roster& roster, ImportPlan& plan,
                            std::unordered_map<std::string, std::string>& codeOfId) {
  // Coding must come first: the names may need the code as a qualifier, and each record stores it.
  nameCommittees(codeCommittees(roster, plan, codeOfId), plan);
}

}  // namespace kivo::kivodb
