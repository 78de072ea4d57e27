// The mapped roster applied over the office's current members: who is kept,
// changed, added and removed, and what the office typed that stays; and the
// summary of it all.
#include <algorithm>

#include "runtime/base/cp437.h"
#include "shared/data/textform.h"
#include "tools/kivodb/roster.h"
#include "tools/kivodb/roster_steps.h"

namespace kivo::kivodb {
using detail::utf;

// Copies the twelve fields the roster owns and leaves the rest of `to` alone, which is how office
// data survives an import. A field added here needs a cmp line in describeChanges too, or its
// changes go unreported. FIELD5 has none there because mergeMembers pairs records by that same id.
void takeRosterFields(data::MNA_RECORD& to, const data::MNA_RECORD& from) {
  to.LNAME = from.LNAME; to.FNAME = from.FNAME; to.MCODE = from.MCODE;
  to.FIELD5 = from.FIELD5; to.BODY = from.BODY; to.PARTY = from.PARTY;
  to.STATE = from.STATE; to.SEX = from.SEX; to.PHONE = from.PHONE;
  to.BLDG = from.BLDG; to.ROOM = from.ROOM; to.ZIP4 = from.ZIP4;
}

// The label uses the name and code from `b`, the record after the change. Values are compared as
// stored and converted to UTF-8 only for the message.
void describeChanges(const data::MNA_RECORD& a, const data::MNA_RECORD& b,
                     std::vector<std::string>& out) {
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
using namespace detail;

// Whether `typed` abbreviates `full`: its letters and digits, in upper case,
// come in that order in full's, starting with the same one.
bool abbreviates(const std::string& typed, const std::string& full) {
  // Accented CP437 characters lie at 0x80 and above, so those bytes are kept along with letters
  // and digits. Spaces and periods drop out and cannot spoil a match.
  auto marks = [](const std::string& s) {
    std::string m;
    for (char c : s) {
      uint8_t u = cp437::upper(uint8_t(c));
      if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80) m += char(u);
    }
    return m;
  };
  const std::string t = marks(typed), f = marks(full);
  // A blank typed value abbreviates nothing, so an empty office field never displaces the roster's
  // value.
  if (t.empty() || f.empty() || t[0] != f[0]) return false;
  // One pass over `f` advances `j` on each match. "Hart Sen. Off." gives HARTSENOFF, found in
  // order within HARTSENATEOFFICE by skipping ATE and the tail ICE, so it counts as an
  // abbreviation.
  size_t j = 0;
  for (char c : f)
    if (j < t.size() && c == t[j]) ++j;
  return j == t.size();
}

}  // namespace

// Walks the current members first, keeping or removing each, then appends roster members that
// nobody matched. Kept members therefore stay in their current order ahead of the new ones.
void detail::mergeMembers(const std::vector<Mapped>& mapped, const std::vector<Member>& current,
                          ImportPlan& plan) {
  std::unordered_map<std::string, size_t> byId;
  // If two mapped members share an id, the later index wins and the earlier one ends up among the
  // added members.
  for (size_t i = 0; i < mapped.size(); ++i) byId[mapped[i].m.rec.FIELD5.clip()] = i;
  std::vector<bool> matched(mapped.size(), false);
  std::unordered_map<std::string, int> nameCount;  // NAMEK is unique
  // Counts start from the names as the roster gives them and are adjusted below whenever a typed
  // name is kept.
  for (const auto& m : mapped) ++nameCount[nameKey(m.m.rec)];
  for (const Member& old : current) {
    auto it = byId.find(old.rec.FIELD5.clip());
    // A current record leaves when its id is blank, when the roster lacks the id, or when an
    // earlier record already claimed it. The last case stops one roster member from being merged
    // twice.
    if (old.rec.FIELD5.isBlank() || it == byId.end() || matched[it->second]) {
      plan.removed.push_back(utf(old.rec.FNAME.clip()) + " " + utf(old.rec.LNAME.clip()) + " (" +
                             old.rec.MCODE.clip() + ")");
      plan.departed.push_back(old);
      continue;
    }
    matched[it->second] = true;
    Member keep = old;
    const Mapped& mm = mapped[it->second];
    // `keep` starts as the whole old record, so overwriting only the roster's fields preserves
    // what the office entered.
    takeRosterFields(keep.rec, mm.m.rec);
    // A value the roster has too long for its field, which the office has
    // shortened by hand (an abbreviation of the roster's value), stays as
    // the office typed it.
    auto keepTyped = [&](auto& field, const auto& typed, const char* name) {
      // Only a field that was cut on mapping has an entry in cutAt. For other fields the roster's
      // value stands, whatever the office typed.
      auto c = mm.cutAt.find(name);
      if (c == mm.cutAt.end() || typed.view() == field.view() ||
          !abbreviates(typed.clip(), c->second.full))
        return;
      const std::string n = name;
      if (n == "LNAME" || n == "FNAME") {
        // The trial starts from `keep`, not `old`, so when FNAME is tested it already carries the
        // last name that was just decided.
        data::MNA_RECORD trial = keep.rec;
        if (n == "LNAME") trial.LNAME = old.rec.LNAME;
        else trial.FNAME = old.rec.FNAME;
        if (nameCount[nameKey(trial)] > 0) return;  // another member has that name
        // Moves this member's count from the old key to the new one, so later members are checked
        // against the names really in use.
        --nameCount[nameKey(keep.rec)];
        ++nameCount[nameKey(trial)];
      }
      field = typed;
      // Extends the message already recorded for this cut by its index, so entries of plan.cut
      // must not be removed or reordered before this point.
      plan.cut[c->second.entry] += "; kept as the office typed it: \"" + utf(typed.clip()) + "\"";
    };
    keepTyped(keep.rec.LNAME, old.rec.LNAME, "LNAME");
    keepTyped(keep.rec.FNAME, old.rec.FNAME, "FNAME");
    keepTyped(keep.rec.ROOM, old.rec.ROOM, "ROOM");
    // Runs after keepTyped, so a value the office's typing preserved is not listed as a change.
    describeChanges(old.rec, keep.rec, plan.changed);
    plan.members.push_back(keep);
    ++plan.keptMembers;
  }
  std::vector<size_t> fresh;
  for (size_t i = 0; i < mapped.size(); ++i)
    if (!matched[i]) fresh.push_back(i);
  // Sorting by name key makes the order of additions independent of the order in the roster file.
  std::sort(fresh.begin(), fresh.end(), [&](size_t a, size_t b) {
    return nameKey(mapped[a].m.rec) < nameKey(mapped[b].m.rec);
  });
  for (size_t i : fresh) {
    plan.members.push_back(mapped[i].m);
    const auto& r = mapped[i].m.rec;
    plan.added.push_back(utf(r.FNAME.clip()) + " " + utf(r.LNAME.clip()) + " (" + r.MCODE.clip() + ")");
  }
  // Counts the finished list, so both kept and added members are included. A BODY other than "S"
  // counts as a representative.
  for (const auto& m : plan.members) (m.rec.BODY == "S" ? plan.senators : plan.representatives)++;
}

std::string summaryText(const ImportPlan& p, bool dryRun) {
  std::string s;
  // Names and values come from the roster: shown, never raw.
  auto line = [&](const std::string& t) { s += data::shown(t) + "\n"; };
  // Prints the title and count even for an empty list, so "Added members: 0" still appears.
  // Sections that should vanish when empty are guarded at the call.
  auto list = [&](const std::string& title, const std::vector<std::string>& v) {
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
  if (p.leftOutSeats)
    line("Skipped memberships of the members left out: " + std::to_string(p.leftOutSeats));
  if (p.duplicateSeats) line("Duplicate memberships merged: " + std::to_string(p.duplicateSeats));
  return s;
}

}  // namespace kivo::kivodb
