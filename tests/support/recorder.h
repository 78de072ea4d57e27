// Headless terminals for tests that look back at the screens a procedure
// showed, and a search of a screen's text.
#pragma once
#include <string>
#include <vector>

#include "runtime/term/headless.h"

namespace kivo::test {

// Keeps the screen as it was at every wait for a key, so that tests can look
// at windows that are only open while a key is awaited.
class Recorder : public HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  int readKey(int timeoutMs) override {
    frames.push_back(lastFrame());
    return HeadlessTerminal::readKey(timeoutMs);
  }
  std::vector<Screen> frames;
};

// Also keeps every screen presented, so that work that waits for no key
// (opening the files at start) can be followed step by step.
class Filmer : public Recorder {
 public:
  using Recorder::Recorder;
  void present(const Screen& s) override {
    Recorder::present(s);
    shots.push_back(s);
  }
  std::vector<Screen> shots;
};

// Whether any row of the screen holds the text.
inline bool has(const Screen& s, const std::string& text) {
  for (int r = 1; r <= Screen::kRows; ++r)
    if (s.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace kivo::test
