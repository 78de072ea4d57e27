// Key codes as KEYCODE() returns them.  Printable keys are their CP437 code
// (32..254); the others have the codes below.
#pragma once

namespace kivo::key {

enum : int {
  None = 0,
  Esc = 256,
  Enter = 257,
  Backspace = 258,
  Tab = 259,
  Home = 261,
  Up = 262,
  PgUp = 263,
  Left = 265,
  Right = 266,
  End = 268,
  Down = 269,
  PgDn = 270,
  Ins = 271,
  Del = 272,
  ShiftEsc = 273,
  ShiftEnter = 274,
  ShiftBackspace = 275,
  ShiftTab = 276,
  CtrlEsc = 279,
  CtrlEnter = 280,
  CtrlBackspace = 281,
  CtrlHome = 283,
  CtrlPgUp = 284,
  CtrlLeft = 285,
  CtrlRight = 286,
  CtrlEnd = 287,
  CtrlPgDn = 288,
  ShiftSpace = 289,
  CtrlSpace = 290,
  // Text the user pasted, delivered whole by a terminal in bracketed-paste
  // mode; the terminal hands its text over (Terminal::takePaste).  Readers
  // that do not ask for it get the text as typed keys instead.
  Paste = 291,
};

constexpr int F(int n) { return 0x800 + n; }        // F1..F10: 2049..2058
constexpr int CtrlF(int n) { return 0xA00 + n; }    // 2561..2570
constexpr int AltF(int n) { return 0xC00 + n; }     // 3073..3082
constexpr int ShiftF(int n) { return 0xE00 + n; }   // 3585..3594
// Ctrl-letter: 512 + the upper-case letter (Ctrl-A = 577).
constexpr int Ctrl(char c) { return 512 + ((c >= 'a' && c <= 'z') ? c - 32 : c); }
// Alt-letter and Alt-digit: 1024 + the upper-case character (Alt-A = 1089, Alt-1 = 1073).
constexpr int Alt(char c) { return 1024 + ((c >= 'a' && c <= 'z') ? c - 32 : c); }

constexpr bool isPrintable(int k) { return k >= 32 && k <= 254; }

// A character typed or pasted that the files cannot hold and that has no
// plain equivalent: its code point above 0x200000 (U+FFFD for bytes that
// are no character).  The field engine refuses it with a beep, naming it.
constexpr int kNoChar = 0x200000;
constexpr int NoChar(char32_t u) { return kNoChar + int(u); }
constexpr bool isNoChar(int k) { return k >= kNoChar && k <= kNoChar + 0x10FFFF; }
constexpr char32_t noCharOf(int k) { return char32_t(k - kNoChar); }

}  // namespace kivo::key
