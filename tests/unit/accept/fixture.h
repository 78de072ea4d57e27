// A recording headless terminal and a run time over it, for the field engine tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/term/headless.h"
#include "support/recorder.h"

namespace kivo::test {


struct Rt : ::testing::Test {
  Recorder term;
  Runtime rt{term};
  // Text of the screen at (row, col) of the last frame shown.
  std::string at(int row, int col, int len) { rt.present(); return term.lastFrame().text(row, col, len); }
  uint8_t attr(int row, int col) { rt.present(); return term.lastFrame().attrAt(row, col); }
};

}  // namespace kivo::test
