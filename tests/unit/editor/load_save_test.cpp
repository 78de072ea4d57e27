// Nothing loaded is cut or changed by opening and saving: letters made
// elsewhere (long lines, tabs, empty slots, lines that lost their breaking
// blank) open with every word, and a save that cannot hold them all is
// refused rather than cut; a run left with an exit key goes on where it was.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("line " + std::to_string(i + 1) + "#");
  return v;
}

std::string amountLine() { return "Amount:\t\t\t\t$1,250.00 for the broadband survey of the county.#"; }

// The words of slots as the buffer holds them; tabs part words as blanks do.
std::vector<std::string> wordsOfSlots(const std::vector<std::string>& slots) {
  std::string s;
  for (std::string l : slots) {
    for (char& c : l)
      if (c == '\t') c = ' ';
    s += l + " ";
  }
  return wordsOf(s);
}

TEST(EditorOpenAndSave, NothingLoadedIsCut) {
  std::vector<std::string> forty = numbered(40);
  forty[35] = amountLine();
  std::vector<std::string> fortyLess = forty;
  fortyLess.erase(fortyLess.begin());
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::string message;  // on the status row after opening ("" for the status line)
    std::string keys;     // before Ctrl-Enter
    bool refused;         // Ctrl-Enter refused: the run goes on, the buffer as it was
    std::vector<std::string> words;  // of the saved text
  };
  const Case cases[] = {
      {"a long line in a full letter: the save is refused with the reason", forty,
       "The text has 41 lines, at most 40 fit: remove 1 line to save it.", "", true, {}},
      {"... and saved whole once a line is removed", forty, "The text has 41 lines", "{k}", false,
       wordsOfSlots(fortyLess)},
      {"seventeen tabs are not cut", {"Dear Sir,#", std::string(17, '\t') + "end of the line#"}, "", "", false,
       {"Dear", "Sir,", "end", "of", "the", "line"}},
      {"a long line below the window is wrapped, not cut", [] {
         std::vector<std::string> v = numbered(30);
         v.push_back(amountLine());
         return v;
       }(), "", "", false, wordsOfSlots([] {
         std::vector<std::string> v = numbered(30);
         v.push_back(amountLine());
         return v;
       }())},
  };
  for (const Case& c : cases) {
    Live t(c.slots);
    t.start();
    if (c.message.empty()) EXPECT_EQ(t.host.scr.text(25, 1, 8), "F1 Help ") << c.name;
    else EXPECT_EQ(t.host.scr.text(25, 1, int(c.message.size())), c.message) << c.name;
    std::string before = t.buf;
    t.keys(c.keys + "{S}");
    EXPECT_EQ(t.ed->ended(), !c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(t.buf, before) << c.name;
      EXPECT_EQ(t.host.scr.text(25, 1, int(c.message.size())), c.message) << c.name;
      EXPECT_EQ(t.lines()[35].substr(0, 7), "Amount:") << c.name;
      EXPECT_EQ(t.lines()[36], "survey of the county.#") << c.name;
    } else {
      Live again({});
      again.buf = t.buf;
      again.start();
      EXPECT_EQ(wordsOf(joined(again.lines())), c.words) << c.name;
      EXPECT_LE(slotsOf(t.buf).size(), 40u) << c.name;
    }
  }
}

TEST(EditorOpenAndSave, AnOpenedLetterIsSavedAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::vector<std::string> saved;
  };
  const Case cases[] = {
      {"empty slots between paragraphs stay single",
       {"Dear Senator,#", "", "Thank you for your vote.#", "", "Sincerely,#"},
       {"Dear Senator,#", "#", "Thank you for your vote.#", "#", "Sincerely,#"}},
      {"a line that lost its blank in the last column keeps its words apart",
       {"Please support the measure when it comes before your committee so", "that it can pass.#"},
       {"Please support the measure when it comes before your committee", "so that it can pass.#"}},
      {"a word cut at the width is one word again",
       {std::string(65, 'w'), std::string(20, 'w') + " end#"}, {std::string(65, 'w'), std::string(20, 'w') + " end#"}},
  };
  for (const Case& c : cases) {
    Session r(c.slots);
    r.editmemo("x{B}{S}");
    EXPECT_EQ(slotsOf(r.buf), c.saved) << c.name;
    EXPECT_EQ(int(r.ep.SAVED), 1) << c.name;
  }
}

TEST(EditorOpenAndSave, AFortyLineLetterWithAnEmptySlotTakesChanges) {
  std::vector<std::string> slots = numbered(40);
  slots[20] = "";
  Live t(slots);
  t.keys("{N}{Z}more");
  EXPECT_EQ(t.lines()[1], "line 2more#");
  EXPECT_EQ(t.host.scr.text(25, 1, 8), "F1 Help ");
}

// ---------------------------------------------------------------- exit keys

TEST(EditorOpenAndSave, AnExitKeyRunGoesOnWhereItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::string keys;  // before the exit key
    std::string exit;
    Pos at;            // where the next run's cursor stands
    std::string more;  // typed in the next run, then Ctrl-Enter
    std::vector<std::string> saved;
  };
  const std::vector<std::string> letter = {"Dear Senator,#", "#", "Thank you for your vote.#", "#", "Sincerely,#"};
  const Case cases[] = {
      {"on the empty line after the text", {"Dear Senator,#", "Thank you for your vote.#", "Sincerely,#"},
       "{^N}{Z}{E}{K}", "{a1}", {3, 0}, "Jane Doe",
       {"Dear Senator,#", "Thank you for your vote.#", "Sincerely,#", "Jane Doe#"}},
      {"on an empty line between paragraphs", letter, "{N}", "{a1}", {1, 0}, "Yes.",
       {"Dear Senator,#", "Yes.#", "Thank you for your vote.#", "#", "Sincerely,#"}},
      {"beyond a line's end", letter, "{N}{N}{Z}{T}", "{a2}", {2, 27}, "x",
       {"Dear Senator,#", "#", "Thank you for your vote.   x#", "#", "Sincerely,#"}},
  };
  for (const Case& c : cases) {
    Live t(c.slots);
    t.keys(c.keys);
    Pos left = t.cur();
    std::vector<std::string> lines = t.lines();
    t.keys(c.exit);
    ASSERT_TRUE(t.ed->ended()) << c.name;
    // The next run, as the letter library starts it after an exit key.
    t.ed = std::make_unique<memo3::Editor>(t.ep, t.buf.data(), t.host);
    ASSERT_TRUE(t.ed->begin());
    EXPECT_EQ(t.cur(), left) << c.name;
    EXPECT_EQ(t.cur(), c.at) << c.name << ": " << t.cur().line << "," << t.cur().col;
    EXPECT_EQ(t.lines(), lines) << c.name;
    t.keys(c.more + "{S}");
    EXPECT_EQ(slotsOf(t.buf), c.saved) << c.name;
  }
}

}  // namespace
}  // namespace kivo::test
