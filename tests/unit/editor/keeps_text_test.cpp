// What the user types stays as typed: saved and loaded again the text gives
// back the same lines and the same words, however it was typed (long words,
// runs of blanks, typing past a line's end) and however the editor was left.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

// A letter typed from scratch and saved with Ctrl-Enter, then opened again
// and saved again, three times over.
struct Typed {
  std::vector<std::string> lines;  // on screen before the first save
  std::string saved;               // the buffer after the first save
  std::vector<std::vector<std::string>> reopened;
  std::vector<std::string> resaved;
};

// Each reopening loads what the one before it saved, so a change made by loading or saving shows
// in one of the rounds. Empty slots give a blank letter.
Typed typeAndReopen(const std::vector<std::string>& slots, const std::string& keys) {
  Typed out;
  Live t(slots);
  t.keys(keys);
  out.lines = t.lines();
  t.keys("{S}");
  EXPECT_TRUE(t.ed->ended());
  // The editor was given a pointer to buf, so the saved text is read from there once Ctrl-Enter
  // has ended it.
  out.saved = t.buf;
  std::string buf = t.buf;
  for (int i = 0; i < 3; ++i) {
    Live again({});
    // The text must be in place before start(), which hands buf.data() to the editor.
    again.buf = buf;
    again.start();
    out.reopened.push_back(again.lines());
    again.keys("{S}");
    buf = again.buf;
    out.resaved.push_back(buf);
  }
  return out;
}

// ---------------------------------------------------------------- long words

TEST(KeepsText, LongWordsLoadAsTheyWereSaved) {
  const std::string url = "https://www.example.org/reports/2024/rural-broadband-survey-summary-final.pdf";
  // 140 characters are more than two slots of 66 hold (132), so the word needs a third line.
  const std::string long140 = std::string(70, 'x') + std::string(70, 'y');
  struct Case {
    const char* name;
    std::string typed;
  };
  // The last two cases sit at the edge: 65 letters and the blank after them fill all 66 bytes of a
  // slot, 64 and their blank leave one free.
  const Case cases[] = {
      {"a web address longer than a line", "See " + url + " for the details."},
      {"a web address at the start of a paragraph", url + " is the report."},
      {"a word longer than two lines", long140 + " ends here."},
      {"a word that fills a line on its own", std::string(65, 'w') + " next word"},
      {"a word one shorter than that", std::string(64, 'w') + " next word"},
  };
  for (const Case& c : cases) {
    Typed r = typeAndReopen({}, c.typed);
    for (size_t i = 0; i < r.reopened.size(); ++i) {
      EXPECT_EQ(shown(r.reopened[i]), shown(r.lines)) << c.name << ", reopened " << i + 1;
      EXPECT_EQ(r.resaved[i], r.saved) << c.name << ", saved " << i + 2;
    }
    // Joining puts no separator between lines, so the pieces of a split long word come together
    // again, while a blank lost or added at a break would change the list.
    EXPECT_EQ(wordsOf(joined(r.lines)), wordsOf(c.typed)) << c.name;
  }
}

// ---------------------------------------------------------------- words that fit

TEST(KeepsText, AWordThatFitsIsNeverSplit) {
  std::string tabs;
  for (int i = 0; i < 12; ++i) tabs += "{T}";  // from column 11 or 13 to column 59
  struct Case {
    const char* name;
    std::string keys;
    // Listed by hand, since wordsOf() would take the {T} in the keys for letters.
    std::vector<std::string> words;
    std::string firstLine;
  };
  const Case cases[] = {
      {"many blanks after a word", "Enclosures:" + std::string(60, ' ') + "survey", {"Enclosures:", "survey"},
       "Enclosures: "},
      {"more blanks than a line holds", "Enclosures:" + std::string(150, ' ') + "survey", {"Enclosures:", "survey"},
       "Enclosures: "},
      {"a Tab stop far to the right", "Enclosures:" + tabs + "survey summary", {"Enclosures:", "survey", "summary"},
       "Enclosures: "},
      {"a Tab stop far to the right after two words", "Total amount:" + tabs + "1,250.00 dollars", {"Total", "amount:", "1,250.00", "dollars"},
       "Total amount: "},
  };
  for (const Case& c : cases) {
    Typed r = typeAndReopen({}, c.keys);
    // The joined words below would hide a split, as the pieces run together again; this line shows
    // that no part of the next word stayed behind, and that one blank is left of the run.
    EXPECT_EQ(r.lines[0], c.firstLine) << c.name;
    EXPECT_EQ(wordsOf(joined(r.lines)), c.words) << c.name;
    for (size_t i = 0; i < r.reopened.size(); ++i) {
      EXPECT_EQ(shown(r.reopened[i]), shown(r.lines)) << c.name << ", reopened " << i + 1;
      EXPECT_EQ(r.resaved[i], r.saved) << c.name << ", saved " << i + 2;
    }
  }
}

// ---------------------------------------------------------------- typing at a line's end

TEST(KeepsText, TypingAtOrBeyondALinesEnd) {
  std::string tabs;
  for (int i = 0; i < 15; ++i) tabs += "{T}";  // column 59
  // 55 letters, a blank and the 12 b's make 68, over the width of 66, so the paragraph breaks
  // here. An x typed at column 59 leaves 4 blanks after the a's.
  const std::string as = std::string(55, 'a');
  std::vector<std::string> full;  // a letter that holds as many lines as it may
  for (int i = 1; i < 40; ++i) full.push_back("line " + std::to_string(i) + "#");
  full.push_back("xyend text#");
  std::vector<std::string> fullTyped = full;
  // Q lands one column past the old mark: the mark's place becomes a blank and the mark moves
  // behind Q. The letter keeps its 40 lines.
  fullTyped.back() = "xyend text Q#";
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::string keys;
    std::vector<std::string> lines;
  };
  // In the first case End stops at column 59 and Down keeps that column on a line of 12
  // characters. The typed blank takes column 59 and "and" starts at 60, hence 12 + 48 blanks.
  // "more" would run from 64 to 67, past the width of 66, so it wraps and takes the paragraph mark
  // along.
  const Case cases[] = {
      {"Down onto a shorter line, then typing: the text stays in its paragraph",
       {"The committee will hear the report of the survey next week.#", "We need more#", "jobs in the county.#"},
       "{Z}{N} and more",
       {"The committee will hear the report of the survey next week.#",
        "We need more" + std::string(48, ' ') + "and ", "more#", "jobs in the county.#"}},
      {"Tab on an empty line, then typing", {"Dear Sir,#", "#", "While we share the goal.#"}, "{N}{T}Dear",
       {"Dear Sir,#", "   Dear#", "While we share the goal.#"}},
      {"beyond the end of a broken line: the blank before the next word stays",
       {as + " ", "bbbbbbbbbbbb cc#"}, "{H}" + tabs + "x", {as + "    x ", "bbbbbbbbbbbb cc#"}},
      {"replace mode on the breaking blank puts the character before it",
       {as + " ", "bbbbbbbbbbbb cc#"}, "{Z}{I}x", {as + "x ", "bbbbbbbbbbbb cc#"}},
      {"a table typed with Tab", {}, "Item{T}{T}Cost{E}Paper{T}{T}12.50",
       {"Item       Cost#", "Paper      12.50#"}},
      {"a block copied beyond a line's end goes before its mark",
       {"Dear Sir,#", "Thanks#", "Next paragraph.#"}, "{R}{R}{R}{R}{R}{F7}{R}{R}{R}{F7}{N}{H}{T}{T}{aC}",
       {"Dear Sir,#", "Thanks Sir,#", "Next paragraph.#"}},
      {"at the line limit, after Enter was refused beyond the last line's end",
       full, "{^N}{E}Q", fullTyped},
  };
  for (const Case& c : cases) {
    Typed r = typeAndReopen(c.slots, c.keys);
    EXPECT_EQ(shown(r.lines), c.lines) << c.name;
    for (size_t i = 0; i < r.reopened.size(); ++i) {
      EXPECT_EQ(shown(r.reopened[i]), shown(r.lines)) << c.name << ", reopened " << i + 1;
      EXPECT_EQ(r.resaved[i], r.saved) << c.name << ", saved " << i + 2;
    }
  }
}

}  // namespace
}  // namespace kivo::test
