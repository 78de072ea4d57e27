// Menu fields: items, the highlighted item painted, chosen by the arrow
// keys, Enter or an item's first letter.  A menu over a variable whose value
// is none of its items (a blank race, an independent's "I" in a menu of "R"
// and "D") highlights nothing; passing it with Enter, Tab, Down or Up then
// keeps the value, and an arrow or a first letter is still one key from a
// choice.
#include "runtime/accept/window.h"

#include <algorithm>

#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"

namespace kivo {

Field& Field::item(int row, int col, std::string text) {
  items_.push_back({row, col, std::move(text)});
  return *this;
}

void Window::paintMenuChoice(Field& f) {
  if (f.items_.empty()) return;
  if (f.choice_ != 0 || !f.bind_) f.choice_ = std::clamp(f.choice_, 1, int(f.items_.size()));
  if (f.shownChoice_ == f.choice_) return;
  uint8_t normal = f.itemAttr_ >= 0 ? uint8_t(f.itemAttr_) : hue_;
  if (f.shownChoice_ >= 1 && f.shownChoice_ <= int(f.items_.size())) {
    const auto& it = f.items_[size_t(f.shownChoice_ - 1)];
    show(it.row, it.col, it.text, normal);
  }
  f.shownChoice_ = f.choice_;
  if (f.choice_ == 0) return;  // the value is none of the items: nothing highlighted
  const auto& it = f.items_[size_t(f.choice_ - 1)];
  show(it.row, it.col, it.text, uint8_t(it.selAttr >= 0 ? it.selAttr : f.selAttr_));
  if (f.onHighlight_) f.onHighlight_(f.choice_);
}

bool Window::choiceFromValue(Field& f) {
  if (!f.bind_) return true;
  std::string v = f.bind_->get(Picture::parse("@s1"));
  f.choice_ = f.firstWhenNone_ ? 1 : 0;
  if (v.empty() || v[0] == ' ') return false;
  for (size_t i = 0; i < f.items_.size(); ++i)
    if (!f.items_[i].text.empty() && cp437::upper(uint8_t(f.items_[i].text[0])) == cp437::upper(uint8_t(v[0]))) {
      f.choice_ = int(i) + 1;
      return true;
    }
  return false;
}

Window::Outcome Window::runMenu(Field& f) {
  hideCursor();
  if (!f.dirty_) choiceFromValue(f);  // back after an alerted key: the highlight the user moved to
  const int count = int(f.items_.size());
  for (;;) {
    paintMenuChoice(f);
    draw(f, true);
    int k = key(f);
    if (rt_.alerted(k)) {
      draw(f, false);
      return Outcome::Alert;
    }
    auto choose = [&] {
      store(f);
      draw(f, false);
      lastMenu_ = f.number_;
      return Outcome::Complete;
    };
    if (f.choice_ == 0 && (k == key::Down || k == key::Up)) {
      // Nothing highlighted: Down and Up pass the menu as they pass an entry,
      // keeping its value.
      draw(f, false);
      if (k == key::Up) return Outcome::Back;
      lastMenu_ = f.number_;
      return Outcome::Complete;
    }
    switch (k) {
      case key::Up:
      case key::Left:
        if (count) f.choice_ = f.choice_ > 1 ? f.choice_ - 1 : count;  // from none: the last
        f.dirty_ = true;
        break;
      case key::Down:
      case key::Right:
        if (count) f.choice_ = f.choice_ < count ? f.choice_ + 1 : 1;
        f.dirty_ = true;
        break;
      case key::Home: f.choice_ = 1; f.dirty_ = true; break;
      case key::End: f.choice_ = std::max(1, count); f.dirty_ = true; break;
      case key::Enter:
      case key::Tab:
        return choose();
      case key::Esc:
      case key::ShiftTab:
        f.dirty_ = false;  // moving back chooses nothing
        draw(f, false);
        return Outcome::Back;
      default:
        if (key::isPrintable(k)) {
          if (f.flags_ & opt::FirstLetter) {
            uint8_t c = cp437::upper(uint8_t(k));
            for (int i = 0; i < count; ++i)
              if (!f.items_[size_t(i)].text.empty() && cp437::upper(uint8_t(f.items_[size_t(i)].text[0])) == c) {
                f.choice_ = i + 1;
                paintMenuChoice(f);
                return choose();
              }
          }
          rt_.BEEP();
        }
        break;
    }
  }
}

}  // namespace kivo
