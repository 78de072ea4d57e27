// The committee lists: CMAINST (the main committees of one chamber),
// CMAINSAT (all main committees by name) and SUBCT (a main committee and
// its subcommittees), with the invisible steps NGETCC and SCOMITF that make
// the highlighted committee the current one and open its membership list.
#include <functional>
#include <string>

#include "main/kivo1.h"
#include "main/lookups.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "shared/data/keyrange.h"
#include "shared/ui/form.h"
#include "shared/ui/legend.h"
#include "shared/ui/table.h"

namespace kivo {
namespace {

bool isMain(const Str<1>& main) { return main == "M"; }

// CMAINST and CMAINSAT: the window with its title at titleCol, main
// committees only in the order of the key, the name at 4 and the type at
// 60; the help row with "Enter" at column col; NGETCC as the form.  more
// adds what the one list has of its own before it runs.
void mainCommitteeList(Kivo1& k, const char* name, int titleCol, const char* title, store::Key& key, int col,
                       const std::function<void(Window&, ui::Table&)>& more = {}) {
  Window w(k.rt, 2, 3, 22, 76, 0x1E, Window::DoubleFrame, name);
  w.hideCursor();
  w.show(2, titleCol, title);
  ui::Table t(w, k.ui(), k.CNAMES.file, key, 4, 3, 16, 71);
  ui::legend(w, 21, {{col, "Enter", " for committee members"}});
  w.show(21, col + 28, "(and");
  w.show(21, col + 33, "sub-committees");
  w.show(21, col + 48, "and their membership)");
  t.filter([&k] { return isMain(k.CNA.MAIN); });
  t.columns([&k](ui::RowText& r) { r.put(4, k.CNA.CNAME.view()).put(60, readCommitteeType(k).str()); });
  t.form([&k] { NGETCC(k); });
  // Committees come with the roster: Ins adds none here.  (It would open the
  // membership list of a blank code, whose headings cannot be read.)
  t.allowInsert(false);
  if (more) more(w, t);
  t.run();
}

// The chamber letters SHJM offers that are chambers ("A" is all of them).
bool isChamber(const Str<1>& body) { return body == "S" || body == "H" || body == "J"; }

// The commit of NGETCC and SCOMITF: unless deleting, the membership list
// opens; when it comes back, field 1 runs again with the key that closed the
// list, so Esc or Ctrl-Esc there leaves and any other key (a list that
// closed by itself, being empty) opens it again.  A list that closed by
// itself without reading a single key would only do so again: then the step
// ends, as after Esc.
ui::Form::After openMembership(Kivo1& k, Window& w, void (*list)(Kivo1&)) {
  if (k.ACTION != ui::kDelete) {
    k.ACTION = ui::kChange;
    const uint64_t keys = k.rt.keysRead();
    list(k);
    if (k.ACTION != ui::kDone) {
      if (k.rt.keysRead() == keys) return ui::Form::Leave;
      w.SELECT(1);
      return ui::Form::Stay;
    }
  }
  k.ACTION = ui::kDone;
  return ui::Form::Leave;
}

// Removes every membership of the committee.
void dropMemberships(Kivo1& k, const Str<4>& code) {
  if (!data::KeyRange(k.M2C2M.CCODEK, code.view()).deleteAll()) k.rt.STOP(ERROR());
}

}  // namespace

void CMAINST(Kivo1& k) {
  Str<1> chamber;  // the chamber the list shows
  mainCommitteeList(k, "CMAINST", 5, "Main Committees", k.CNAMES.BODYK, 4, [&](Window& w, ui::Table& t) {
    t.onStart([&] {
      SHJM(k);
      chamber = k.GLO.BODY;
    });
    t.keyRange([&] { return chamber.str(); });
    t.beforeAccept([&] {
      std::string heading = "(" + k.GLO.BODYNAME.clip() + ")";
      heading.resize(8, ' ');
      w.show(2, 21, heading);
    });
    t.hotKey(key::Alt('Z'), [&](int) {
      ZFILLMEM(k);
      return false;
    });
    // Alt-Y: the chamber choice again; the list follows a newly chosen
    // chamber, so that heading and rows agree.  Leaving the choice without a
    // chamber (or through "All") keeps the list's own.
    t.hotKey(key::Alt('Y'), [&](int) {
      SHJM(k);
      if (isChamber(k.GLO.BODY) && !(k.GLO.BODY == chamber)) {
        chamber = k.GLO.BODY;
        t.firstPage();
      } else {
        k.GLO.BODY = chamber;
        ZFSHJS(k);
        t.refillFromFirst();
      }
      return false;
    }, /*refill*/ false);
  });
}

void CMAINSAT(Kivo1& k) {
  mainCommitteeList(k, "CMAINSAT", 29, "All Main Committees", k.CNAMES.CNAMEK, 5);
}

void SUBCT(Kivo1& k) {
  Window w(k.rt, 2, 2, 22, 78, 0x1E, Window::DoubleFrame, "SUBCT");
  w.hideCursor();
  w.show(2, 8, "Main:");
  ui::legend(w, 21, {{8, "Enter", " for Members", 0, 0x71}});
  w.show(21, 47, "Count:");
  // The committees that share the first two characters of the current
  // committee's code, in code order: the main committee, then its
  // subcommittees; a main committee without subcommittees (",") never.
  const Str<4> family = k.GLO.CCODE;
  ui::Table t(w, k.ui(), k.CNAMES.file, k.CNAMES.CCODEK, 4, 2, 16, 76);
  t.keyRange([family] { return family.str().substr(0, 2); });
  t.filter([&k] { return k.CNA.CCODE[2] != ','; });
  t.columns([&k](ui::RowText& r) {
    r.put(3, k.CNA.CNAME.view()).put(59, isMain(k.CNA.MAIN) ? "Main" : "Sub.").put(64, readCommitteeType(k).str());
  });
  t.beforeAccept([&] { w.show(2, 14, k.GLO.MAINNAME.view(), 0x70); });
  // No committee is added from here: Ins does nothing, and an empty list
  // (a main committee that has gone) closes instead of offering one.
  t.allowInsert(false);
  t.emptyRule([] {});
  t.form([&k] { SCOMITF(k); });
  t.run();
}

void NGETCC(Kivo1& k) {
  Window w(k.rt, 12, 40, 1, 1, 0x1E, Window::NoFrame | Window::NoFill);
  k.GLO.CCODE = k.CNA.CCODE;
  ZFILLMEM(k);
  ui::Form f(w, k.ui(), nullptr);  // 1
  f.commit();                      // 2
  f.onCommit([&] { return openMembership(k, w, CMEMBST); });
  f.run();
}

// Invisible, except when it asks whether to delete: then a window names the
// subcommittee.  Deleting takes its memberships with it, so that none is
// left pointing at a committee that is gone.  The main committee heads its
// own subcommittee list and is not deleted from there.
void SCOMITF(Kivo1& k) {
  Runtime& rt = k.rt;
  const bool asking = k.ACTION == ui::kDelete;
  if (asking && k.CNA.CCODE[2] == '.') {
    rt.BEEP();
    return;
  }
  Window w(rt, asking ? 10 : 12, asking ? 9 : 40, asking ? 7 : 1, asking ? 64 : 1, 0x1E,
           asking ? Window::DoubleFrame : Window::NoFrame | Window::NoFill, "SCOMITF");
  w.hideCursor();
  k.GLO.CCODE = k.CNA.CCODE;
  ZFILLMEM(k);
  const Str<4> code = k.CNA.CCODE;
  if (asking) {
    w.show(2, 3, "Delete this subcommittee and its list of members?");
    w.show(3, 3, k.CNA.CNAME.clip(), 0x1F);
    ui::legend(w, 5, {{3, "Enter", " deletes it"}, {25, "Esc", " keeps it"}});
  }
  ui::Form f(w, k.ui(), &k.CNAMES.file);  // 1
  f.commit();                             // 2
  f.pause();                              // 3
  bool stored = false;  // the record is written once, before the list first opens
  f.onCommit([&] {
    if (!stored) {
      if (k.ACTION == ui::kDelete) dropMemberships(k, code);
      if (!f.storeRecord()) {
        if (!f.recordGone()) rt.STOP(ERROR());
        return ui::Form::Leave;
      }
      stored = true;
      if (k.ACTION == ui::kDelete) {
        // The current committee is gone: its main committee takes its place.
        k.GLO.CCODE = k.GLO.MAINCODE;
        ZFILLMEM(k);
      }
    }
    return openMembership(k, w, SCMEMBST);
  });
  f.run();
}

}  // namespace kivo
