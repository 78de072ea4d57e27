// Entry fields: the keys that leave, move, edit and type into an entry.
#include "runtime/accept/window.h"

#include <algorithm>
#include <cctype>

#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"

namespace kivo {

// Forward keys complete the field when its value is taken (else beep); back
// keys leave it without completing, unless it holds a value its variable
// refuses.  True when the key left the field (`out` says how).
bool Window::entryLeaves(Field& f, int k, Outcome& out) {
  const bool forward = k == key::Enter || k == key::Tab || k == key::Down;
  const bool back = k == key::Esc || k == key::Up || k == key::ShiftTab;
  if (!forward && !back) return false;
  if (forward ? !store(f) : refuses(f)) {  // a refused value is never left behind
    refuse(f);
    return false;
  }
  draw(f, false);
  hideCursor();
  out = forward ? Outcome::Complete : Outcome::Back;
  return true;
}

// Left, Right, Home, End move the cursor (and keep the number typed so far).
bool Window::entryMoves(Field& f, EntryCursor& c, int k) {
  const int w = std::max(1, f.width_);
  switch (k) {
    case key::Left: if (c.pos > 0) --c.pos; break;
    case key::Right: if (c.pos < w - 1) ++c.pos; break;
    case key::Home: c.pos = 0; break;
    case key::End: {
      size_t last = f.edit_.find_last_not_of(' ');
      c.pos = last == std::string::npos ? 0 : std::min(int(last) + 1, w - 1);
      break;
    }
    default: return false;
  }
  c.fresh = false;
  return true;
}

// Backspace and Del remove a character (the rest moves left); Ins switches
// between inserting and overwriting.
bool Window::entryEdits(Field& f, EntryCursor& c, int k) {
  std::string& e = f.edit_;
  switch (k) {
    case key::Backspace:
      if (c.pos == 0) {
        rt_.BEEP();
        return true;
      }
      --c.pos;
      [[fallthrough]];
    case key::Del:
      e.erase(size_t(c.pos), 1);
      e.push_back(' ');
      f.dirty_ = true;
      c.fresh = false;
      return true;
    case key::Ins:
      c.insert = !c.insert;
      return true;
    default:
      return false;
  }
}

// A typed character: capitals in an Upper field, digits, '-' and blanks only
// in a number (whose first digit replaces the old value); a full field
// refuses an insert.  True when it filled the last position of a Full field
// whose value is taken: the field is complete.
bool Window::entryTypes(Field& f, EntryCursor& c, int k, bool numeric) {
  if (!key::isPrintable(k)) return false;
  const int w = std::max(1, f.width_);
  std::string& e = f.edit_;
  uint8_t ch = uint8_t(k);
  if (f.flags_ & opt::Upper) ch = cp437::upper(ch);
  if (numeric && !std::isdigit(ch) && ch != '-' && ch != ' ') {
    rt_.BEEP();
    return false;
  }
  if (c.fresh) {
    e.assign(size_t(w), ' ');
    c.pos = 0;
    c.fresh = false;
  }
  // A character that does not fit is refused aloud, never dropped: in
  // insert mode when the last position holds a character, in either mode
  // after the last position was typed.
  if (c.pastEnd || (c.insert && e[size_t(w - 1)] != ' ')) {
    tell(c.insert && !c.pastEnd ? "Field is full (Ins overwrites)" : "The field is full");
    return false;
  }
  if (c.insert) {
    e.insert(e.begin() + c.pos, char(ch));
    e.resize(size_t(w));
  } else {
    e[size_t(c.pos)] = char(ch);
  }
  f.dirty_ = true;
  if (++c.pos < w) return false;
  c.pos = w - 1;
  c.pastEnd = true;
  if (!(f.flags_ & opt::Full)) return false;
  if (store(f)) {
    draw(f, false);
    hideCursor();
    return true;
  }
  refuse(f);
  return false;
}

Window::Outcome Window::runEntry(Field& f) {
  // Typed text is kept when the field is resumed after an alerted key, and
  // whenever its variable refused it.
  const bool resumed = f.loaded_ && (f.resume_ || refuses(f));
  if (!resumed) load(f);
  f.resume_ = false;
  const int w = std::max(1, f.width_);
  const bool numeric = f.bind_ && f.bind_->numeric();
  EntryCursor c;
  c.insert = !(f.flags_ & opt::Overwrite);
  c.fresh = numeric && !resumed;  // the first digit typed replaces a number
  c.pos = resumed ? std::clamp(f.curCol_, 0, w - 1) : 0;
  if (f.retype_) {  // a refused value: after its text, replaced by what is typed first
    f.retype_ = false;
    const size_t last = f.edit_.find_last_not_of(' ');
    c.pos = last == std::string::npos ? 0 : std::min(int(last) + 1, w - 1);
    c.fresh = true;
  }
  for (;;) {
    if (f.view_ > 0) {  // keep the cursor inside the columns shown
      if (c.pos < f.viewLeft_) f.viewLeft_ = c.pos;
      if (c.pos >= f.viewLeft_ + f.view_) f.viewLeft_ = c.pos - f.view_ + 1;
    } else {
      f.viewLeft_ = 0;
    }
    draw(f, true);
    setCursor(f.row_, f.col_ + std::min(c.pos, w - 1) - f.viewLeft_);
    screen().setCursorShape(c.insert ? CursorShape::Underline : CursorShape::Block);
    const int k = key(f);
    if (rt_.alerted(k)) {
      f.curCol_ = c.pos;
      draw(f, false);
      return Outcome::Alert;
    }
    Outcome out;
    if (entryLeaves(f, k, out)) return out;
    if (!key::isPrintable(k)) c.pastEnd = false;  // a move or an edit: the cursor is on a character again
    if (entryMoves(f, c, k) || entryEdits(f, c, k)) continue;
    if (entryTypes(f, c, k, numeric)) return Outcome::Complete;
  }
}

}  // namespace kivo
