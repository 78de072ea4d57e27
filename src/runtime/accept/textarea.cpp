// Text areas: a memo edited in lines of fixed width, scrolled in its rows.
#include "runtime/accept/window.h"

#include <algorithm>

#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"

namespace kivo {

void Window::drawTextArea(Field& f, bool cursor) {
  uint8_t a = attrOf(f, cursor);
  // Whole lines only: 100 bytes in lines of 30 make 3 lines, and the last 10 bytes are not shown.
  // Rows past the last line are painted blank.
  int lines = f.lineWidth_ > 0 ? int(f.memoSize_) / f.lineWidth_ : 0;
  for (int r = 0; r < f.rows_; ++r) {
    int line = f.top_ + r;
    std::string text(size_t(f.width_), ' ');
    if (line < lines) text = f.edit_.substr(size_t(line * f.lineWidth_), size_t(f.lineWidth_));
    show(f.row_ + r, f.col_, text, a);
  }
}

// edit_ is one flat string in which line n starts at n * lw. Each edit keeps the length of its own
// line, so later lines never shift and edit_ keeps its size for store().
Window::Outcome Window::runTextArea(Field& f) {
  // Without resume_ the memo is read again and typing not yet stored is dropped.
  if (!f.resume_ || !f.loaded_) load(f);
  f.resume_ = false;
  const int lw = std::max(1, f.lineWidth_);
  const int lines = std::max(1, int(f.memoSize_) / lw);
  bool insert = !(f.flags_ & opt::Overwrite);
  std::string& e = f.edit_;
  for (;;) {
    f.curLine_ = std::clamp(f.curLine_, 0, lines - 1);
    f.curCol_ = std::clamp(f.curCol_, 0, lw - 1);
    if (f.curLine_ < f.top_) f.top_ = f.curLine_;
    if (f.curLine_ >= f.top_ + f.rows_) f.top_ = f.curLine_ - f.rows_ + 1;
    drawTextArea(f, true);
    setCursor(f.row_ + f.curLine_ - f.top_, f.col_ + f.curCol_);
    screen().setCursorShape(insert ? CursorShape::Underline : CursorShape::Block);
    int k = key(f);
    if (rt_.alerted(k)) {
      drawTextArea(f, false);
      return Outcome::Alert;
    }
    size_t base = size_t(f.curLine_ * lw);
    auto done = [&] {
      store(f);
      drawTextArea(f, false);
      hideCursor();
      return Outcome::Complete;
    };
    switch (k) {
      case key::Enter:
        if (f.curLine_ < lines - 1) { ++f.curLine_; f.curCol_ = 0; break; }
        return done();
      case key::Tab: return done();
      case key::Esc:
      case key::ShiftTab:
        // Nothing is stored here; edit_ and dirty_ keep the typing, which UPDATE() can still
        // store.
        drawTextArea(f, false);
        hideCursor();
        return Outcome::Back;
      case key::Up: --f.curLine_; break;
      case key::Down: ++f.curLine_; break;
      case key::PgUp: f.curLine_ -= f.rows_; break;
      case key::PgDn: f.curLine_ += f.rows_; break;
      case key::CtrlHome: f.curLine_ = 0; f.curCol_ = 0; break;
      case key::CtrlEnd: f.curLine_ = lines - 1; f.curCol_ = 0; break;
      case key::Left:
        if (f.curCol_ > 0) --f.curCol_;
        else if (f.curLine_ > 0) { --f.curLine_; f.curCol_ = lw - 1; }
        break;
      case key::Right:
        if (f.curCol_ < lw - 1) ++f.curCol_;
        else if (f.curLine_ < lines - 1) { ++f.curLine_; f.curCol_ = 0; }
        break;
      case key::Home: f.curCol_ = 0; break;
      case key::End: {
        std::string_view line(e.data() + base, size_t(lw));
        size_t last = line.find_last_not_of(' ');
        f.curCol_ = last == std::string::npos ? 0 : std::min(int(last) + 1, lw - 1);
        break;
      }
      case key::Ins: insert = !insert; break;
      case key::Backspace:
        if (f.curCol_ == 0) { rt_.BEEP(); break; }
        --f.curCol_;
        [[fallthrough]];
      case key::Del:
        e.erase(base + size_t(f.curCol_), 1);
        // A blank at the line's end makes up for the removed character; otherwise every later line
        // would move left by one.
        e.insert(e.begin() + long(base) + lw - 1, ' ');
        f.dirty_ = true;
        break;
      default: {
        if (!key::isPrintable(k)) break;
        uint8_t c = uint8_t(k);
        if (f.flags_ & opt::Upper) c = cp437::upper(c);
        if (insert) {
          if (e[base + size_t(lw - 1)] != ' ') { rt_.BEEP(); break; }
          // The blank last column goes first to make room: in a line of 4, "ab  " with x typed at
          // column 1 becomes "axb ".
          e.erase(base + size_t(lw - 1), 1);
          e.insert(e.begin() + long(base) + f.curCol_, char(c));
        } else {
          e[base + size_t(f.curCol_)] = char(c);
        }
        f.dirty_ = true;
        // On the memo's last position the cursor stays put: the next character overwrites it, or
        // beeps in insert mode.
        if (f.curCol_ < lw - 1) ++f.curCol_;
        else if (f.curLine_ < lines - 1) { ++f.curLine_; f.curCol_ = 0; }
        break;
      }
    }
  }
}

}  // namespace kivo
