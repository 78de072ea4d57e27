// ACCEPT: the loop that runs the fields in turn (completion mode, hidden
// fields, moving back), SELECT and CHOICE, the keys a field reads (help
// handled), and the pause field.
#include "runtime/accept/window.h"

#include <algorithm>
#include <cstdio>

#include "runtime/base/keys.h"

namespace kivo {

int Window::CHOICE() const {
  if (lastMenu_ < 1 || lastMenu_ > fieldCount()) return 0;
  return fields_[size_t(lastMenu_ - 1)]->choice_;
}

int Window::CHOICE(int n) { return field(n).choice_; }

void Window::SELECT(int n) {
  next_ = std::clamp(resolve(n), 1, std::max(1, fieldCount()));
  completion_ = false;
}

void Window::SELECT() { completion_ = true; }

void Window::RETYPE(int n) { field(n).retype_ = true; }

bool Window::helpKey(int k) {
  return (k == key::F(1) || k == key::ShiftF(1)) && !rt_.alerted(k);
}

int Window::key(Field& f) {
  for (;;) {
    int k = rt_.readKey();
    if (refusalShown_) {  // the reason of a refusal stays until this key
      refusalShown_ = false;
      if (onRefusal_) onRefusal_("");
    }
    if (helpKey(k)) {
      rt_.showHelp({f.help_, help_});
      continue;
    }
    if (key::isNoChar(k)) {  // a character the files cannot hold: refused, never dropped unheard
      refuseCharacter(key::noCharOf(k));
      continue;
    }
    return k;
  }
}

void Window::refuseCharacter(char32_t u) {
  char text[40];
  if (u == 0xFFFD) std::snprintf(text, sizeof text, "Typed bytes are no character");
  else std::snprintf(text, sizeof text, "Cannot store character U+%04X", unsigned(u));
  tell(text);
}

void Window::tell(const std::string& why) {
  rt_.BEEP();
  refusal_ = why;
  if (onRefusal_) {
    onRefusal_(refusal_);
    refusalShown_ = true;
  }
}

int Window::ACCEPT() {
  const int n = fieldCount();
  cur_ = std::clamp(next_, 1, std::max(1, n));
  if (n == 0) {
    rt_.readKey();
    return 0;
  }
  Window* before = rt_.activeWindow();
  rt_.setActiveWindow(this);
  struct Back {
    Runtime& rt;
    Window* w;
    ~Back() { rt.setActiveWindow(w); }
  } backGuard{rt_, before};

  for (;;) {
    Field& f = *fields_[size_t(cur_ - 1)];
    if (completion_) {
      rt_.setKeycode(0);
      bool ok = true;
      if (f.kind_ == FieldKind::Entry || f.kind_ == FieldKind::TextArea) {
        // Nothing typed: the variable's value as it is now (a handler may
        // have changed it since the field was shown).
        if (!f.loaded_ || !f.dirty_) load(f);
        ok = store(f);
        if (ok) draw(f, false);
      } else if (f.kind_ == FieldKind::Menu) {
        // As for an entry: the item the user moved the highlight to, else
        // the value the variable holds now; a menu passed over keeps it
        // (also one that none of the items has).
        if (f.dirty_ || choiceFromValue(f)) store(f);
        draw(f, false);
        lastMenu_ = cur_;
      }
      if (ok) {
        if (cur_ >= n) completion_ = false;
        next_ = std::min(cur_ + 1, n);
        return cur_;
      }
      completion_ = false;  // a refused field is edited again
      refuse(f);
    }
    Outcome o = Outcome::Complete;
    switch (f.kind_) {
      case FieldKind::Hidden:
        next_ = std::min(cur_ + 1, n);
        return cur_;
      case FieldKind::Entry: o = runEntry(f); break;
      case FieldKind::Menu: o = runMenu(f); break;
      case FieldKind::PointBar:
        if (f.count_ == 0) {  // an empty page completes at once
          next_ = cur_;
          return cur_;
        }
        o = runPointBar(f);
        break;
      case FieldKind::Pause: o = runPause(f); break;
      case FieldKind::TextArea: o = runTextArea(f); break;
      case FieldKind::Display: break;
    }
    switch (o) {
      case Outcome::Complete:
        next_ = (f.kind_ == FieldKind::PointBar) ? cur_ : std::min(cur_ + 1, n);
        return cur_;
      case Outcome::Alert:
        next_ = cur_;
        f.resume_ = true;
        return cur_;
      case Outcome::Back:
        if (cur_ == 1) {
          next_ = std::min(2, n);
          return cur_;
        }
        --cur_;
        break;
    }
  }
}

Window::Outcome Window::runPause(Field& f) {
  hideCursor();
  int k = key(f);
  return rt_.alerted(k) ? Outcome::Alert : Outcome::Complete;
}

}  // namespace kivo
