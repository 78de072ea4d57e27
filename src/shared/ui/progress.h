// A progress window: a window of its own that stands while work runs that
// waits for no key (building the letters, printing, tagging a committee,
// starting the letter library).  The screen is drawn as the work goes; the
// terminal is brought up to date when the work starts, at most every 50 ms
// while the counter moves (the run time keeps the clock), and when the
// work is done.
//
//   ui::Progress p(rt, 11, 27, 5, 27, 0x1E, Window::BlockFrame);
//   p.window().show(3, 5, "Untaging all...");
//   p.counter(3, 20, 4, 0x70).start();
//   while (...) p.count(++n);
//   p.finish();
#pragma once
#include "runtime/accept/window.h"

namespace kivo::ui {

class Progress {
 public:
  Progress(Runtime& rt, int row, int col, int rows, int cols, uint8_t hue, unsigned opts);
  Window& window() { return w_; }
  // A counter at (row, col) of the window: the number right-aligned in
  // `width` positions (more when it has more digits), starting at 0.
  Progress& counter(int row, int col, int width, uint8_t attr);
  // The window as drawn so far reaches the terminal: the work begins.
  void start();
  // The counter's new value.
  void count(long n);
  // The window as it ends (the last count) reaches the terminal; it stays
  // until `atLeast` seconds have passed since start(), or a key waits (the
  // key is left for the screen beneath).
  void finish(double atLeast = 0);
  // Closes the window before the work's own end (an error to tell).
  void close() { w_.close(); }

 private:
  void showCount();
  Window w_;
  int row_ = 0, col_ = 0, width_ = 0;
  uint8_t attr_ = 0;
  long n_ = 0;
  double started_ = 0;
};

}  // namespace kivo::ui
