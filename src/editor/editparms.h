// The text editor MEMO3: its parameter block EDITPARMS, the host through
// which it reaches the screen, the keyboard and help, and its entry EDITMEMO.
//
// EDITMEMO edits, in place, a caller's buffer of fixed-width lines (EP.WIDTH
// bytes per slot, EP.SIZE bytes in all; paragraph ends marked with byte 255)
// in a window of the caller's choosing, and reports through EDITPARMS how the
// run ended.  Inside the editor rows and columns count from 0; in EDITPARMS
// the cursor fields count from 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/base/str.h"
#include "runtime/screen/screen.h"
#include "runtime/base/pasted.h"

namespace kivo {

#pragma pack(push, 1)
// The 200-byte parameter block.  "in" fields are read when a run starts,
// "out" fields written when it ends.  16-bit integers are signed, strings
// blank-padded without terminator.
struct EDITPARMS {
  int32_t SIZE = 0;       // in: bytes of the buffer that count as text
  int16_t MAXLINES = 0;   // in: most lines the text may have
  int16_t WIDTH = 0;      // in: characters per slot in the buffer
  int16_t ROW = 0;        // in: window top row, from 0 on the 25 x 80 screen (>= 1)
  int16_t COL = 0;        // in: window left column, from 0 (>= 1)
  int16_t ROWS = 0;       // in: window height (>= 3)
  int16_t COLS = 0;       // in: window width (>= 3)
  int16_t TEXTFG = 0;     // in: text colours (fg 0..15, bg 0..7)
  int16_t TEXTBG = 0;
  int16_t MSGFG = 0;      // in: message colours
  int16_t MSGBG = 0;
  int16_t STATFG = 0;     // in: status line colours
  int16_t STATBG = 0;
  int16_t BLOCKFG = 0;    // in: colours of marked blocks
  int16_t BLOCKBG = 0;
  int16_t PROMPTFG = 0;   // in: colours of prompts and found text
  int16_t PROMPTBG = 0;
  int16_t KEYS[19] = {};  // in: replacement keys of 19 commands; 0 keeps the default
  Str<8> HELPNAME;        // in: help topic shown by F1
  int16_t STATROW = 0;    // in: status row from 1; negative: row -STATROW, no status line
  Str<50> TITLE;          // in: text at the left of the status line
  int16_t READONLY = 0;   // in: non-zero: the text may only be viewed
  int16_t WRAP = 0;       // in: non-zero: word-wrap mode
  int16_t ASKSAVE = 0;    // in: 1: ask whether to save unsaved changes on leaving
  int16_t TOPLINE = 0;    // in/out: line shown in the window's first row, from 1
  int16_t CURCOL = 0;     // in/out: cursor column, from 1
  int16_t CURLINE = 0;    // in/out: cursor line, from 1 (0 on entry: the first line)
  int16_t EXITKEY = 0;    // in: 0 for a fresh start; out: exit key that ended the run, else 0
  Str<50> INSERT;         // in: text inserted at the cursor at the start; blanked on exit
  int16_t SAVED = 0;      // out: 1 when the run ended with the text saved
};
#pragma pack(pop)

static_assert(offsetof(EDITPARMS, SIZE) == 0);
static_assert(offsetof(EDITPARMS, MAXLINES) == 4);
static_assert(offsetof(EDITPARMS, WIDTH) == 6);
static_assert(offsetof(EDITPARMS, ROW) == 8);
static_assert(offsetof(EDITPARMS, COL) == 10);
static_assert(offsetof(EDITPARMS, ROWS) == 12);
static_assert(offsetof(EDITPARMS, COLS) == 14);
static_assert(offsetof(EDITPARMS, TEXTFG) == 16);
static_assert(offsetof(EDITPARMS, TEXTBG) == 18);
static_assert(offsetof(EDITPARMS, MSGFG) == 20);
static_assert(offsetof(EDITPARMS, MSGBG) == 22);
static_assert(offsetof(EDITPARMS, STATFG) == 24);
static_assert(offsetof(EDITPARMS, STATBG) == 26);
static_assert(offsetof(EDITPARMS, BLOCKFG) == 28);
static_assert(offsetof(EDITPARMS, BLOCKBG) == 30);
static_assert(offsetof(EDITPARMS, PROMPTFG) == 32);
static_assert(offsetof(EDITPARMS, PROMPTBG) == 34);
static_assert(offsetof(EDITPARMS, KEYS) == 36);
static_assert(offsetof(EDITPARMS, HELPNAME) == 74);
static_assert(offsetof(EDITPARMS, STATROW) == 82);
static_assert(offsetof(EDITPARMS, TITLE) == 84);
static_assert(offsetof(EDITPARMS, READONLY) == 134);
static_assert(offsetof(EDITPARMS, WRAP) == 136);
static_assert(offsetof(EDITPARMS, ASKSAVE) == 138);
static_assert(offsetof(EDITPARMS, TOPLINE) == 140);
static_assert(offsetof(EDITPARMS, CURCOL) == 142);
static_assert(offsetof(EDITPARMS, CURLINE) == 144);
static_assert(offsetof(EDITPARMS, EXITKEY) == 146);
static_assert(offsetof(EDITPARMS, INSERT) == 148);
static_assert(offsetof(EDITPARMS, SAVED) == 198);
static_assert(sizeof(EDITPARMS) == 200);

// The editor's only way out of itself.  The program implements it over its
// run time; tests implement it over a Screen and a headless terminal.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // The 25 x 80 screen the editor draws into (its display memory).
  virtual Screen& screen() = 0;
  // Waits for a key and returns its KEYCODE() code (runtime/base/keys.h);
  // the program's idle procedure runs while it waits.  Pasted text comes
  // whole, as key::Paste.
  virtual int readKey() = 0;
  // The text of the key::Paste readKey() returned last.
  virtual PastedText takePaste() { return {}; }
  // Brings the terminal up to date with the screen.
  virtual void present() = 0;
  // Shows a topic of the program's help file; returns when it is closed.
  virtual void help(const std::string& topic) = 0;
  // Free memory in kilobytes.
  virtual long freeKilobytes() = 0;
};

// Runs the editor over the first EP.SIZE bytes of buffer.  Results are in EP
// and, for a bad window or colours (13) and no memory for the screen copy
// (8), in ERRORCODE()/ERROR(), which it clears at every start.
void EDITMEMO(EDITPARMS& EP, char* buffer, EditorHost& host);

}  // namespace kivo
