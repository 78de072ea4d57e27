// KIVO1 over a data folder of a test's own, made by `kivodb create` from the
// shipped data: the whole program run to its end, or its context with the
// ten files open for calling one procedure.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/services/runtime.h"
#include "support/recorder.h"
#include "support/tempdir.h"

namespace kivo::test {

// Fills the folder with the shipped data, as `kivodb create` makes it.
inline void createShipped(const std::filesystem::path& dir) {
  std::string cmd = std::string(KIVO_BINARY_DIR) + "/kivodb create '" + dir.string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

struct Kivo1Folder : ::testing::Test {
  TempFolder tmp{"kivo1"};
  const std::filesystem::path dir = tmp.path;

  // Also run again by a test for a fresh folder per case.
  void SetUp() override {
    tmp.clear();
    ASSERT_NO_FATAL_FAILURE(createShipped(dir));
  }

  // Runs KIVO1 to its end over the folder; returns the exit status.
  int run(Recorder& term) {
    Runtime rt(term);
    Kivo1 k(rt);
    k.setDirectory(dir);
    return runProgram(rt, [&] { KIVO1(k); });
  }
};

// How many members carry the tag "T", walking the members file in record
// order.
inline int taggedCount(Kivo1& k) {
  int n = 0;
  store::File& f = k.MNAMES.file;
  f.setRecordOrder();
  for (f.next(); ERRORCODE() == 0; f.next()) n += k.MNA.TAG == "T";
  clearError();
  return n;
}

// The committee of the first membership in code order, and in *members how
// many memberships it has.
inline std::string firstCommittee(Kivo1& k, int* members) {
  store::File& f = k.M2C2M.file;
  f.set(k.M2C2M.CCODEK);
  f.next();
  const std::string code(k.M2C.CCODE.view());
  *members = 0;
  for (; ERRORCODE() == 0 && k.M2C.CCODE == code; f.next()) ++*members;
  clearError();
  return code;
}

// KIVO1's context over a folder with every file open, as after start-up.
struct OpenKivo1 {
  Runtime rt;
  Kivo1 k;
  OpenKivo1(Terminal& term, const std::filesystem::path& dir) : rt(term), k(rt) {
    k.setDirectory(dir);
    k.RPT_DEVICE = "device.prn";  // as the main procedure names it
    for (auto& s : k.openSteps()) {
      s.file->open();
      EXPECT_EQ(ERRORCODE(), 0) << s.name << ": " << ERROR();
    }
    k.MAST1.file.get(1);
    ZCOPYMAS(k);
    clearError();
  }
  // Runs one procedure as the program would (a STOP the user ends is caught).
  int call(void (*proc)(Kivo1&)) {
    return runProgram(rt, [&] { proc(k); });
  }
};

}  // namespace kivo::test
