// The headless terminal and a run time over it, for the field engine tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/term/headless.h"

namespace kivo::test {

// Keeps the screen as it was each time a key was read, so that tests can
// look at windows that are only open while a key is awaited.
class RecordingTerminal : public HeadlessTerminal {
 public:
  int readKey(int timeoutMs) override {
    frames.push_back(lastFrame());
    return HeadlessTerminal::readKey(timeoutMs);
  }
  std::vector<Screen> frames;
};

struct Rt : ::testing::Test {
  RecordingTerminal term;
  Runtime rt{term};
  // Text of the screen at (row, col) of the last frame shown.
  std::string at(int row, int col, int len) { rt.present(); return term.lastFrame().text(row, col, len); }
  uint8_t attr(int row, int col) { rt.present(); return term.lastFrame().attrAt(row, col); }
};

}  // namespace kivo::test
