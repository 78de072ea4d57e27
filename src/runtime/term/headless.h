// The headless terminal for tests: a key script in, the screen's cells out,
// and a virtual clock that only moves when the script says so (or when a
// wait for a key times out), so that idle procedures and clocks are testable.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/term/terminal.h"

namespace kivo {

class HeadlessTerminal : public Terminal {
 public:
  // The virtual clock starts at startEpochSeconds (local time of the machine).
  explicit HeadlessTerminal(double startEpochSeconds = 1798000000.0);
  ~HeadlessTerminal() override;

  // Script building.
  HeadlessTerminal& key(int code);               // one key code
  HeadlessTerminal& keys(std::initializer_list<int> codes);
  HeadlessTerminal& type(std::string_view text); // printable characters
  // A paste, as a terminal in bracketed-paste mode delivers it: the bytes
  // (UTF-8) become one key::Paste with their text.
  HeadlessTerminal& paste(std::string_view bytes);
  HeadlessTerminal& wait(double seconds);        // time passes with no key
  size_t pending() const { return script_.size(); }

  // Terminal
  void present(const Screen& s) override;
  int readKey(int timeoutMs) override;
  int peekKey() override;
  bool waitInput(int timeoutMs) override;
  PastedText takePaste() override;
  double now() override { return clock_; }
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }

  // What the tests look at.
  const Screen& lastFrame() const { return frame_; }
  int presents() const { return presents_; }
  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }

 private:
  struct Event { int key; double wait; };
  std::deque<Event> script_;
  std::deque<PastedText> pastes_;  // the texts of the scripted pastes, in order
  std::optional<PastedText> taken_;  // the paste readKey() returned last
  double clock_;
  Screen frame_;
  int presents_ = 0, suspends_ = 0, resumes_ = 0;
};

}  // namespace kivo
