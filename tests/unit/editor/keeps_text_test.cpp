// What the user types stays as typed: saved and loaded again the text gives
// back the same lines and the same words, however it was typed (long words,
// runs of blanks, typing past a line's end) and however the editor was left.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

// The words of a text: what lies between blanks and paragraph marks.
std::vector<std::string> wordsOf(const std::string& flat) {
  std::vector<std::string> out;
  std::string w;
  for (char c : flat) {
    if (c == ' ' || c == char(255) || c == '#') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

// Lines as they show: an empty line at the text's end is no line.
std::vector<std::string> shown(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A letter typed from scratch and saved with Ctrl-Enter, then opened again
// and saved again, three times over.
struct Typed {
  std::vector<std::string> lines;  // on screen before the first save
  std::string saved;               // the buffer after the first save
  std::vector<std::vector<std::string>> reopened;
  std::vector<std::string> resaved;
};

Typed typeAndReopen(const std::vector<std::string>& slots, const std::string& keys) {
  Typed out;
  Live t(slots);
  t.keys(keys);
  out.lines = t.lines();
  t.keys("{S}");
  EXPECT_TRUE(t.ed->ended());
  out.saved = t.buf;
  std::string buf = t.buf;
  for (int i = 0; i < 3; ++i) {
    Live again({});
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
  const std::string long140 = std::string(70, 'x') + std::string(70, 'y');
  struct Case {
    const char* name;
    std::string typed;
  };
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
    EXPECT_EQ(wordsOf(joined(r.lines)), wordsOf(c.typed)) << c.name;
  }
}

// ---------------------------------------------------------------- words that fit

TEST(KeepsText, AWordThatFitsIsNeverSplit) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> words;
    std::string firstLine;
  };
  const Case cases[] = {
      {"many blanks after a word", "Enclosures:" + std::string(60, ' ') + "survey", {"Enclosures:", "survey"},
       "Enclosures: "},
      {"more blanks than a line holds", "Enclosures:" + std::string(150, ' ') + "survey", {"Enclosures:", "survey"},
       "Enclosures: "},
  };
  for (const Case& c : cases) {
    Typed r = typeAndReopen({}, c.keys);
    EXPECT_EQ(r.lines[0], c.firstLine) << c.name;
    EXPECT_EQ(wordsOf(joined(r.lines)), c.words) << c.name;
    for (size_t i = 0; i < r.reopened.size(); ++i) {
      EXPECT_EQ(shown(r.reopened[i]), shown(r.lines)) << c.name << ", reopened " << i + 1;
      EXPECT_EQ(r.resaved[i], r.saved) << c.name << ", saved " << i + 2;
    }
  }
}

}  // namespace
}  // namespace kivo::test
