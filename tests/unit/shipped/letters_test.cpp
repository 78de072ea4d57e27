// The starter letters shipped in data/: each fits the letter text format and
// is already wrapped as the editor wraps it, so that opening a letter and
// touching it does not move its words about.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "unit/editor/editor_fixture.h"

namespace kivo::test {
namespace {

struct Letter {
  std::string code;
  std::string text;  // 2640 bytes
};

std::vector<Letter> lettersOf(const std::string& csv) {
  std::vector<data::CsvRow> rows;
  std::string err;
  EXPECT_TRUE(data::parseCsv(csv, rows, &err)) << err;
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

std::vector<Letter> shippedLetters() {
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/data/LETTERS.csv", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return lettersOf(ss.str());
}

// A letter's text opened in the editor, touched (a character typed and
// taken back, so that the text is wrapped again) and saved with Ctrl-Enter.
std::string openAndSave(const std::string& text) {
  HeadlessTerminal term;
  Runtime rt(term);
  RuntimeEditorHost host(rt);
  EDITPARMS EP = letterParms();  // the letter library's block for a letter
  term.key('x').key(key::Backspace).key(key::CtrlEnter);
  std::string buf = text;
  buf.resize(16000, ' ');
  EDITMEMO(EP, buf.data(), host);
  EXPECT_EQ(EP.SAVED, 1);
  return buf.substr(0, 2640);
}

// The words of a memo as the editor reads it: marks and blanks part words,
// and so does the end of a slot, except after a word cut at the width.
std::vector<std::string> wordsOfMemo(const std::string& memo) {
  std::vector<std::string> out;
  std::string w;
  for (int i = 0; i < 40; ++i) {
    std::string slot = memo.substr(size_t(i) * 66, 66);
    slot = slot.substr(0, slot.find_last_not_of(' ') + 1);
    bool cut = slot.size() == 65 && slot.find(' ', slot.find_first_not_of(' ')) == std::string::npos;
    for (char c : slot) {
      if (c == ' ' || c == '\t' || c == '\xFF') {
        if (!w.empty()) out.push_back(w);
        w.clear();
      } else {
        w.push_back(c);
      }
    }
    if (!cut && !w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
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
    const std::string saved = openAndSave(l.text);
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(saved.substr(size_t(i) * 66, 66), l.text.substr(size_t(i) * 66, 66))
          << "letter " << l.code << ", line " << i + 1;
  }
}

// A letter written by hand in the CSV form, as a spreadsheet or another
// program writes it: no paragraph marks, empty lines between paragraphs, a
// line broken after the blank in its last column and one of 65 characters
// without it, a word cut at the width, tabs.  Opened and saved it keeps
// every word and every empty line; dumped to CSV, loaded and opened again
// it stays as it is.
TEST(LettersFromCsv, AHandWrittenLetterKeepsItsWordsThroughTheEditorAndBack) {
  const std::string lines[] = {
      "Dear Senator,",
      "",
      "Please support the measure when it comes before your committee so ",
      "that it can pass. We count on your vote and on the votes of the",
      "Please support the measure when it comes before your committee so",
      "that it can pass.",
      "",
      "Amount:\t\t\t\t$1,250.00 for the broadband survey of the county.",
      "See",
      "https://www.example.org/reports/2024/rural-broadband-survey-summa",
      "ry-final.pdf for the details.",
      "",
      "Sincerely,",
  };
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "|") + l;
  std::string csv = "LCODE,LDESC,LTEXT\r\n" + data::csvLine({"H", "Written by hand", text});
  auto letters = lettersOf(csv);
  ASSERT_EQ(letters.size(), 1u);
  const std::string& loaded = letters[0].text;
  std::string saved = openAndSave(loaded);
  std::vector<std::string> words = wordsOfMemo(loaded);
  EXPECT_EQ(wordsOfMemo(saved), words);
  EXPECT_NE(std::find(words.begin(), words.end(), "so"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(),
                      "https://www.example.org/reports/2024/rural-broadband-survey-summary-final.pdf"),
            words.end());
  // The three empty lines are one empty paragraph each.
  int empty = 0;
  for (int i = 0; i < 40; ++i) empty += saved.substr(size_t(i) * 66, 66) == "\xFF" + std::string(65, ' ');
  EXPECT_EQ(empty, 3);

  // Through the CSV form again: the same text, and opening it changes nothing.
  data::RecordText rt(data::lettersDecl());
  data::LET_RECORD rec;
  rec.LCODE = "H";
  std::string row = data::csvLine(rt.encode(&rec, saved.data()));
  auto again = lettersOf(data::csvLine(rt.header()) + row);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].text, saved);
  EXPECT_EQ(openAndSave(again[0].text), saved);
}

}  // namespace
}  // namespace kivo::test
