// The program context of the engine scenarios: a small keyed file of items,
// a run time over a recording headless terminal, ACTION and MESSAGE, and a
// list (LISTT) and form (EDITF) over the file that each test configures.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/services/runtime.h"
#include "runtime/store/store.h"
#include "runtime/term/headless.h"
#include "shared/ui/form.h"
#include "shared/ui/table.h"
#include "support/recorder.h"
#include "support/tempdir.h"

namespace kivo::test {

#pragma pack(push, 1)
struct ItemRecord {
  Str<4> CODE;
  Str<20> NAME;
  Str<1> GRP;
};
#pragma pack(pop)
static_assert(sizeof(ItemRecord) == 25);

inline store::FileDecl itemsDecl() {
  store::FileDecl d;
  d.name = "ITEMS";
  d.recordSize = sizeof(ItemRecord);
  d.fields = {{"CODE", store::FieldType::String, 0, 4},
              {"NAME", store::FieldType::String, 4, 20},
              {"GRP", store::FieldType::String, 24, 1}};
  d.keys = {{"CODEK", {0}, true}, {"NAMEK", {1}, true}, {"GRPK", {2, 0}, false}, {"GRPONLYK", {2}, false}};
  return d;
}

// The program context of these tests: a run time, one file, ACTION, MESSAGE.
struct Ui : ::testing::Test {
  TempFolder tmp{"kivo-ui"};
  const std::filesystem::path dir = tmp.path;
  Recorder term;
  Runtime rt{term};
  ItemRecord ITM;
  store::File ITEMS{itemsDecl(), &ITM};
  int16_t ACTION = 0;
  Str<30> MESSAGE;
  int formCalls = 0;
  bool fullCode = true;  // the code field completes on its 4th character
  int dupTo = 0;         // the form's field for error 40 (0: STOP)
  std::function<void(ui::Form&, Window&)> formExtra;
  std::function<void(ui::Table&)> tableExtra;
  int refreshes = 0;

  ui::Globals g() { return {ACTION, MESSAGE}; }

  void SetUp() override {
    ITEMS.setDirectory(dir);
    ITEMS.create();
  }
  void TearDown() override { ITEMS.close(); }

  void addItems(int n, const char* prefix = "C") {
    for (int i = 1; i <= n; ++i) {
      char code[32];
      std::snprintf(code, sizeof code, "%s%03d", prefix, i);
      ITM.CODE = code;
      ITM.NAME = std::string("Item ") + code;
      ITM.GRP = std::string(1, prefix[0]);
      ITEMS.add();
      ASSERT_EQ(ERRORCODE(), 0);
    }
  }
  bool exists(const char* code) {
    ITM.CODE = code;
    ITEMS.get(ITEMS.key(1));
    return ERRORCODE() == 0;
  }
  std::string nameOf(const char* code) { return exists(code) ? ITM.NAME.clip() : "?"; }

  // The form: window at row 5, col 15.  Code at window (3,10), name (4,10),
  // MESSAGE at (2,10).
  void EDITF() {
    ++formCalls;
    Window w(rt, 5, 15, 10, 50, 0x1E, Window::DoubleFrame, "EDITF");
    w.show(3, 3, "Code:");
    w.show(4, 3, "Name:");
    ui::Form f(w, g(), &ITEMS);
    w.entry(3, 10, ITM.CODE, "@s4", opt::Upper | opt::Overwrite | (fullCode ? opt::Full : 0u)).colors(0x1F, 0x70);
    w.entry(4, 10, ITM.NAME, "@s20", opt::Left).colors(0x1F, 0x70);
    f.commit();
    f.pause();
    f.unique(2, ITEMS.key(1));
    f.messageAt(2, 10);
    f.refresh([&] { ++refreshes; });
    if (dupTo) f.duplicateTo(dupTo);
    if (formExtra) formExtra(f, w);
    f.run();
  }

  // The table: window at row 2, col 10; list rows at window rows 4..8,
  // columns: code at 3, name at 9; locator at (2, 20), 4 wide.
  static constexpr int kTop = 2 + 4 - 1, kRows = 5;
  int listKey = 1;
  void LISTT(bool withLocator = true) {
    Window w(rt, 2, 10, 12, 40, 0x1E, Window::DoubleFrame, "LISTT");
    w.show(2, 3, "Code locator:");
    ui::Table t(w, g(), ITEMS, ITEMS.key(listKey), 4, 2, kRows, 38);
    t.columns([&](ui::RowText& r) { r.put(3, ITM.CODE.view()).put(9, ITM.NAME.view()); });
    t.form([&] { EDITF(); });
    if (withLocator) t.locator(2, 20, 4, [&](const std::string& s) { ITM.CODE = s; });
    if (tableExtra) tableExtra(t);
    t.run();
  }

  // Codes shown in the list rows of a frame (blank rows give "").
  std::vector<std::string> rows(const Screen& s) {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r) {
      std::string c = s.text(kTop + r, 10 + 2, 4);
      while (!c.empty() && c.back() == ' ') c.pop_back();
      out.push_back(c);
    }
    return out;
  }
  // The highlighted row of a frame (1-based; 0 when none).
  int barRow(const Screen& s) {
    for (int r = 0; r < kRows; ++r)
      if (s.attrAt(kTop + r, 12) == 0x70) return r + 1;
    return 0;
  }
  const Screen& lastWait() { return term.frames.back(); }
};

using Codes = std::vector<std::string>;

}  // namespace kivo::test
