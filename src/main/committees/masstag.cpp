// Tagging and untagging every member of a committee for a letter.
#include "main/kivo1.h"
#include "main/tagwrites.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/services/strings.h"
#include "shared/data/keyrange.h"
#include "shared/ui/progress.h"

namespace kivo {
namespace {

// Walks the memberships of the committee and tags (or untags) each member
// whose tag differs, writing only the members that change, each once, in
// streamed writes (TagWrites: the journal still keeps every record whole,
// and tags the disk had no room for are told at the end).  Returns how many
// members were changed (those of a group the disk refused not among them).
int retag(Kivo1& k, const Str<4>& code, bool tagging) {
  Runtime& rt = k.rt;
  ui::Progress p(rt, 10, 28, 7, 27, 0x1E, Window::BlockFrame);
  Window& w = p.window();
  w.show(3, 5, tagging ? "tagging all..." : "UNagging all...");
  w.show(4, 8, "Committee:");
  w.show(5, 11, "Member:");
  p.counter(3, 19, 4, 0x70);
  w.show(5, 19, "    ", 0x70);
  w.show(4, 19, code.view(), 0x70);
  p.start();  // the window, with the committee's code, is up while the members are written
  int changed = 0;

  const data::KeyRange memberships(k.M2C2M.CCODEK, code.view());
  memberships.setBefore();
  if (ERRORCODE() != 0) rt.STOP(ERROR());

  TagWrites writes(rt, k.MNAMES.file);
  for (;;) {
    if (!memberships.next()) {
      if (ERRORCODE() != 0) rt.STOP(ERROR());
      break;
    }
    k.MNA.MCODE = k.M2C.MCODE.view();
    k.MNAMES.file.get(k.MNAMES.MCODEK, store::Memo::Skip);  // the tag is all it looks at
    if (ERRORCODE() != 0) continue;  // a membership whose member is gone
    const bool tagged = k.MNA.TAG == "T";
    if (tagged == tagging) continue;
    k.MNA.TAG = tagging ? "T" : "N";
    const TagWrites::Result r = writes.put();
    if (r == TagWrites::Failed) {
      rt.STOP(ERROR());
      break;
    }
    if (r == TagWrites::Written) p.count(++changed);
  }
  p.finish(0.7);  // the final count can be read: 0.7 s at least, or until a key
  writes.finish();
  return changed - int(k.MNAMES.file.undone());
}

}  // namespace

int ZTAGEM(Kivo1& k, const Str<4>& code) { return retag(k, code, true); }
int ZUTAGEM(Kivo1& k, const Str<4>& code) { return retag(k, code, false); }

}  // namespace kivo
