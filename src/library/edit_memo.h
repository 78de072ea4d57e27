// EDIT_MEMO: the letter form's way into the text editor.  It copies a memo
// into a work buffer of 16000 bytes, fills EDITPARMS, runs EDITMEMO (again
// after each of the five exit keys), copies the text back only when the
// user saved it, selects the calling field again otherwise, and shows the
// editor's errors in a window of its own.
//
// Called from the letter form's description field (field 3), after the
// form's refresh has set the MEMO_ window:
//
//   f.on(3, [&] {
//     if (w.completing()) return;
//     EditMemoContext c{k.rt, w, k.MEMO_ROW, k.MEMO_COL, k.MEMO_ROWS, k.MEMO_COLS,
//                       k.MEMO_FG, k.MEMO_BG, k.MEMO_WRAP, k.MEMO_SAVED, k.EP};
//     EDIT_MEMO(c, sizeof k.LTEXT, reinterpret_cast<char*>(&k.LTEXT));
//   });
//
// and once at the program's start, startEditParms(k.EP).
#pragma once
#include <cstdint>

#include "editor/editparms.h"
#include "runtime/accept/window.h"
#include "runtime/services/runtime.h"

namespace kivo {

// What EDIT_MEMO takes from the program: the run time, the form whose field
// called (for SELECT(?)), the editor window and colours, the saved flag and
// the parameter block, which keep their values between calls.
struct EditMemoContext {
  Runtime& rt;
  Window& form;
  int16_t& MEMO_ROW;
  int16_t& MEMO_COL;
  int16_t& MEMO_ROWS;
  int16_t& MEMO_COLS;
  int16_t& MEMO_FG;
  int16_t& MEMO_BG;
  int16_t& MEMO_WRAP;
  int16_t& MEMO_SAVED;
  EDITPARMS& EP;
};

// The values the parameter block has when the program starts: messages,
// status line and prompts on cyan, blocks yellow on brown, the letter
// library's keys, help topic "MEMO3", status line on row 25, ask to save.
void startEditParms(EDITPARMS& EP);

// Edits the first size bytes of memo (2640 for a letter).
void EDIT_MEMO(EditMemoContext& c, int32_t size, char* memo);

}  // namespace kivo
