/*
 * Puts the office's own work back into an import plan that was made from the roster alone. The
 * members go first: members typed by the office are matched to roster members or kept, and a map
 * from old to new member codes is filled. The committees follow and need that map, because
 * memberships are rewritten to the codes their members now hold. Both steps change the same plan
 * in place and add to its report lists. Apart from this, departed members are turned into CSV text
 * for saving.
 */
#include "tools/kivodb/office.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "runtime/base/cp437.h"
#include "runtime/base/isodate.h"
#include "shared/data/textform.h"

namespace kivo::kivodb {
namespace {

std::string up(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = char(cp437::upper(uint8_t(c)));
  return u;
}

std::string who(const data::MNA_RECORD& r) {
  return cp437::toUtf8(r.FNAME.clip()) + " " + cp437::toUtf8(r.LNAME.clip()) + " (" + r.MCODE.clip() + ")";
}

// The tab keeps last and first name apart, so "AB" with "C" and "A" with "BC" give different keys.
std::string nameOf(const data::MNA_RECORD& r) { return up(r.LNAME.clip() + "\t" + r.FNAME.clip()); }

// Whether roster member r holds the seat the office typed for member o:
// the same last name, first name (or the roster's nickname), state and
// chamber, and for the House the same district.
bool sameSeat(const data::MNA_RECORD& o, const data::MNA_RECORD& r) {
  // The House is compared by whole member code, such as TX05, which holds the district. A
  // senator's code ends in JR or SR, and that part may differ between the office's entry and the
  // roster, so for "S" the state and names decide.
  const std::string first = up(o.FNAME.clip());
  return up(o.LNAME.clip()) == up(r.LNAME.clip()) &&
         (first == up(r.FNAME.clip()) || (!r.NICK.isBlank() && first == up(r.NICK.clip()))) &&
         up(o.STATE.clip()) == up(r.STATE.clip()) && up(o.BODY.clip()) == up(r.BODY.clip()) &&
         (up(r.BODY.clip()) == "S" || up(o.MCODE.clip()) == up(r.MCODE.clip()));
}

// The members: office-typed ones matched or kept, roster members that clash
// with a kept one left out.  Fills mcodeNow (member code before -> after)
// for every member that stays.
void keepOfficeMembers(const std::vector<Member>& current, ImportPlan& plan,
                       std::map<std::string, std::string>& mcodeNow) {
  // planImport lists the kept members first and the new ones after them, so keptMembers is also
  // the index of the first new one. Only those from here on can be matched to a member the office
  // typed.
  const size_t firstFresh = size_t(plan.keptMembers);
  std::vector<bool> claimed(plan.members.size(), false);
  std::vector<std::string> removed;
  std::vector<Member> departed, unmatched;
  for (size_t i = 0; i < plan.departed.size(); ++i) {
    const Member& o = plan.departed[i];
    // A filled FIELD5 is a roster id, so this member has really left and stays in both lists.
    // plan.removed and plan.departed are filled in pairs by mergeMembers, which is why one index
    // serves both.
    if (!o.rec.FIELD5.isBlank()) {
      removed.push_back(plan.removed[i]);
      departed.push_back(o);
      continue;
    }
    std::vector<size_t> found;
    for (size_t k = firstFresh; k < plan.members.size(); ++k)
      if (!claimed[k] && sameSeat(o.rec, plan.members[k].rec)) found.push_back(k);
    // Anything but exactly one match leaves the member as typed: with two candidates nothing here
    // says which is meant. The claimed flags stop two office entries from taking the same roster
    // member.
    if (found.size() != 1) {
      unmatched.push_back(o);
      plan.officeMembers.push_back(who(o.rec) + ": not in the roster" +
                                   (found.empty() ? "" : " as one member (" + std::to_string(found.size()) + " match)") +
                                   ", kept as the office typed it");
      continue;
    }
    const size_t k = found[0];
    claimed[k] = true;
    // The copy starts from the office's record, so its notes, nickname and tag survive; then the
    // roster's fields, the id among them, are laid over it. With the id filled in, the next import
    // can find this member through mergeMembers.
    Member keep = o;
    const data::MNA_RECORD& r = plan.members[k].rec;
    takeRosterFields(keep.rec, r);
    plan.officeMembers.push_back(who(o.rec) + ": matched to the roster's " + who(r) + ", id " +
                                 r.FIELD5.clip() + "; the office's fields kept");
    describeChanges(o.rec, keep.rec, plan.changed);
    mcodeNow[up(o.rec.MCODE.clip())] = keep.rec.MCODE.clip();
    plan.members[k] = keep;
  }
  plan.removed = removed;
  plan.departed = departed;

  // The members, fresh ones whom an office member matched no longer added.
  std::vector<Member> members;
  std::vector<bool> fresh;
  for (size_t k = 0; k < plan.members.size(); ++k) {
    members.push_back(plan.members[k]);
    fresh.push_back(k >= firstFresh && !claimed[k]);
  }
  // A roster member whose code or name an unmatched office member holds is
  // left out: the keys MCODEK and NAMEK are unique.
  std::vector<bool> out(members.size(), false);
  for (const Member& u : unmatched) {
    for (size_t k = 0; k < members.size(); ++k) {
      const data::MNA_RECORD& r = members[k].rec;
      const bool code = up(r.MCODE.clip()) == up(u.rec.MCODE.clip());
      // Either clash is enough, the member code or the full name, and the code is the one reported
      // when both hold. A member already left out is passed over, so it is neither reported nor
      // counted twice.
      if (out[k] || (!code && nameOf(r) != nameOf(u.rec))) continue;
      out[k] = true;
      plan.leftOut.push_back(who(r) + ": " + (code ? "member code " + r.MCODE.clip() : std::string("the name")) +
                             " is held by the office's own member " + who(u.rec) +
                             " (no roster id); change or delete that member and import again");
      plan.leftOutIds.push_back(r.FIELD5.clip());
      // Their seats go with them; the office member's own are kept below.
      auto& ms = plan.memberships;
      const size_t before = ms.size();
      // This runs before the office's memberships are added, so what goes here are seats
      // planMemberships gave to the roster member. The office member may hold the very same code,
      // and its seats would be lost if this came later.
      ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const data::M2C_RECORD& m) { return m.MCODE == r.MCODE; }),
               ms.end());
      plan.leftOutSeats += int(before - ms.size());
      if (!fresh[k]) {
        // A member the folder had: what the office wrote is saved with the departed.
        plan.removed.push_back(who(r));
        for (const Member& c : current)
          if (c.rec.FIELD5 == r.FIELD5) plan.departed.push_back(c);
      }
    }
    // An unmatched member keeps its code, yet it still needs an entry: keepOfficeCommittees drops
    // a membership whose member code is not in this map.
    mcodeNow[up(u.rec.MCODE.clip())] = u.rec.MCODE.clip();
  }
  // The lists are built anew, because a matched member has moved from added to kept and others
  // have dropped out. Unmatched office members go to the end.
  plan.members.clear();
  plan.added.clear();
  plan.keptMembers = 0;
  for (size_t k = 0; k < members.size(); ++k) {
    if (out[k]) continue;
    plan.members.push_back(members[k]);
    if (fresh[k]) plan.added.push_back(who(members[k].rec));
    else ++plan.keptMembers;
  }
  for (const Member& u : unmatched) {
    plan.members.push_back(u);
    ++plan.keptMembers;
  }
  plan.senators = plan.representatives = 0;
  for (const auto& m : plan.members) (m.rec.BODY == "S" ? plan.senators : plan.representatives)++;
  // Members the roster recognised by id keep their memberships under their
  // new code (a move from the House to the Senate, say).
  std::map<std::string, std::string> codeOfId;
  for (const Member& c : current)
    if (!c.rec.FIELD5.isBlank()) codeOfId[c.rec.FIELD5.clip()] = up(c.rec.MCODE.clip());
  for (const auto& m : plan.members) {
    auto it = codeOfId.find(m.rec.FIELD5.clip());
    // emplace leaves an existing entry alone, so what was recorded above for the office's members
    // wins. For a move from the House to the Senate the entry might read TX05 -> TXJR, and the
    // memberships on the office's committees follow it.
    if (!m.rec.FIELD5.isBlank() && it != codeOfId.end()) mcodeNow.emplace(it->second, m.rec.MCODE.clip());
  }
}

// The result is a row of kFirst in freePrefix, in the order used by chamberIndex in roster.cpp:
// Senate 0, House 1, anything else 2 for joint.
int chamberOf(const data::CNA_RECORD& c) {
  const std::string b = up(c.BODY.clip());
  return b == "S" ? 0 : b == "H" ? 1 : 2;
}

// A main committee's third character is "." when it has subcommittees and "," when it has none; a
// subcommittee has a digit or letter there.
bool isMain(const std::string& code) { return code.size() >= 3 && (code[2] == '.' || code[2] == ','); }

// A two-character prefix of chamber ch that no code in used starts with.
std::optional<std::string> freePrefix(int ch, const std::set<std::string>& used) {
  // These are the alphabets codeCommittees hands out codes from, so a change must be made in both
  // places. With 1A and 1B in use, the Senate's next free prefix is 1C.
  static const char kFirst[3][4] = {"147", "258", "369"};
  static const char kSecond[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::set<std::string> prefixes;
  for (const auto& c : used) prefixes.insert(c.substr(0, 2));
  for (const char* f = kFirst[ch]; *f; ++f)
    for (const char* s = kSecond; *s; ++s) {
      const std::string p = {*f, *s};
      if (!prefixes.count(p)) return p;
    }
  return std::nullopt;
}

std::optional<std::string> freeSubcode(const std::string& prefix, const std::set<std::string>& used) {
  static const char kThird[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Both the bare three characters and the form padded to four are looked up, as the set may hold
  // either.
  for (const char* t = kThird; *t; ++t)
    if (!used.count(prefix + *t + " ") && !used.count(prefix + *t)) return prefix + *t;
  return std::nullopt;
}

std::string codeKey(const Str<4>& s) { return up(s.str()); }

// The office's committees and memberships back into the plan, and the list
// of the roster's committee changes.
void keepOfficeCommittees(const OfficeData& office, const std::map<std::string, std::string>& mcodeNow,
                          ImportPlan& plan) {
  std::set<std::string> rosterNew, names;
  std::map<std::string, const data::CNA_RECORD*> rosterNewByCode;
  for (const auto& c : plan.committees) {
    rosterNew.insert(codeKey(c.CCODE));
    rosterNewByCode[codeKey(c.CCODE)] = &c;
    names.insert(up(c.CNAME.clip()));
  }
  auto isOffice = [&](const data::CNA_RECORD& c) {
    // With a record of the last import, a code missing from it is the office's. Without one, an
    // office code is by definition one the new roster does not use, so the moves further down have
    // nothing to do.
    return office.rosterCodesKnown ? !office.rosterCodes.count(c.CCODE.clip()) : !rosterNew.count(codeKey(c.CCODE));
  };
  // What changed among the roster's own committees.
  for (const auto& c : office.committees) {
    if (isOffice(c)) continue;
    auto n = rosterNewByCode.find(codeKey(c.CCODE));
    const std::string name = cp437::toUtf8(c.CNAME.clip());
    if (n == rosterNewByCode.end())
      plan.committeeChanges.push_back(c.CCODE.clip() + " \"" + name + "\": no longer in the roster, removed");
    else if (!(n->second->CNAME == c.CNAME))
      plan.committeeChanges.push_back(c.CCODE.clip() + " \"" + name + "\" is now \"" +
                                      cp437::toUtf8(n->second->CNAME.clip()) + "\"");
  }
  {
    std::set<std::string> before;
    for (const auto& c : office.committees) before.insert(codeKey(c.CCODE));
    // On a first import into an empty folder every committee would count as new, so the list is
    // left out.
    if (!office.committees.empty())
      for (const auto& c : plan.committees)
        if (!before.count(codeKey(c.CCODE)))
          plan.committeeChanges.push_back(c.CCODE.clip() + " \"" + cp437::toUtf8(c.CNAME.clip()) + "\": new");
  }

  // The office's committees, moved off codes the roster now uses.
  std::set<std::string> used = rosterNew;
  std::vector<data::CNA_RECORD> kept;
  for (const auto& c : office.committees)
    if (isOffice(c)) {
      kept.push_back(c);
      used.insert(codeKey(c.CCODE));
    }
  std::map<std::string, std::string> codeNow;    // old code (upper) -> new code
  std::map<std::string, std::string> prefixNow;  // a moved main committee's prefix
  for (auto& c : kept) {
    const std::string old = c.CCODE.clip(), key = codeKey(c.CCODE);
    // Main committees come first, in a pass of their own, so that the new prefix is known before
    // their subcommittees are placed, whatever order the records are in.
    if (!rosterNew.count(key) || !isMain(old)) continue;
    auto p = freePrefix(chamberOf(c), used);
    if (!p) continue;
    prefixNow[up(old.substr(0, 2))] = *p;
  }
  std::vector<data::CNA_RECORD> placed;
  std::vector<std::string> notes;
  for (auto& c : kept) {
    const std::string old = c.CCODE.clip(), key = codeKey(c.CCODE);
    std::string now = old;
    auto moved = prefixNow.find(up(old.substr(0, 2)));
    if (moved != prefixNow.end()) {
      // Only the two leading characters change: when 1A. moves to 1C., its subcommittee 1A2
      // becomes 1C2 and the family stays together.
      now = moved->second + old.substr(2);
    } else if (rosterNew.count(key)) {
      // This is a subcommittee the office put under a prefix that has not moved, for instance 1A5
      // when the roster now has its own 1A5; it takes the first free third character. A main
      // committee gets here when no prefix was free, and is reported as not kept.
      auto s = isMain(old) ? std::nullopt : freeSubcode(old.substr(0, 2), used);
      if (!s) {
        plan.officeCommittees.push_back(old + " " + cp437::toUtf8(c.CNAME.clip()) +
                                        ": NOT kept, the roster uses its code and no code is free");
        continue;
      }
      now = *s;
    }
    used.insert(up(now + std::string(4 - std::min<size_t>(4, now.size()), ' ')));
    c.CCODE = now;
    // A committee that was not kept has no entry, nor has a roster committee, so the membership
    // loop below passes over the seats of both.
    codeNow[key] = now;
    std::string note;
    if (now != old) note = ", moved from " + old + " (the roster now uses that code)";
    if (names.count(up(c.CNAME.clip()))) {
      const std::string was = c.CNAME.clip();
      // CNAME holds 55 characters and " (office)" takes 9, so a 50-character name is cut to 46 and
      // comes out at exactly 55. The second form sets aside 16, enough for the brackets, the word
      // and the code.
      std::string n = was.substr(0, std::min<size_t>(was.size(), 55 - 9)) + " (office)";
      if (names.count(up(n))) n = was.substr(0, std::min<size_t>(was.size(), 55 - 16)) + " (office " + now + ")";
      c.CNAME = n;
      note += ", named \"" + cp437::toUtf8(n) + "\" (a roster committee has its name)";
    }
    names.insert(up(c.CNAME.clip()));
    placed.push_back(c);
    notes.push_back(note);
  }

  // Their memberships, under the members' codes of now.
  std::set<std::string> members;
  for (const auto& m : plan.members) members.insert(up(m.rec.MCODE.clip()));
  std::map<std::string, int> count;
  for (const auto& m : office.memberships) {
    auto c = codeNow.find(codeKey(m.CCODE));
    if (c == codeNow.end()) continue;
    auto mc = mcodeNow.find(up(m.MCODE.clip()));
    // The member must have a code now and must also still be in the plan; otherwise the membership
    // would point at nobody. It is then listed as dropped.
    if (mc == mcodeNow.end() || !members.count(up(mc->second))) {
      plan.droppedMemberships.push_back(m.CCODE.clip() + " " + m.MCODE.clip() + " (the member left)");
      continue;
    }
    data::M2C_RECORD r = m;
    r.CCODE = c->second;
    r.MCODE = mc->second;
    plan.memberships.push_back(r);
    ++count[c->second];
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    const data::CNA_RECORD& c = placed[i];
    plan.committees.push_back(c);
    const std::string code = c.CCODE.clip();
    plan.officeCommittees.push_back(code + " " + cp437::toUtf8(c.CNAME.clip()) + " (" +
                                    std::to_string(count[code]) + " memberships" + notes[i] + ")");
  }
  // The office's records were appended at the end. Sorting restores the code order planImport
  // produced, in both lists.
  std::sort(plan.committees.begin(), plan.committees.end(),
            [](const auto& a, const auto& b) { return a.CCODE.view() < b.CCODE.view(); });
  std::sort(plan.memberships.begin(), plan.memberships.end(), [](const auto& a, const auto& b) {
    return std::make_pair(a.CCODE.clip(), a.MCODE.clip()) < std::make_pair(b.CCODE.clip(), b.MCODE.clip());
  });
}

// The departed file's columns: the member code and name, the office's
// fields, then the rest of the record.
std::vector<size_t> departedOrder(const data::CsvRow& header) {
  static const char* const first[] = {"MCODE", "LNAME", "FNAME", "NICK", "OCCUP", "WIFE", "RACE", "ADMIN",
                                      "LEGIS", "PRESS", "APPTS", "TAG",   "NOTES"};
  std::vector<size_t> order;
  for (const char* f : first)
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == f) order.push_back(i);
  // Columns not named above follow in header order, so a field added to the record later still
  // reaches the file. A listed name the header lacks is skipped.
  for (size_t i = 0; i < header.size(); ++i)
    if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
  return order;
}

}  // namespace

ImportPlan planWithOfficeWork(const Roster& roster, const std::vector<Member>& current,
                              const Reference& ref, const OfficeData& office) {
  ImportPlan plan = planImport(roster, current, ref);
  // Filled by the first step and read by the second, so the two calls cannot be swapped.
  std::map<std::string, std::string> mcodeNow;
  keepOfficeMembers(current, plan, mcodeNow);
  keepOfficeCommittees(office, mcodeNow, plan);
  return plan;
}

std::string departedCsv(const std::vector<Member>& departed, const std::string& existing) {
  data::RecordText rt(data::mnamesDecl());
  const data::CsvRow header = rt.header();
  const std::vector<size_t> order = departedOrder(header);
  auto line = [&](const data::CsvRow& row) {
    data::CsvRow out;
    for (size_t i : order) out.push_back(row[i]);
    return data::csvLine(out);
  };
  // An existing text already has its header line, so only new rows are added to it. The check
  // below supplies a line break if the text lacks one, which would otherwise join the first new
  // row to the last old one.
  std::string text = existing.empty() ? line(header) : existing;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  for (const Member& m : departed) text += line(rt.encode(&m.rec, &m.notes));
  return departed.empty() && existing.empty() ? "" : text;
}

std::string departedName() { return "departed-" + isoDate(todayForChecks()); }

}  // namespace kivo::kivodb
