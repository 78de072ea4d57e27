#include "editor/text.h"

#include <algorithm>
#include <cstring>

namespace kivo::memo3 {

long Text::linesUsed() const {
  long n = 0;
  for (const std::string& l : lines)
    if (!l.empty()) n += long(l.size()) + 16;
  return n;
}

bool cutInsideWord(std::string_view slot, int wrapWidth) {
  if (int(slot.size()) != cutWidth(wrapWidth)) return false;
  for (size_t i = 1; i < slot.size(); ++i)
    if (isBlank(slot[i]) && !isBlank(slot[i - 1])) return false;
  return true;
}

LoadReport Text::load(const char* buf, long size, int width, int wrapWidth) {
  bool wrap = wrapWidth > 0;
  LoadReport rep;
  lines.clear();
  // The text's length: trailing blanks and the bytes 0 and 1 do not count;
  // position 0 is never examined, so even a blank buffer has length 1.
  long length = 1;
  if (size > 0) {
    long p = size - 1;
    while (p >= 1 && (buf[p] == ' ' || buf[p] == 0 || buf[p] == 1)) --p;
    length = p + 1;
  } else {
    length = 0;
  }
  for (long pos = 0; pos < length && width > 0; pos += width) {
    std::string line(buf + pos, size_t(std::min<long>(width, length - pos)));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (wrap) {
      if (line.empty()) {
        // An empty slot is one empty line.  When the line before it goes
        // on, its paragraph ends here: a writer that marks no paragraph
        // ends a paragraph with an empty line.
        if (!lines.empty() && !lines.back().empty() && lines.back().back() != PARA_MARK) {
          if (lines.back().back() == ' ') lines.back().back() = PARA_MARK;
          else lines.back().push_back(PARA_MARK);
        }
        line.assign(1, PARA_MARK);
      } else if (line.back() != PARA_MARK && !cutInsideWord(line, wrapWidth)) {
        // A slot without a mark holds a line that goes on in the next
        // slot; the slot does not keep the blank that ended it, and
        // loading gives it back.
        line.push_back(' ');
      }
    }
    if (line.find('\t') != std::string::npos) {
      std::string out;
      for (char c : line) {
        if (c == '\t') {
          do out.push_back(' '); while (out.size() % 8 != 0);
        } else {
          out.push_back(c);
        }
      }
      // Word wrap breaks a long line again; without it the line is cut.
      if (!wrap && int(out.size()) > maxLen) {
        out.resize(size_t(maxLen));
        rep.truncated = true;
      }
      line = std::move(out);
    }
    if (count() >= maxLines) {
      rep.tooManyLines = true;
      break;
    }
    line.shrink_to_fit();
    lines.push_back(std::move(line));
  }
  if (lines.empty()) lines.emplace_back();
  return rep;
}

void Text::save(char* buf, long size, int width) const {
  if (size <= 0) return;
  std::memset(buf, ' ', size_t(size));
  for (size_t i = 0; i < lines.size(); ++i) {
    long pos = long(i) * width;
    if (pos >= size) break;
    long n = std::min<long>({long(lines[i].size()), long(width), size - pos});
    std::memcpy(buf + pos, lines[i].data(), size_t(n));
  }
}

bool Text::extendTo(int l, int col) {
  std::string& L = at(l);
  if (L.empty() || (L.back() != PARA_MARK && L.back() != ' ')) return false;
  char end = L.back();
  L.pop_back();
  L.resize(size_t(std::max<int>(col, int(L.size()))), ' ');
  L.push_back(end);
  return true;
}

std::vector<std::string> breakLines(std::string_view text, int width, std::vector<size_t>* dropped) {
  std::vector<std::string> out;
  const size_t W = size_t(std::max(width, 3));
  auto blanks = [&](size_t from, size_t n) {  // blanks at a line's start that the line cannot keep
    if (dropped)
      for (size_t i = 0; i < n; ++i) dropped->push_back(from + i);
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t mark = text.find(PARA_MARK, start);
    size_t end = mark == std::string_view::npos ? text.size() : mark + 1;  // the mark belongs to its paragraph
    size_t s = start;
    while (s < end) {
      if (end - s <= W) {
        out.emplace_back(text.substr(s, end - s));
        break;
      }
      // The line ends with the last blank that follows a word and leaves
      // the line shorter than the width: one blank after a word, the blank
      // that loading gives back; the other blanks of a run begin the next
      // line.  A word whose blank would fall on the last column goes on to
      // the next line (a slot that full would read as a cut word).
      size_t b = 0;
      for (size_t k = s + W - 2; k > s; --k)
        if (text[k] == ' ' && text[k - 1] != ' ') {
          b = k;
          break;
        }
      if (b > s) {
        out.emplace_back(text.substr(s, b + 1 - s));
        s = b + 1;
        continue;
      }
      // No word ends on the line before its last column: r blanks, then
      // the line's first word of m characters.
      size_t w = s;
      while (w < end && text[w] == ' ') ++w;
      size_t e = w;
      while (e < end && !isBlank(text[e])) ++e;
      size_t r = w - s, m = e - w;
      // After a line that ends inside a word (cut, or a word that filled
      // it) one of these blanks is all that parts two words: it stays.
      size_t least = s > start && text[s - 1] != ' ' ? std::min<size_t>(r, 1) : 0;
      bool blankAfter = e < end && text[e] == ' ';
      bool markAfter = e < end && text[e] == PARA_MARK;
      size_t keep = r, lineEnd;
      if (blankAfter && least + m <= W - 1) {
        // A word that fits on a line is never split: the break goes into
        // the run of blanks after it.  The word ends the line with one blank
        // (at most a line's width less one, like every broken line), or,
        // when it fills the line, without it.  Leading blanks that leave no
        // room for the word are dropped.
        if (r + m > W - 1) keep = least + m <= W - 2 ? W - 2 - m : least;
        lineEnd = keep + m <= W - 2 ? e + 1 : e;
      } else if (markAfter && least + m + 1 <= W) {
        keep = std::min(r, W - 1 - m);
        lineEnd = e + 1;
      } else if (!blankAfter && !markAfter && least + m <= W) {
        keep = std::min(r, W - m);
        lineEnd = e;
      } else {
        // A word longer than a line is cut one character before the width.
        keep = std::max(least, std::min(r, W - 2));
        lineEnd = s + (r - keep) + W - 1;
      }
      blanks(s, r - keep);
      s += r - keep;
      out.emplace_back(text.substr(s, lineEnd - s));
      s = lineEnd;
    }
    start = end;
  }
  return out;
}

std::optional<Pos> Text::rewrap(int from, long limit, int width, Pos cursor, bool changed) {
  int n = count();
  if (from < 0 || from >= n) return cursor;
  int& cl = cursor.line;
  int& cc = cursor.col;
  // Gathering starts at the beginning of from's paragraph: a change at the
  // top may let the line above take up words, and what ends that line (its
  // breaking blank, or a word that goes on) decides the break after it.
  while (from > 0 && (at(from - 1).empty() || at(from - 1).back() != PARA_MARK)) {
    --from;
    if (limit >= 0) limit += len(from);
  }

  // Gather whole lines and note where the cursor is in them.
  std::string g;
  g.reserve(size_t(limit > 0 ? limit + maxLen : 4096));
  int i = from;
  long curOff = -1;
  int extra = 0;       // columns the cursor stands beyond its line's last character
  bool atEnd = false;  // the cursor stands just after the end of the gathered text
  // Whole paragraphs: past the limit gathering goes on to the end of the
  // paragraph, so that the last line gathered ends as word wrap ends it.
  while (i < n && (limit < 0 || long(g.size()) <= limit || (!g.empty() && g.back() != PARA_MARK))) {
    if (i == cl) {
      int l = len(i);
      if (cc < l) {
        curOff = long(g.size()) + cc;
      } else if (l > 0) {  // at or beyond the line's end: after its last character
        curOff = long(g.size()) + l - 1;
        extra = cc - (l - 1);
      } else {
        curOff = long(g.size());
        extra = cc;
      }
    }
    g += at(i);
    ++i;
  }
  if (cl == i - 1 && cl >= from) {
    // After a change at the end of the last gathered line (as Enter at the
    // very end of the text), and on an empty last line, the cursor belongs
    // after the gathered text.
    int l = len(cl);
    if (changed && cc == l && l > 0) {
      atEnd = true;
      extra = 0;
    } else if (l == 0) {
      atEnd = true;
    }
  }

  // The text's last paragraph always ends with a mark: a slot without one
  // loads with a blank it never had.  The mark takes the place of a blank
  // that ends the text (the one loading gave its last line), and a cursor
  // just after the text stands on it.  An empty text becomes what a blank
  // buffer loads as: one empty paragraph.
  if (i == n && (g.empty() ? from == 0 : g.back() != PARA_MARK)) {
    bool onBlank = !g.empty() && g.back() == ' ';
    if (atEnd) {
      curOff = long(g.size()) - (onBlank ? 1 : 0);
      extra = 0;
      atEnd = false;
    }
    if (onBlank) g.back() = PARA_MARK;
    else g.push_back(PARA_MARK);
  }

  // Break them again; the new lines replace the gathered ones.  Blanks the
  // lines cannot keep go, and the cursor moves back over them.
  std::vector<size_t> dropped;
  std::vector<std::string> out = breakLines(g, width, &dropped);
  if (curOff >= 0)
    curOff -= long(std::count_if(dropped.begin(), dropped.end(), [&](size_t d) { return long(d) < curOff; }));
  long kept = long(g.size() - dropped.size());
  int gathered = i - from;
  if (n - gathered + int(out.size()) > maxLines) return std::nullopt;
  bool textEnds = i == n;
  bool endsParagraph = !g.empty() && g.back() == PARA_MARK;
  int common = std::min(gathered, int(out.size()));
  for (int k = 0; k < common; ++k) at(from + k) = std::move(out[size_t(k)]);
  if (int(out.size()) > gathered) {
    lines.insert(lines.begin() + from + gathered, std::make_move_iterator(out.begin() + gathered),
                 std::make_move_iterator(out.end()));
  } else if (int(out.size()) < gathered) {
    lines.erase(lines.begin() + from + int(out.size()), lines.begin() + from + gathered);
  }
  if (lines.empty()) lines.emplace_back();
  int produced = int(out.size());

  // The cursor back onto its character.
  if (cl >= from + gathered) {  // below the re-wrapped lines: moves with its line
    cl += produced - gathered;
  } else if (!atEnd && curOff >= 0 && curOff < kept) {
    long start = 0;
    for (int k = 0; k < produced; ++k) {
      long l = len(from + k);
      if (curOff < start + l) {
        cl = from + k;
        cc = int(curOff - start) + extra;
        break;
      }
      start += l;
    }
  } else if (curOff >= 0) {
    // Just after the end of the gathered text.
    int after = from + produced;
    if (textEnds && !endsParagraph && produced > 0) {
      // Typing at the end of a text without a closing mark: stay behind it.
      cl = after - 1;
      cc = len(cl) + extra;
    } else {
      if (after >= count() && count() < maxLines) lines.emplace_back();
      if (after < count()) {
        cl = after;
        cc = extra;
      } else {
        cl = count() - 1;
        cc = len(cl);
      }
    }
  }
  cc = std::min(cc, maxLen - 1);
  return cursor;
}

}  // namespace kivo::memo3
