// The editor's own key codes and its command table.
//
// A key that produces a character has the code 132 + the character code, a
// key without one (function, cursor and Alt keys) its PC BIOS scan code; a
// code above 254 becomes 0, which is no command.  These are the values that
// EP.KEYS and EP.EXITKEY carry, so they never change.
#pragma once
#include <array>
#include <cstdint>

namespace kivo {
struct EDITPARMS;
}

namespace kivo::memo3 {

namespace ek {
enum : int {
  None = 0,
  ShiftTab = 15,
  AltS = 31, AltD = 32, AltJ = 36, AltC = 46, AltM = 50,
  F1 = 59, F3 = 61, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68,
  Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81,
  Ins = 82, Del = 83,
  ShiftF1 = 84, ShiftF3 = 86, ShiftF5 = 88, ShiftF6 = 89, ShiftF7 = 90,
  CtrlF1 = 94, CtrlF5 = 98, CtrlF6 = 99,
  AltF1 = 104,
  CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119,
  Alt1 = 120, Alt2 = 121, Alt3 = 122, Alt4 = 123, Alt5 = 124,
  CtrlPgUp = 132,
  Backspace = 140, Tab = 141, CtrlEnter = 142, Enter = 145, CtrlY = 157, CtrlZ = 158, Esc = 159,
};
}  // namespace ek

// One key as the editor sees it: its editor code and, when the key produces
// a printable character, that character (else -1).  Characters whose code
// would pass 254 keep their character with code 0, so they can be typed.
struct EdKey {
  int code = 0;
  int ch = -1;
};

// The editor key of a KEYCODE() code.
EdKey editorKey(int keycode);

enum class Cmd : uint8_t {
  None,
  Backspace, NewParagraph, ChangeAll, ChangeAsk, CopyBlock, DeleteBlock, DeleteChar,
  DeleteLine, DeleteToEol, Find, Help, MarkLines, MarkChars, InsertLine, JoinLine,
  MemoryInfo, MoveBlock, PageDown, PageUp, FirstLine, LastLine, LineStart, LineEnd,
  Down, Right, Left, NextWord, PrevWord, Up, Quit, Save, SaveQuit, SplitLine, Tab,
  BackTab, ToggleInsert, Reserved, Undo, Redo,
  Exit1, Exit2, Exit3, Exit4, Exit5,
};

// Which command each editor code runs: the defaults with the EP.KEYS
// replacements applied.
class CommandTable {
 public:
  explicit CommandTable(const EDITPARMS& EP);
  Cmd operator[](int code) const { return code > 0 && code < 256 ? table_[code] : Cmd::None; }
  bool isCommand(int code) const { return (*this)[code] != Cmd::None; }
 private:
  std::array<Cmd, 256> table_{};
};

}  // namespace kivo::memo3
