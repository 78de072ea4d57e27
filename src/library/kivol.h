// KIVOL, the letter library program: its context (LETTERS with its record
// and text buffers, ACTION, MESSAGE, the editor window) and its procedures.
#pragma once
#include <functional>

#include "editor/editparms.h"
#include "runtime/base/str.h"
#include "runtime/services/runtime.h"
#include "shared/data/records.h"
#include "shared/ui/globals.h"

namespace kivo {

struct Kivol {
  explicit Kivol(Runtime& rt);

  Runtime& rt;
  data::LETTERS LETTERS;
  data::LET_RECORD& LET = LETTERS.RECORD;
  // The letter's text; LETTER_LINES[n] is line n+1 of its 40 lines of 66.
  data::LET_LTEXT& LTEXT = LETTERS.LTEXT;
  Str<66>* LETTER_LINES = LETTERS.LTEXT.LINE;

  int16_t ACTION = 0;
  Str<30> MESSAGE;
  ui::Globals ui() { return {ACTION, MESSAGE}; }

  // The editor window over the letter form's text area (rows and columns
  // counted from 0), its colours, and the editor's state between runs.
  int16_t MEMO_ROW = 0, MEMO_COL = 0, MEMO_ROWS = 0, MEMO_COLS = 0;
  int16_t MEMO_FG = 0, MEMO_BG = 7;
  int16_t MEMO_WRAP = 1;
  int16_t MEMO_SAVED = 0;
  EDITPARMS EP;
};

void KIVOL(Kivol& k);
void G_OPENFILES(Kivol& k);
void LMM(Kivol& k);
void EDITT(Kivol& k);
void EDITF(Kivol& k);

}  // namespace kivo
