/*
 * Turns the run time's key codes into the editor's own and decides which command each of those
 * runs. A key goes first through editorKey, which gives a code and, for text keys, the character;
 * the code then indexes the table that CommandTable fills from EDITPARMS. Two keys given the same
 * code, such as Enter and Shift-Enter, cannot run different commands, because the table sees the
 * code alone.
 */
#include "editor/edkeys.h"

#include "editor/editparms.h"
#include "runtime/base/keys.h"

namespace kivo::memo3 {

namespace {
// BIOS scan codes of the letter keys, for Alt-letters.
constexpr int kLetterScan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

// A blank, 32, gives 164 and 'z', 122, gives 254; from 123 on the sum passes 254 and the result is
// 0.
int charCode(int c) { return 132 + c > 254 ? 0 : 132 + c; }
}  // namespace

EdKey editorKey(int k) {
  using namespace kivo::key;
  // Text keys leave here first, so the character goes along even when its code is 0.
  if (isPrintable(k)) return {charCode(k), k};
  switch (k) {
    case Enter: case ShiftEnter: return {ek::Enter, -1};
    case CtrlEnter: return {ek::CtrlEnter, -1};
    case Esc: case ShiftEsc: return {ek::Esc, -1};
    case Backspace: case ShiftBackspace: return {ek::Backspace, -1};
    case Tab: return {ek::Tab, -1};
    case ShiftTab: return {ek::ShiftTab, -1};
    case kivo::key::Home: return {ek::Home, -1};
    case kivo::key::Up: return {ek::Up, -1};
    case kivo::key::PgUp: return {ek::PgUp, -1};
    case kivo::key::Left: return {ek::Left, -1};
    case kivo::key::Right: return {ek::Right, -1};
    case kivo::key::End: return {ek::End, -1};
    case kivo::key::Down: return {ek::Down, -1};
    case kivo::key::PgDn: return {ek::PgDn, -1};
    case kivo::key::Ins: return {ek::Ins, -1};
    case kivo::key::Del: return {ek::Del, -1};
    case kivo::key::CtrlLeft: return {ek::CtrlLeft, -1};
    case kivo::key::CtrlRight: return {ek::CtrlRight, -1};
    case kivo::key::CtrlEnd: return {ek::CtrlEnd, -1};
    case kivo::key::CtrlPgDn: return {ek::CtrlPgDn, -1};
    case kivo::key::CtrlHome: return {ek::CtrlHome, -1};
    case kivo::key::CtrlPgUp: return {ek::CtrlPgUp, -1};
    case ShiftSpace: case CtrlSpace: return {charCode(' '), ' '};
    default: break;
  }
  // Counts on F(1)..F(10) being consecutive in both codings: F3 is 59 + 2 = 61. The Shift, Ctrl
  // and Alt ranges below work the same way.
  if (k >= F(1) && k <= F(10)) return {ek::F1 + (k - F(1)), -1};
  if (k >= ShiftF(1) && k <= ShiftF(10)) return {ek::ShiftF1 + (k - ShiftF(1)), -1};
  if (k >= CtrlF(1) && k <= CtrlF(10)) return {ek::CtrlF1 + (k - CtrlF(1)), -1};
  if (k >= AltF(1) && k <= AltF(10)) return {ek::AltF1 + (k - AltF(1)), -1};
  if (k >= Alt('1') && k <= Alt('9')) return {ek::Alt1 + (k - Alt('1')), -1};
  // Alt-0 follows Alt-9 (120 + 8 = 128) instead of preceding Alt-1, so the range above cannot
  // cover it.
  if (k == Alt('0')) return {129, -1};
  // Scan codes follow the keyboard rows, not the alphabet: Alt-S is entry 18 of the table, 31,
  // which equals ek::AltS.
  if (k >= Alt('A') && k <= Alt('Z')) return {kLetterScan[k - Alt('A')], -1};
  // Ctrl-letters produce the control characters 1..26 (Ctrl-H is Backspace,
  // Ctrl-I Tab, Ctrl-J Ctrl-Enter, Ctrl-M Enter); they type nothing.
  if (k >= Ctrl('A') && k <= Ctrl('Z')) return {132 + (k - Ctrl('A') + 1), -1};
  return {};
}

CommandTable::CommandTable(const EDITPARMS& EP) {
  table_.fill(Cmd::None);
  auto fixed = [&](int code, Cmd c) { table_[code] = c; };
  // Commands with an EP.KEYS entry: entry number, default key.
  struct Slot { int entry; int def; Cmd cmd; };
  static constexpr Slot kSlots[] = {
      {1, ek::F5, Cmd::Find},        {2, ek::F6, Cmd::ChangeAll},
      {3, ek::ShiftF6, Cmd::ChangeAsk}, {4, ek::F8, Cmd::MarkLines},
      {5, ek::F7, Cmd::MarkChars},   {6, ek::AltM, Cmd::MoveBlock},
      {7, ek::AltD, Cmd::DeleteBlock}, {8, ek::AltC, Cmd::CopyBlock},
      {9, ek::AltJ, Cmd::JoinLine},  {10, ek::ShiftF5, Cmd::MemoryInfo},
      {11, ek::Esc, Cmd::Quit},      {12, ek::F3, Cmd::SaveQuit},
      {13, ek::CtrlHome, Cmd::DeleteLine}, {14, ek::CtrlF6, Cmd::DeleteToEol},
      {15, ek::Alt1, Cmd::Exit1},    {16, ek::Alt2, Cmd::Exit2},
      {17, ek::Alt3, Cmd::Exit3},    {18, ek::Alt4, Cmd::Exit4},
      {19, ek::Alt5, Cmd::Exit5},
  };
  fixed(ek::Backspace, Cmd::Backspace);
  fixed(ek::Enter, Cmd::NewParagraph);
  fixed(ek::Del, Cmd::DeleteChar);
  fixed(ek::F1, Cmd::Help);
  fixed(ek::F9, Cmd::InsertLine);
  fixed(ek::PgDn, Cmd::PageDown);
  fixed(ek::PgUp, Cmd::PageUp);
  fixed(ek::CtrlPgUp, Cmd::FirstLine);
  fixed(ek::CtrlPgDn, Cmd::LastLine);
  fixed(ek::Home, Cmd::LineStart);
  fixed(ek::End, Cmd::LineEnd);
  fixed(ek::Down, Cmd::Down);
  fixed(ek::Right, Cmd::Right);
  fixed(ek::Left, Cmd::Left);
  fixed(ek::CtrlRight, Cmd::NextWord);
  fixed(ek::CtrlLeft, Cmd::PrevWord);
  fixed(ek::Up, Cmd::Up);
  fixed(ek::ShiftF3, Cmd::Save);
  fixed(ek::AltS, Cmd::SplitLine);
  fixed(ek::Tab, Cmd::Tab);
  fixed(ek::ShiftTab, Cmd::BackTab);
  fixed(ek::Ins, Cmd::ToggleInsert);
  fixed(ek::CtrlF5, Cmd::Reserved);
  fixed(ek::CtrlZ, Cmd::Undo);
  fixed(ek::CtrlY, Cmd::Redo);
  // Runs after the fixed keys, so a key named in EP.KEYS takes over the command it had there;
  // among the slots a later one wins.
  for (const Slot& s : kSlots) {
    // A replacement frees the default key: with KEYS[0] = 68 Find moves to F10, and F5 does
    // nothing unless another entry names it.
    int code = EP.KEYS[s.entry - 1] != 0 ? EP.KEYS[s.entry - 1] : s.def;
    // Keeps the caller's values from writing outside the 256 entries; a command refused here gets
    // no key, not even its default.
    if (code > 0 && code < 256) table_[code] = s.cmd;
  }
}

}  // namespace kivo::memo3
