// The tagging list: every member, the untagged first; Enter switches the
// highlighted member's tag, Alt-C clears every tag.
#include <algorithm>
#include <string>

#include "main/kivo1.h"
#include "main/lookups.h"
#include "main/members/memberrow.h"
#include "main/tagwrites.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "shared/ui/form.h"
#include "shared/ui/legend.h"
#include "shared/ui/notice.h"
#include "shared/ui/progress.h"
#include "shared/ui/table.h"

namespace kivo {

namespace {

// The state's name for a member's row; blank when STATESCG has no record
// for the code.
std::string stateName(Kivo1& k) {
  const std::string name(readMemberState(k).view());
  clearError();
  return name;
}

}  // namespace

void LTAGMEMB(Kivo1& k) {
  Window w(k.rt, 2, 14, 21, 53, 0x1E, Window::DoubleFrame, "LSELMEMB");
  w.show(2, 14, "Untagged ", 0x1F);
  w.show(2, 23, "members are on top");
  for (int row : {3, 5, 17, 19}) w.separator(row, Frame::Double);
  w.show(4, 3, "Tag ");
  w.show(4, 7, "Name");
  w.show(4, 21, "Body Party State");
  ui::legend(w, 18, {{14, "PgDn", " down for tagged members"}});
  ui::legend(w, 20, {{3, "Enter ", " Untags"}, {27, "Alt-C", "Clears all tags", 33}});
  w.show(20, 16, "/Tags");
  // The two halves of the key legend, split by a line from the separator
  // above to the frame below.
  w.show(19, 23, "\xC2");
  w.show(20, 23, "\xB3");
  w.show(21, 23, "\xCF");
  w.hideCursor();

  ui::Table t(w, k.ui(), k.MNAMES.file, k.MNAMES.TAGK, 6, 2, 11, 45);
  const members::RowColumns cols{.tag = 3, .lname = 7, .body = 22, .party = 27, .stateName = 32};
  t.columns([&](ui::RowText& r) { members::memberRow(r, k.MNA, cols, stateName(k)); });
  t.form([&] { TAGEM(k); });
  // Members come from the roster import; this list neither adds nor deletes.
  t.allowInsert(false).allowDelete(false);
  t.emptyRule([&] {
    ui::notice(k.rt, "There are no members to tag.", "Import the roster: kivodb import-legislators");
  });
  t.hotKey(key::Alt('C'), [&](int) {
    ZCLEARLT(k);
    return false;
  });
  t.run();
}

// Switches the tag of the member in the buffer and stores it: the commit
// field writes the record once.  All its fields are hidden, so it runs
// through without a key.
void TAGEM(Kivo1& k) {
  Window w(k.rt, 25, 80, 1, 1, 0x07, Window::NoFill, "TAGEM");
  w.hideCursor();
  k.MNA.TAG = k.MNA.TAG == "T" ? "N" : "T";
  ui::Form f(w, k.ui(), &k.MNAMES.file);  // 1: hidden
  f.commit();                             // 2: PUT
  f.pause();                              // 3
  f.run();
}

// Clears every tag in one pass in record order, writes streamed and flushed
// once at the end, with a counter of the records read.  Tags the disk had
// no room for are counted and told at the end.
void ZCLEARLT(Kivo1& k) {
  Runtime& rt = k.rt;
  store::File& f = k.MNAMES.file;
  f.buffer(1);
  f.setRecordOrder();
  if (ERRORCODE() != 0) rt.STOP(ERROR());
  TagWrites writes(rt, f);
  // The counter of the records read: four positions right-aligned, more
  // when the file holds more records.
  ui::Progress p(rt, 11, 27, 5, 27, 0x1E, Window::BlockFrame);
  p.window().show(3, 5, "Untaging all...");
  p.counter(3, 20, 4, 0x70).start();
  long count = 0;
  while (!f.eof()) {
    f.next(store::Memo::Skip);  // the tag is all it looks at; PUT keeps the notes
    if (ERRORCODE() != 0) {
      rt.STOP(ERROR());
      break;
    }
    p.count(++count);
    if (k.MNA.TAG[0] != 'N') {
      k.MNA.TAG = "N";
      if (writes.put() == TagWrites::Failed) rt.STOP(ERROR());
    }
  }
  p.finish(0.7);  // the count of members cleared can be read
  writes.finish();
  f.buffer(0);
}

}  // namespace kivo
