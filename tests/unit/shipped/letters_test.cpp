// The starter letters shipped in data/: each fits the letter text format and
// is already wrapped as the editor wraps it, so that opening a letter and
// touching it does not move its words about.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editparms.h"
#include "editor/runtimehost.h"
#include "library/edit_memo.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/term/headless.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"

namespace kivo::test {
namespace {

struct Letter {
  std::string code;
  std::string text;  // 2640 bytes
};

std::vector<Letter> shippedLetters() {
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/data/LETTERS.csv", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<data::CsvRow> rows;
  std::string err;
  EXPECT_TRUE(data::parseCsv(ss.str(), rows, &err)) << err;
  data::RecordText rt(data::lettersDecl());
  EXPECT_FALSE(rt.bind(rows.at(0)));
  std::vector<Letter> out;
  for (size_t i = 1; i < rows.size(); ++i) {
    data::LET_RECORD rec;
    data::LET_LTEXT memo;
    auto e = rt.decode(rows[i], i + 1, &rec, &memo);
    EXPECT_FALSE(e) << (e ? e->message() : "");
    out.push_back({rec.LCODE.clip(), std::string(reinterpret_cast<const char*>(&memo), sizeof memo)});
  }
  return out;
}

TEST(ShippedLetters, FitTheFormatAndEndTheirParagraphs) {
  auto letters = shippedLetters();
  ASSERT_GE(letters.size(), 5u);
  for (const auto& l : letters) {
    int used = 0;
    bool lastEndsParagraph = true;
    for (int i = 0; i < 40; ++i) {
      std::string slot = l.text.substr(size_t(i) * 66, 66);
      std::string clipped = slot.substr(0, slot.find_last_not_of(' ') + 1);
      if (slot.find_first_not_of(' ') == std::string::npos) continue;
      used = i + 1;
      lastEndsParagraph = !clipped.empty() && clipped.back() == '\xFF';
    }
    EXPECT_GT(used, 5) << l.code;
    EXPECT_TRUE(lastEndsParagraph) << "letter " << l.code << " ends inside a paragraph";
  }
}

TEST(ShippedLetters, OpenInTheEditorAsStored) {
  for (const auto& l : shippedLetters()) {
    HeadlessTerminal term;
    Runtime rt(term);
    RuntimeEditorHost host(rt);
    EDITPARMS EP;
    startEditParms(EP);
    EP.SIZE = 2640;
    EP.MAXLINES = 40;
    EP.WIDTH = 66;
    EP.WRAP = 1;
    EP.ROW = 4;
    EP.COL = 7;
    EP.ROWS = 20;
    EP.COLS = 66;
    EP.TEXTFG = 0;
    EP.TEXTBG = 7;
    EP.CURLINE = 1;
    EP.CURCOL = 1;
    // A character typed and taken back makes the editor re-wrap the text;
    // Ctrl-Enter saves it.
    term.key('x').key(key::Backspace).key(key::CtrlEnter);
    std::string buf = l.text;
    buf.resize(16000, ' ');
    const std::string& expected = l.text;
    EDITMEMO(EP, buf.data(), host);
    EXPECT_EQ(EP.SAVED, 1) << l.code;
    const std::string saved = buf.substr(0, 2640);
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(saved.substr(size_t(i) * 66, 66), expected.substr(size_t(i) * 66, 66))
          << "letter " << l.code << ", line " << i + 1;
  }
}

}  // namespace
}  // namespace kivo::test
