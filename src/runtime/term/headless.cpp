/*
 * Plays a queued script of keys and waits back through the terminal interface and keeps the last
 * frame presented. An event whose key is 0 is a wait. Reading takes events from the front, and
 * waits move a virtual clock, which is passed to setClockForTests() after each step.
 */
#include "runtime/term/headless.h"

#include "runtime/base/dates.h"
#include "runtime/base/keys.h"

namespace kivo {

HeadlessTerminal::HeadlessTerminal(double start) : clock_(start) { setClockForTests(clock_); }

HeadlessTerminal::~HeadlessTerminal() { setClockForTests(-1); }

HeadlessTerminal& HeadlessTerminal::key(int code) {
  script_.push_back({code, 0});
  return *this;
}

HeadlessTerminal& HeadlessTerminal::keys(std::initializer_list<int> codes) {
  for (int c : codes) key(c);
  return *this;
}

HeadlessTerminal& HeadlessTerminal::type(std::string_view text) {
  for (unsigned char c : text) key(c);
  return *this;
}

// Decoded at once; texts and Paste keys are queued in the same order, so readKey() can pair them.
HeadlessTerminal& HeadlessTerminal::paste(std::string_view bytes) {
  pastes_.push_back(decodePaste(bytes));
  return key(key::Paste);
}

// Hands the text over once: a second call gives an empty PastedText.
PastedText HeadlessTerminal::takePaste() {
  PastedText p = taken_.value_or(PastedText{});
  taken_.reset();
  return p;
}

HeadlessTerminal& HeadlessTerminal::wait(double seconds) {
  script_.push_back({0, seconds});
  return *this;
}

void HeadlessTerminal::present(const Screen& s) {
  frame_ = s;
  ++presents_;
}

int HeadlessTerminal::readKey(int timeoutMs) {
  while (!script_.empty() && script_.front().key == 0 && script_.front().wait <= 0) script_.pop_front();
  // Thrown even when a timeout was given, so a loop waiting for keys cannot spin forever.
  if (script_.empty()) throw ScriptEnded();
  Event& e = script_.front();
  if (e.key != 0) {
    int k = e.key;
    script_.pop_front();
    if (k == key::Paste && !pastes_.empty()) {
      taken_ = std::move(pastes_.front());
      pastes_.pop_front();
    }
    return k;
  }
  // Time passes.  A wait longer than the timeout is consumed in part.
  double t = timeoutMs < 0 ? e.wait : std::min(e.wait, timeoutMs / 1000.0);
  clock_ += t;
  setClockForTests(clock_);
  // With wait(0.5), readKey(200) moves the clock 0.2 s, leaves 0.3 and returns 0.
  e.wait -= t;
  // The tolerance discards rounding residue from repeated subtraction.
  if (e.wait <= 1e-9) script_.pop_front();
  return 0;
}

bool HeadlessTerminal::waitInput(int timeoutMs) {
  while (!script_.empty() && script_.front().key == 0 && script_.front().wait <= 0) script_.pop_front();
  // The key stays queued for readKey().
  if (!script_.empty() && script_.front().key != 0) return true;
  // Time passes: the scripted wait, or the whole timeout when the script is done.
  double t = timeoutMs / 1000.0;
  if (!script_.empty()) {
    Event& e = script_.front();
    t = std::min(e.wait, t);
    e.wait -= t;
    if (e.wait <= 1e-9) script_.pop_front();
  }
  clock_ += t;
  setClockForTests(clock_);
  return false;
}

// Removes nothing and moves no clock; a key behind an unfinished wait stays hidden.
int HeadlessTerminal::peekKey() {
  for (const Event& e : script_) {
    if (e.key != 0) return e.key;
    if (e.wait > 1e-9) return 0;
  }
  return 0;
}

}  // namespace kivo
