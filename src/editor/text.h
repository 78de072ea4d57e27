// The editor's row model: the text as separately stored lines of variable
// length, how it is loaded from and saved into the caller's buffer of
// fixed-width slots, and how paragraphs are broken into lines.  Nothing here
// touches the screen or the keyboard.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::memo3 {

// Ends a paragraph; stays in the text as the last character of the
// paragraph's last line and is shown like a blank.
constexpr char PARA_MARK = char(255);

inline bool isBlank(char c) { return c == ' ' || c == PARA_MARK; }

// Position in the text: line and column, counted from 0.
struct Pos {
  int line = -1, col = -1;
  bool operator==(const Pos&) const = default;
  bool operator<(const Pos& o) const { return line != o.line ? line < o.line : col < o.col; }
  bool operator<=(const Pos& o) const { return !(o < *this); }
};

// What loading met on the way.
struct LoadReport {
  bool truncated = false;     // without word wrap: a line grew beyond the maximum length
                              // when its tabs were expanded, and was cut
  bool tooManyLines = false;  // the buffer holds more slots of text than the line limit
};

struct Text {
  // One entry per line (LINE_PTRS / LINE_LENS): each line's bytes stored on
  // their own, at their exact length; an empty line has no storage.
  std::vector<std::string> lines{std::string()};
  int maxLines = 1;  // EP.MAXLINES
  int maxLen = 2;    // the maximum line length, 2 x EP.WIDTH

  int count() const { return int(lines.size()); }
  int len(int i) const { return int(lines[size_t(i)].size()); }
  std::string& at(int i) { return lines[size_t(i)]; }
  const std::string& at(int i) const { return lines[size_t(i)]; }

  // TEXT_USED without the wrap buffer: each line with storage counts its
  // length + 16.
  long linesUsed() const;

  // Reads size bytes of buf as slots of width bytes; wrapWidth is the width
  // lines are wrapped to, 0 without word wrap.  In word-wrap mode each slot,
  // without its trailing blanks, becomes a line by the load rule:
  //   - a slot that ends in a paragraph mark is its paragraph's last line;
  //   - an empty slot is one empty line (an empty paragraph); a line before
  //     it that goes on ends its paragraph there;
  //   - a slot one shorter than the wrap width that holds a single word
  //     (blanks at most before it) was cut inside that word, or the word
  //     filled the line: it gets no blank, and the word goes on in the next
  //     slot (cutInsideWord);
  //   - any other slot lost the blank at which its line was broken (a
  //     writer that breaks after the blank in the last column, as a full
  //     66-character line of a hand-written file, drops it with the
  //     trailing blanks): the blank is given back.
  // Tabs become blanks to the next multiple of 8.  Nothing is cut: lines
  // that are now longer than the window are left for word wrap to break.
  LoadReport load(const char* buf, long size, int width, int wrapWidth);
  // Writes the lines back as slots of width bytes into the first size bytes.
  void save(char* buf, long size, int width) const;

  // Makes room at column col, at or beyond the end of line l, for text put
  // there in word-wrap mode.  A line that ends in a paragraph mark or in
  // the blank at which it was broken keeps that character at its end: it is
  // lengthened with blanks before it until it stands at col, so that the
  // text put at col joins neither the next line's first word nor the next
  // paragraph.  False, with nothing changed, for a line that ends otherwise.
  bool extendTo(int l, int col);

  // Word wrap: gathers whole paragraphs, from the start of line `from`'s
  // paragraph until more than `limit` characters from line `from` on are
  // gathered (all of the text when limit is negative),
  // breaks them again into lines of at most `width` characters and puts
  // them in place of the gathered ones.  Returns where the cursor stands
  // afterwards: on the same character, or, when it stood just after the
  // gathered text, at the start of the line after the new lines.  `changed`
  // says that the key before the re-wrap changed the text (a cursor at the
  // end of the last gathered line then belongs after it).  Nothing changes,
  // and nothing is returned, when the new lines would pass maxLines.
  std::optional<Pos> rewrap(int from, long limit, int width, Pos cursor, bool changed);
};

// The length of a line that word wrap ends inside a word: one character
// less than the width it wraps to.
constexpr int cutWidth(int width) { return width - 1; }

// Whether a slot (without its trailing blanks) holds a line that word wrap
// ended inside a word: cutWidth(wrapWidth) characters, of which no blank
// follows a non-blank.  Word wrap never ends a line of two words there (a
// word whose blank would fall on the last column goes on to the next line),
// so such a slot of two words or more lost its breaking blank.
bool cutInsideWord(std::string_view slot, int wrapWidth);

// Breaks gathered text into lines of at most width characters: each
// paragraph (ended by PARA_MARK, the last one perhaps without) is broken
// after a blank, so that a line that goes on in the next one ends in one
// blank after a word; a word longer than a line is cut one character before
// the width.  Blanks that would make a line of blanks only, or leave no room
// for the word after them, cannot be kept; their offsets in text go to
// *dropped.
std::vector<std::string> breakLines(std::string_view text, int width,
                                    std::vector<size_t>* dropped = nullptr);

}  // namespace kivo::memo3
