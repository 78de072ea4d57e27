#include "library/edit_memo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/runtimehost.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/ui/notice.h"

namespace kivo {

void startEditParms(EDITPARMS& EP) {
  EP.MSGFG = 0;
  EP.MSGBG = 3;
  EP.STATFG = 0;
  EP.STATBG = 3;
  EP.BLOCKFG = 14;
  EP.BLOCKBG = 6;
  EP.PROMPTFG = 15;
  EP.PROMPTBG = 3;
  static constexpr int16_t kKeys[19] = {63, 64, 89, 66, 65, 50, 32, 46, 36, 90,
                                        159, 142, 119, 117, 120, 121, 122, 123, 124};
  std::copy(std::begin(kKeys), std::end(kKeys), EP.KEYS);
  EP.HELPNAME = "MEMO3";
  EP.STATROW = 25;
  EP.READONLY = 0;
  EP.ASKSAVE = 1;
  EP.TOPLINE = 0;
  EP.EXITKEY = 0;
}

namespace {
constexpr size_t kBufferSize = 16000;
}  // namespace

void EDIT_MEMO(EditMemoContext& c, int32_t size, char* memo) {
  Runtime& rt = c.rt;
  if (rt.KEYCODE() == key::CtrlEnter) return;  // the form is being completed
  // A block that was never given its start values gets them now.
  if (c.EP.STATROW == 0) startEditParms(c.EP);

  int width = std::max<int>(c.MEMO_COLS, 1);
  size = std::clamp<int32_t>(size, 0, int32_t(kBufferSize));
  int maxLines = size / width;
  std::string buffer(kBufferSize, ' ');
  std::memcpy(buffer.data(), memo, size_t(size));

  EDITPARMS& EP = c.EP;
  EP.SIZE = size;
  EP.MAXLINES = int16_t(maxLines);
  EP.WIDTH = int16_t(width);
  EP.WRAP = c.MEMO_WRAP;
  EP.ROW = c.MEMO_ROW;
  EP.COL = c.MEMO_COL;
  EP.ROWS = c.MEMO_ROWS;
  EP.COLS = c.MEMO_COLS;
  EP.TEXTFG = c.MEMO_FG;
  EP.TEXTBG = c.MEMO_BG;
  EP.SAVED = c.MEMO_SAVED;
  EP.TITLE = "F1 Help ";
  EP.INSERT = "";
  EP.CURCOL = 1;
  EP.CURLINE = 1;

  RuntimeEditorHost host(rt);
  EDITMEMO(EP, buffer.data(), host);
  // An exit key (Alt-1 to Alt-5) only writes the text into the buffer: none
  // has an action of its own here, so the editor goes on at the same place.
  while (EP.EXITKEY != 0) EDITMEMO(EP, buffer.data(), host);
  c.MEMO_SAVED = EP.SAVED;
  rt.SETCURSOR();
  if (!ERROR().empty()) {
    ui::errorNotice(rt, ERROR());
  } else if (c.MEMO_SAVED == 1) {
    std::memcpy(memo, buffer.data(), size_t(size));
  } else {
    c.form.SELECT(kHere);
  }
}

}  // namespace kivo
