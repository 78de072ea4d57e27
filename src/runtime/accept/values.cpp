// Fields and their variables: a field loaded from its variable, drawn,
// stored back (or refused, and why); DISPLAY, UPDATE and ERASE.
#include "runtime/accept/window.h"

#include <algorithm>

namespace kivo {

uint8_t Window::attrOf(const Field& f, bool cursor) const {
  if (cursor && f.curAttr_ >= 0) return uint8_t(f.curAttr_);
  if (f.attr_ >= 0) return uint8_t(f.attr_);
  return hue_;
}

// Refills edit_ from the variable and drops typing not yet stored. A bound field's text is cut or
// padded to width_, so edit_ has one character for each position.
void Window::load(Field& f) {
  if (f.kind_ == FieldKind::TextArea) {
    f.edit_.assign(f.memo_, f.memoSize_);
  } else if (f.bind_) {
    f.edit_ = f.bind_->get(f.pic_);
    f.edit_.resize(size_t(std::max(f.width_, 0)), ' ');
  }
  f.loaded_ = true;
  f.dirty_ = false;
}

void Window::draw(Field& f, bool cursor) {
  switch (f.kind_) {
    case FieldKind::Entry:
    case FieldKind::Display:
      if (f.view_ > 0) {
        // Without the cursor the field shows its start again, wherever editing had scrolled to.
        const size_t left = cursor ? size_t(f.viewLeft_) : 0;
        std::string part = left < f.edit_.size() ? f.edit_.substr(left, size_t(f.view_)) : std::string();
        part.resize(size_t(f.view_), ' ');
        show(f.row_, f.col_, part, attrOf(f, cursor));
      } else {
        show(f.row_, f.col_, f.edit_, attrOf(f, cursor));
      }
      break;
    case FieldKind::Menu:
      if (f.bind_ && f.row_ > 0) show(f.row_, f.col_, f.bind_->get(Picture::parse("@s1")), attrOf(f, cursor));
      break;
    case FieldKind::TextArea:
      drawTextArea(f, cursor);
      break;
    default:
      break;
  }
}

void Window::DISPLAY() {
  DISPLAY(1, fieldCount());
  // The ranged call passes over Display fields, so those in displays_ are loaded and drawn here.
  for (auto& d : displays_) {
    load(*d);
    draw(*d, false);
  }
}

void Window::DISPLAY(int first, int last) {
  first = std::max(1, resolve(first));
  last = std::min(fieldCount(), resolve(last));
  for (int n = first; n <= last; ++n) {
    Field& f = *fields_[size_t(n - 1)];
    switch (f.kind_) {
      case FieldKind::Entry:
      case FieldKind::TextArea:
        load(f);
        f.resume_ = false;
        draw(f, false);
        break;
      case FieldKind::Menu: {
        uint8_t normal = f.itemAttr_ >= 0 ? uint8_t(f.itemAttr_) : hue_;
        for (const auto& it : f.items_) show(it.row, it.col, it.text, normal);
        // Each item was just painted in its normal colour; without this reset paintMenuChoice()
        // would take an unchanged choice as already shown and leave it unhighlighted.
        f.shownChoice_ = 0;
        choiceFromValue(f);
        paintMenuChoice(f);
        draw(f, false);
        break;
      }
      default:
        break;
    }
  }
}

// Moves edited text or a menu's choice into the variable. Only an entry can fail, when it is blank
// though Required or when its binding refuses; edit_ and dirty_ are then left alone, so the user
// can correct the text.
bool Window::store(Field& f) {
  if (f.kind_ == FieldKind::TextArea) {
    std::copy(f.edit_.begin(), f.edit_.begin() + long(std::min(f.edit_.size(), f.memoSize_)), f.memo_);
    f.dirty_ = false;
    return true;
  }
  if (f.kind_ == FieldKind::Menu) {
    f.dirty_ = false;
    if (f.bind_ && !f.items_.empty() && f.choice_ != 0) {  // 0: none chosen, the value stays
      const std::string& t = f.items_[size_t(std::clamp(f.choice_, 1, int(f.items_.size())) - 1)].text;
      // Only the first letter is stored, the same one choiceFromValue() compares to find the item
      // again.
      f.bind_->set(t.substr(0, 1), f.pic_);
    }
    return true;
  }
  if (f.kind_ != FieldKind::Entry || !f.bind_) return true;
  const std::string text = typedValue(f);
  if ((f.flags_ & opt::Required) && text.find_first_not_of(' ') == std::string::npos) return false;
  if (!f.bind_->set(text, f.pic_)) return false;
  // Reads the value back as the variable now holds it, so "7" typed in "@n3" becomes "  7", and
  // clears dirty_.
  load(f);
  return true;
}

std::string Window::typedValue(const Field& f) const {
  std::string text = f.edit_;
  if (f.flags_ & opt::Left) {
    size_t i = text.find_first_not_of(' ');
    text = i == std::string::npos ? std::string() : text.substr(i);
    // Keeps the length: "  ab" becomes "ab  ".
    text.resize(f.edit_.size(), ' ');
  }
  return text;
}

std::string Window::reasonOf(const Field& f) const {
  if (!f.why_.empty()) return f.why_;
  const std::string text = typedValue(f);
  // Tested before asking the binding, since a number binding takes a blank as 0 and would word
  // only its range.
  if ((f.flags_ & opt::Required) && text.find_first_not_of(' ') == std::string::npos)
    return "This field must be filled in";
  std::string why = f.bind_ ? f.bind_->refusal(text, f.pic_) : std::string();
  return why.empty() ? "This value cannot be taken" : why;
}

void Window::refuse(Field& f) { tell(reasonOf(f)); }

// Required is not tested, so back keys may leave a blank required field, while typing the variable
// cannot take holds the user there.
bool Window::refuses(const Field& f) const {
  return f.kind_ == FieldKind::Entry && f.bind_ && f.loaded_ && f.dirty_ && !f.bind_->accepts(typedValue(f));
}

int Window::UPDATE() { return UPDATE(1, fieldCount()); }

// Stores the typed text of entries and text areas and goes on past a refusal. Returns the first
// refused field's number, or 0 if there is none, with its reason in refusal_.
int Window::UPDATE(int first, int last) {
  first = std::max(1, resolve(first));
  last = std::min(fieldCount(), resolve(last));
  int refused = 0;
  for (int n = first; n <= last; ++n) {
    Field& f = *fields_[size_t(n - 1)];
    if ((f.kind_ == FieldKind::Entry || f.kind_ == FieldKind::TextArea) && f.loaded_ && f.dirty_) {
      // A blank in a required field is stored here; it is refused when the
      // field completes.  A value the variable cannot take stays typed.
      bool required = f.flags_ & opt::Required;
      f.flags_ &= ~unsigned(opt::Required);
      if (!store(f) && !refused) {
        refused = n;
        refusal_ = reasonOf(f);
      }
      if (required) f.flags_ |= opt::Required;
    }
  }
  return refused;
}

void Window::ERASE() { ERASE(1, fieldCount()); }

void Window::ERASE(int first, int last) {
  first = std::max(1, resolve(first));
  last = std::min(fieldCount(), resolve(last));
  for (int n = first; n <= last; ++n) {
    Field& f = *fields_[size_t(n - 1)];
    if (f.kind_ == FieldKind::Entry && f.bind_) {
      f.bind_->set("", f.pic_);
      load(f);
      // Blanks are painted rather than edit_, because an erased number is stored as 0 and loads as
      // a digit.
      show(f.row_, f.col_, std::string(size_t(f.width_), ' '), attrOf(f, false));
    } else if (f.kind_ == FieldKind::TextArea) {
      std::fill(f.memo_, f.memo_ + f.memoSize_, ' ');
      load(f);
      draw(f, false);
    } else if (f.kind_ == FieldKind::Menu && f.bind_) {
      // choice_ and the painted highlight are not changed here.
      f.bind_->set("", f.pic_);
      draw(f, false);
    }
  }
}

}  // namespace kivo
