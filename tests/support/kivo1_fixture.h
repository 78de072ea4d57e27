// KIVO1's screens in the headless terminal (the committee and the member
// screens): a data folder of their own, either the shipped roster (kivodb
// create) or a small fixture built record by record, and a context over it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/services/runtime.h"
#include "runtime/services/strings.h"
#include "support/frames.h"
#include "support/kivo1.h"
#include "support/recorder.h"
#include "support/tempdir.h"

namespace kivo::test {

namespace fs = std::filesystem;

struct CommitteeFolder : ::testing::Test {
  TempFolder folder{"kivo1-committees"};
  const fs::path& dir = folder.path;

  // The shipped roster in the folder.
  void shipped() { createShipped(dir); }

  // Runs fn with the ten files open, as the program has them after start;
  // in a folder without data files they are made empty first.
  void run(HeadlessTerminal& term, const std::function<void(Kivo1&)>& fn) {
    Runtime rt(term);
    Kivo1 k(rt);
    k.setDirectory(dir);
    const bool empty = !fs::exists(dir / "CNAMES.DAT");
    runProgram(rt, [&] {
      for (auto& s : k.openSteps()) {
        if (empty) s.file->create();
        else s.file->open();
        ASSERT_EQ(ERRORCODE(), 0) << s.name << ": " << ERROR();
      }
      k.GLO.CCODE = "1A.";
      fn(k);
    });
  }
};

// A small data set built record by record in empty files: four states, two
// committee types, then what a test adds.
struct Fixture {
  Kivo1& k;
  explicit Fixture(Kivo1& ctx) : k(ctx) {
    for (const char* st : {"AL", "NY", "VT", "TX"}) {
      k.STATESCG.file.clear();
      k.STA.STCODE = st;
      k.STA.STNAME = std::string(st) == "AL" ? "Alabama" : std::string(st) == "NY" ? "New York"
                   : std::string(st) == "VT" ? "Vermont" : "Texas";
      k.STATESCG.file.add();
    }
    type("S", "Standing");
    type("L", "Select");
  }
  void type(const char* code, const char* name) {
    k.CTYPES.file.clear();
    k.CTY.TCODE = code;
    k.CTY.TNAME = name;
    k.CTYPES.file.add();
  }
  void member(const char* mcode, const char* last, const char* first, const char* party,
              const char* tag = "N", const char* body = nullptr) {
    k.MNAMES.file.clear();
    k.MNA.MCODE = mcode;
    k.MNA.LNAME = last;
    k.MNA.FNAME = first;
    k.MNA.PARTY = party;
    k.MNA.STATE = std::string(mcode, 2);
    k.MNA.TAG = tag;
    std::string m(mcode);
    k.MNA.BODY = body ? body : (m.substr(2) == "SR" || m.substr(2) == "JR") ? "S" : "H";
    k.MNAMES.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  void committee(const char* ccode, const char* name, const char* body, const char* type = "S") {
    k.CNAMES.file.clear();
    k.CNA.CCODE = ccode;
    k.CNA.CNAME = name;
    std::string c(ccode);
    k.CNA.MAIN = (c.size() > 2 && (c[2] == '.' || c[2] == ',')) ? "M" : "S";
    k.CNA.CTYPE = type;
    k.CNA.BODY = body;
    k.CNAMES.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  void seat(const char* ccode, const char* mcode, const char* pos = " ") {
    k.M2C2M.file.clear();
    k.M2C.CCODE = ccode;
    k.M2C.MCODE = mcode;
    k.M2C.POS = pos;
    k.M2C2M.file.add();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
};

}  // namespace kivo::test

namespace kivo::test {

// The screen text at a position (screen rows and columns).
inline std::string textAt(const Screen& s, int row, int col, int n) { return s.text(row, col, n); }

// The frame shown while the program waited for its i-th key (from the end
// when i < 0).
inline const Screen& frameAt(const Recorder& term, int i) {
  return i >= 0 ? term.frames.at(size_t(i)) : term.frames.at(term.frames.size() - size_t(-i));
}

// The first frame shown that has the text on its row, or nullptr.
inline const Screen* firstFrameWith(const std::vector<Screen>& frames, int row, const std::string& text) {
  for (const Screen& s : frames)
    if (s.rowText(row).find(text) != std::string::npos) return &s;
  return nullptr;
}

}  // namespace kivo::test
