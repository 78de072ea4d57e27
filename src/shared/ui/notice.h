// Notices: a window of its own with a message the user acknowledges.
//
// Every notice waits the same way, on a pause field of its window:
// - any key closes it and is KEYCODE() afterwards (Ctrl-Esc and Ctrl-Enter
//   too: they are alerted, as on every screen);
// - F1 and Shift-F1 show the help of the screen the notice stands over and
//   leave the notice open, so that a user who asks for help gets it and
//   still reads the message afterwards.
//
//   ui::notice(k.rt, "There are no letters to print yet.", "Write one first: Letters, Edit letters.");
//   ui::errorNotice(k.rt, "The report cannot be written. " + why);
//
// A screen whose notice has a layout of its own draws it in a window and
// waits through notice(Window&):
//
//   Window w(rt, 6, 21, 5, 38, 0x1E, Window::DoubleFrame);
//   w.show(2, 6, "That choice is not available.");
//   if (ui::notice(w) != key::CtrlEsc) ...
#pragma once
#include <string_view>

#include "runtime/accept/window.h"

namespace kivo::ui {

// Waits on a pause field of w as every notice does; returns the key that
// closed it.  A window without a help name takes the help of the screen
// beneath.
int notice(Window& w);

// The screens' notice: 7 x 53 at row 9, column 14, yellow on blue, double
// frame; two lines centred in 51 columns on rows 2 and 3 and "(any key to
// continue.)" on row 5 in bright white.
int notice(Runtime& rt, std::string_view first, std::string_view second = {});

// The error window: 9 x 45 at row 7, column 18, bright white on red, double
// frame; "** Error **" on row 3 (the stars and the word in yellow), the
// text centred in 40 columns on row 5 (cut at blanks onto rows 4 to 6 when
// it is longer) and "Press any key to continue..." on row 7 in yellow.
int errorNotice(Runtime& rt, std::string_view text);

}  // namespace kivo::ui
