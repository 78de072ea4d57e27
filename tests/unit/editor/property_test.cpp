// A property of every text the editor can produce: saved and loaded again it
// gives back the same lines, and its words are the words that were typed.
//
// Random sequences of editing keys (words, long words, blanks, Tab, Enter,
// Backspace, Del, Ctrl-End, Ctrl-Home, the movement keys, blocks, change)
// run over a letter.  Beside the editor a model keeps the text as one run of
// characters and applies each key to it the simple way, at the cursor's
// place in it; word wrap, saving and loading must never change its words.
// At the end of each round the text is saved with Shift-F3 or an exit key
// and loaded into a second editor, which must show the same lines; after an
// exit key the editor starts again at once, on the same lines and at the
// same place.  At the end of each trial every step is undone, which must
// give back the text as loaded, and redone, which must give back the text
// as edited.
//
// `make test` runs 40 trials from a fixed seed.  For a longer run (and
// EDITOR_PROPERTY_TRACE=1 to see every key with the text before it):
//   EDITOR_PROPERTY_TRIALS=20000 build/editor_unit --gtest_filter='EditorProperty.*'
// (EDITOR_PROPERTY_SEED=n starts from another seed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;
constexpr char MARK = char(255);

long envOr(const char* name, long def) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : def;
}

// The text as one run of characters, changed key by key from what the
// editor shows before the key: its lines, cursor, marks and mode.
class Model {
 public:
  std::string flat;
  bool insert = true;

  struct Before {
    std::vector<std::string> lines;
    Pos cur;
    memo3::Editor::Marks marks;
    int maxLines, maxLen;
  };

  static long offset(const std::vector<std::string>& lines, int line, int col) {
    long o = 0;
    for (int i = 0; i < line; ++i) o += long(lines[size_t(i)].size());
    return o + col;
  }

  void type(const Before& b, char c) {
    const std::string& L = b.lines[size_t(b.cur.line)];
    int len = int(L.size()), cc = b.cur.col;
    long base = offset(b.lines, b.cur.line, 0);
    bool ends = len > 0 && (L.back() == MARK || L.back() == ' ');
    if (c != MARK && ends && cc >= len - 1) {
      if (std::max(cc, len - 1) + 2 > b.maxLen) return;
      flat.insert(size_t(base + len - 1), std::string(size_t(std::max(0, cc - (len - 1))), ' ') + c);
    } else if (cc >= len) {
      flat.insert(size_t(base + len), std::string(size_t(cc - len), ' ') + c);
    } else if (!insert && c != MARK && L[size_t(cc)] != MARK) {
      flat[size_t(base + cc)] = c;
    } else if (len < b.maxLen) {
      flat.insert(size_t(base + cc), 1, c);
    }
  }

  void backspace(const Before& b) {
    int cc = b.cur.col, len = int(b.lines[size_t(b.cur.line)].size());
    long base = offset(b.lines, b.cur.line, 0);
    if (cc == 0) {
      if (b.cur.line > 0 && !b.lines[size_t(b.cur.line - 1)].empty()) flat.erase(size_t(base - 1), 1);
    } else if (cc <= len) {
      flat.erase(size_t(base + cc - 1), 1);
    }
  }

  void del(const Before& b, bool toEnd) {
    int cc = b.cur.col, len = int(b.lines[size_t(b.cur.line)].size());
    long base = offset(b.lines, b.cur.line, 0);
    if (cc < len) flat.erase(size_t(base + cc), toEnd ? size_t(len - cc) : 1);
  }

  void deleteLine(const Before& b) {
    if (b.lines.size() <= 1) return;
    flat.erase(size_t(offset(b.lines, b.cur.line, 0)), b.lines[size_t(b.cur.line)].size());
  }

  // Every occurrence within a line, left to right, never inside what was
  // put in.
  void change(const Before& b, const std::string& from, const std::string& to) {
    std::string out;
    for (std::string l : b.lines) {
      for (size_t p = l.find(from); p != std::string::npos; p = l.find(from, p + to.size())) l.replace(p, from.size(), to);
      out += l;
    }
    flat = out;
  }

  // The marks in ascending order, cut at the last line, as the block
  // commands take them.
  struct Block {
    bool lines = false, chars = false;
    int first = 0, last = 0;
    Pos s, e;
  };
  static Block blockOf(const Before& b) {
    Block k;
    int last = int(b.lines.size()) - 1;
    const memo3::Editor::Marks& m = b.marks;
    if (m.lineFirst >= 0) {
      k.lines = true;
      k.first = std::min(m.lineFirst, last);
      k.last = std::min(m.lineLast, last);
      if (k.first > k.last) std::swap(k.first, k.last);
    } else if (m.charStart.line >= 0) {
      k.chars = true;
      k.s = m.charStart;
      k.e = m.charEnd;
      k.s.line = std::min(k.s.line, last);
      k.e.line = std::min(k.e.line, last);
      if (k.e < k.s) std::swap(k.s, k.e);
    }
    return k;
  }

  // Where the characters of a character block lie in the text: [from, to).
  static std::pair<long, long> charRange(const std::vector<std::string>& lines, Pos s, Pos e) {
    int lenS = int(lines[size_t(s.line)].size()), lenE = int(lines[size_t(e.line)].size());
    if (s.line == e.line) {
      if (lenS == 0 || s.col >= lenS) return {0, 0};
      return {offset(lines, s.line, s.col), offset(lines, s.line, std::min(e.col, lenS - 1) + 1)};
    }
    return {offset(lines, s.line, std::min(s.col, lenS)), offset(lines, e.line, std::min(e.col + 1, lenE))};
  }

  void deleteBlock(const Before& b) {
    Block k = blockOf(b);
    if (b.lines.size() == 1) return;
    if (k.lines) {
      long from = offset(b.lines, k.first, 0), to = offset(b.lines, k.last + 1, 0);
      flat.erase(size_t(from), size_t(to - from));
    } else if (k.chars) {
      auto [from, to] = charRange(b.lines, k.s, k.e);
      flat.erase(size_t(from), size_t(to - from));
    }
  }

  void copyBlock(const Before& b, bool move) {
    Block k = blockOf(b);
    int n = int(b.lines.size());
    if (k.lines) {
      if (n + (k.last - k.first + 1) > b.maxLines) return;
      int after = b.cur.line >= k.first && b.cur.line <= k.last ? k.last : b.cur.line;
      long from = offset(b.lines, k.first, 0), to = offset(b.lines, k.last + 1, 0);
      std::string piece = flat.substr(size_t(from), size_t(to - from));
      long at = offset(b.lines, after + 1, 0);
      flat.insert(size_t(at), piece);
      if (move) flat.erase(size_t(at <= from ? from + long(piece.size()) : from), piece.size());
    } else if (k.chars) {
      Pos cur = b.cur;
      if (k.s <= cur && cur <= k.e) return;
      if (n + (k.e.line - k.s.line) + 1 > b.maxLines) return;
      // The cursor's line is first made to reach the cursor.
      std::vector<std::string> lines = b.lines;
      std::string& L = lines[size_t(cur.line)];
      long base = offset(lines, cur.line, 0);
      int len = int(L.size());
      if (cur.col >= len) {
        if (len > 0 && (L.back() == MARK || L.back() == ' ')) {
          std::string pad(size_t(cur.col - (len - 1)), ' ');
          flat.insert(size_t(base + len - 1), pad);
          L.insert(size_t(len - 1), pad);
        } else {
          std::string pad(size_t(cur.col + 1 - len), ' ');
          flat.insert(size_t(base + len), pad);
          L += pad;
        }
      }
      auto [from, to] = charRange(lines, k.s, k.e);
      std::string piece = flat.substr(size_t(from), size_t(to - from));
      long at = base + cur.col;
      flat.insert(size_t(at), piece);
      if (move) flat.erase(size_t(at <= from ? from + long(piece.size()) : from), piece.size());
    }
  }
};

std::vector<std::string> unmarked(std::vector<std::string> lines) {
  for (std::string& l : lines) l = unmarks(l);
  return lines;
}

std::string describeLines(const std::vector<std::string>& lines) {
  std::string o;
  for (const std::string& l : lines) o += "  [" + unmarks(l) + "]\n";
  return o;
}

const char* const kVocabulary[] = {"the", "committee", "a", "bill", "of", "rural", "broadband", "survey",
                                   "Enclosures:", "Sincerely,", "Dear", "Senator", "1,250.00", "and"};

struct Trial {
  std::mt19937 rng;
  Live ed{std::vector<std::string>{}};
  Model model;
  std::string log;  // the keys so far, in the fixture's notation
  bool failed = false;

  explicit Trial(unsigned seed) : rng(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  Model::Before before() const {
    return {ed.ed->text().lines, ed.ed->cursor(), ed.ed->marks(), ed.ed->text().maxLines, ed.ed->text().maxLen};
  }

  bool refused() const {
    return ed.host.scr.text(25, 1, 18) == "Max lines exceeded";
  }

  // One action: keys in the fixture's notation and the model's step.
  void act(const std::string& keys, const std::function<void(const Model::Before&)>& step) {
    Model::Before b = before();
    std::string saved = model.flat;
    bool insert = model.insert;
    if (std::getenv("EDITOR_PROPERTY_TRACE"))
      std::cerr << "cur " << b.cur.line << "," << b.cur.col << " ins " << insert << " key " << keys << "\n"
                << describeLines(b.lines) << "model [" << unmarks(model.flat) << "]\n";
    ed.keys(keys);
    log += keys;
    step(b);
    if (refused()) model.flat = saved;  // the change is undone; Ins still switched
    // Each key is checked on its own against the model; the model then goes
    // on from the editor's text, whose blanks may differ where word wrap
    // dropped those that no line could hold.
    std::string now = joined(ed.ed->text().lines);
    if (!failed && wordsOf(now) != wordsOf(model.flat)) {
      failed = true;
      ADD_FAILURE() << "words differ after " << unmarks(keys) << "\nbefore:\n" << describeLines(b.lines)
                    << "cursor " << b.cur.line << "," << b.cur.col << (insert ? " insert" : " replace")
                    << "\nafter:\n" << describeLines(ed.ed->text().lines) << "model [" << unmarks(model.flat)
                    << "]";
    }
    model.flat = now;
  }

  void typeText(const std::string& s) {
    for (char c : s) act(std::string(1, c), [&, c](const Model::Before& b) { model.type(b, c); });
  }

  std::string word() {
    int r = pick(10);
    if (r < 7) return kVocabulary[pick(int(std::size(kVocabulary)))];
    std::string w = r < 9 ? "https://www.example.org/reports/" : "";
    int n = 20 + pick(70);
    for (int i = 0; i < n; ++i) w.push_back(char('a' + pick(26)));
    return w;
  }

  void randomAction() {
    static const char* const moves[] = {"{U}", "{N}", "{L}", "{R}", "{H}", "{Z}", "{P}", "{Q}",
                                        "{<}", "{>}", "{^P}", "{^N}", "{t}", "{T}"};
    int r = pick(100);
    if (r < 30) {
      typeText(word());
    } else if (r < 42) {
      typeText(std::string(size_t(pick(10) < 8 ? 1 : 1 + pick(80)), ' '));
    } else if (r < 62) {
      act(moves[pick(int(std::size(moves)))], [](const Model::Before&) {});
    } else if (r < 67) {
      act("{E}", [&](const Model::Before& b) { model.type(b, MARK); });
    } else if (r < 73) {
      act("{B}", [&](const Model::Before& b) { model.backspace(b); });
    } else if (r < 78) {
      act("{D}", [&](const Model::Before& b) { model.del(b, false); });
    } else if (r < 80) {
      act("{K}", [&](const Model::Before& b) { model.del(b, true); });
    } else if (r < 81) {
      act("{k}", [&](const Model::Before& b) { model.deleteLine(b); });
    } else if (r < 83) {
      act("{I}", [&](const Model::Before&) { model.insert = !model.insert; });
    } else if (r < 89) {
      act(pick(2) ? "{F7}" : "{F8}", [](const Model::Before&) {});
    } else if (r < 95) {
      memo3::Editor::Marks m = ed.ed->marks();
      if (m.lineFirst < 0 && m.charStart.line < 0) return;
      switch (pick(4)) {
        case 0: act("{aD}", [&](const Model::Before& b) { model.deleteBlock(b); }); break;
        case 1: act("{aC}", [&](const Model::Before& b) { model.copyBlock(b, false); }); break;
        case 2: act("{aM}", [&](const Model::Before& b) { model.copyBlock(b, true); }); break;
        default: act("{X}", [](const Model::Before&) {}); break;
      }
    } else {
      static const char* const froms[] = {"the", "a", "bill", "ee"};
      static const char* const tos[] = {"", "x", "two words", "a much longer replacement"};
      std::string from = froms[pick(4)], to = tos[pick(4)];
      std::string clear;
      for (int i = 0; i < 30; ++i) clear += "{D}";
      act("{F6}" + clear + from + "{E}" + clear + to + "{E}A{E}",
          [&, from, to](const Model::Before& b) { model.change(b, from, to); });
    }
  }
};

TEST(EditorProperty, SavedTextLoadsAsTheSameLinesAndWords) {
  const long trials = envOr("EDITOR_PROPERTY_TRIALS", 40);
  const unsigned seed = unsigned(envOr("EDITOR_PROPERTY_SEED", 20261224));
  const int rounds = 4, actionsPerRound = 60;
  // Every other trial starts from a letter instead of a blank text.
  const std::string letter = buffer({"Dear Senator,#", "#", "Please support the bill when it comes before your committee so ",
                                     "that it can pass.#", "#", "Sincerely,#"});
  for (long n = 0; n < trials; ++n) {
    Trial t(seed + unsigned(n));
    if (n % 2) t.ed.buf = letter;
    const std::string original = t.ed.buf;
    t.ed.start();
    const std::vector<std::string> loaded = t.ed.ed->text().lines;
    t.model.flat = joined(t.ed.ed->text().lines);
    std::string where = "seed " + std::to_string(seed + unsigned(n));
    for (int round = 0; round < rounds; ++round) {
      for (int a = 0; a < actionsPerRound; ++a) {
        t.randomAction();
        ASSERT_FALSE(t.failed) << where << ", keys " << unmarks(t.log);
      }
      if (t.ed.ed->marks().marking || t.ed.ed->marks().lineFirst >= 0 || t.ed.ed->marks().charStart.line >= 0)
        t.act("{X}", [](const Model::Before&) {});
      // Saved with Shift-F3, or with an exit key, after which the editor
      // starts again at once as the letter library starts it.
      bool exitKey = round % 2 == 1;
      std::vector<std::string> lines;
      if (exitKey) {
        t.ed.keys("{a1}");
        t.log += "{a1}";
        ASSERT_TRUE(t.ed.ed->ended()) << where << ": the exit key was refused";
        lines = memo3::moduleState().undoLines;  // as the run left them, saved
        Pos cursor = t.ed.ed->cursor();
        t.ed.ed = std::make_unique<memo3::Editor>(t.ed.ep, t.ed.buf.data(), t.ed.host);
        ASSERT_TRUE(t.ed.ed->begin());
        ASSERT_EQ(t.ed.ed->cursor(), cursor) << where << ", round " << round << ": the next run starts elsewhere";
      } else {
        t.act("{s3}", [](const Model::Before&) {});
        lines = t.ed.ed->text().lines;
      }
      Live again(std::vector<std::string>{});
      again.buf = t.ed.buf;
      again.start();
      std::vector<std::string> got = shown(linesOf(again.ed->text())), want = shown(unmarked(lines));
      size_t d = 0;
      while (d < got.size() && d < want.size() && got[d] == want[d]) ++d;
      ASSERT_EQ(got, want) << where << ", round " << round << ": line " << d << " after loading ["
                           << (d < got.size() ? got[d] : "") << "], saved ["
                           << (d < want.size() ? want[d] : "") << "]\nsaved lines:\n"
                           << describeLines(lines) << "keys " << unmarks(t.log);
      ASSERT_EQ(wordsOf(joined(again.ed->text().lines)), wordsOf(joined(lines))) << where;
      if (exitKey) {
        ASSERT_EQ(t.ed.ed->text().lines, lines) << where << ": the next run shows other lines";
      }
    }
    // Undoing every step gives back the text as loaded, byte for byte (and
    // saved, the buffer as it was); redoing them all the edited text.
    const std::vector<std::string> edited = t.ed.ed->text().lines;
    size_t steps = t.ed.ed->history().undoable();
    ASSERT_LT(steps, memo3::UndoHistory::kSteps) << where << ": more steps than the history keeps";
    for (size_t i = 0; i < steps; ++i) t.ed.keys("{^Z}");
    ASSERT_EQ(t.ed.ed->text().lines, loaded) << where << ": undoing " << steps << " steps";
    if (n % 2) {
      std::string saved = original;
      t.ed.ed->text().save(saved.data(), long(saved.size()), 66);
      EXPECT_EQ(saved, original) << where;
    }
    for (size_t i = 0; i < steps; ++i) t.ed.keys("{^Y}");
    ASSERT_EQ(t.ed.ed->text().lines, edited) << where << ": redoing " << steps << " steps";
  }
}

}  // namespace
}  // namespace kivo::test
