// A field of a window: its kind, number, position and settings, and what
// each kind keeps while ACCEPT runs it (an entry's typed text, a menu's
// items and choice, the point bar's rows, a text area's memo).  Fields are
// made and run by their Window (window.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/accept/binding.h"
#include "runtime/accept/picture.h"

namespace kivo {

// Entry and menu attributes: opt::Upper | opt::Left ...
namespace opt {
enum FieldFlag : unsigned {
  Required = 1u << 0,   // a blank value is not accepted
  Upper = 1u << 1,      // typed letters become capitals
  Left = 1u << 2,       // leading blanks are removed on completion
  Full = 1u << 3,       // completes when its last position is typed
  Overwrite = 1u << 4,  // typing overwrites instead of inserting
  FirstLetter = 1u << 5,// menus: typing an item's first letter chooses it
};
}  // namespace opt

enum class FieldKind : uint8_t { Hidden, Entry, Menu, PointBar, Pause, TextArea, Display };

class Window;

class Field {
 public:
  FieldKind kind() const { return kind_; }
  int number() const { return number_; }

  // Chainable settings.
  Field& colors(int normal, int withCursor) { attr_ = normal; curAttr_ = withCursor; return *this; }
  Field& help(std::string topic) { help_ = std::move(topic); return *this; }
  Field& flags(unsigned f) { flags_ |= f; return *this; }
  // Menus: an item at a position (window coordinates); the colours of the
  // highlighted item; items' own colours (default: the window's).
  Field& item(int row, int col, std::string text);
  Field& selected(int attr) { selAttr_ = attr; return *this; }
  // Colours of the last item added when it is highlighted (a menu whose
  // items differ in their selected colours).
  Field& itemSelected(int attr) {
    if (!items_.empty()) items_.back().selAttr = attr;
    return *this;
  }
  Field& itemColor(int attr) { itemAttr_ = attr; return *this; }
  // Menus of things to do (a screen's menu over a variable it clears): when
  // the variable holds none of the items, the first item is highlighted.
  // A menu over a stored value highlights nothing then, and keeps the value
  // unless an item is chosen.
  Field& firstWhenNone() { firstWhenNone_ = true; return *this; }
  // Menus: called with the item's number whenever another item is
  // highlighted (and when the menu is first drawn), for a line that
  // describes the highlighted item.
  Field& onHighlight(std::function<void(int item)> f) { onHighlight_ = std::move(f); return *this; }
  // Entries: show only `cols` columns of the value, scrolling sideways with
  // the cursor while it is edited (a long file name in a short field).
  Field& view(int cols) { view_ = cols; return *this; }
  // Entries: what the user is told when the field refuses its typed text
  // (instead of the reason the field's type gives).
  Field& refusal(std::string why) { why_ = std::move(why); return *this; }
  // Point bars: printable keys and Backspace come back to the table.
  Field& locator(bool on = true) { locator_ = on; return *this; }
  // Point bars with a locator: called for each key the bar handles itself
  // that types nothing (a move within the page, Left, Right, Home, End,
  // Tab...), for a locator that every such key empties.
  Field& onOtherKey(std::function<void()> f) { onOtherKey_ = std::move(f); return *this; }

  const std::string& helpName() const { return help_; }
  int row() const { return row_; }
  int col() const { return col_; }
  int width() const { return width_; }
  int rows() const { return rows_; }
  unsigned flagBits() const { return flags_; }
  size_t items() const { return items_.size(); }

 private:
  friend class Window;
  FieldKind kind_ = FieldKind::Hidden;
  int number_ = 0;
  int row_ = 0, col_ = 0, width_ = 0, rows_ = 1;
  unsigned flags_ = 0;
  int attr_ = -1, curAttr_ = -1;  // -1: the window's colours
  std::string help_;
  std::string why_;  // the field's own reason for a refusal ("": its type's)
  Picture pic_;
  std::unique_ptr<Binding> bind_;
  // Entry editing: the text being edited, and whether it holds typing that
  // has not been stored into the variable yet.
  std::string edit_;
  bool loaded_ = false, dirty_ = false, resume_ = false;
  bool retype_ = false;  // RETYPE: the next edit starts after the text, replaced by the first character
  // Menu.
  struct Item { int row, col; std::string text; int selAttr = -1; };
  std::vector<Item> items_;
  int selAttr_ = 0x70, itemAttr_ = -1;
  std::function<void(int)> onHighlight_;
  int view_ = 0, viewLeft_ = 0;  // entry columns shown (0: all) and the first shown
  bool firstWhenNone_ = false;
  int choice_ = 1;       // highlighted item (0: none, the value is no item's)
  int shownChoice_ = 0;  // the item painted highlighted (0: none)
  // Point bar.
  int count_ = 0;        // rows shown
  int rowIndex_ = 1;
  bool locator_ = false;
  std::function<void()> onOtherKey_;
  int barRow_ = 0;       // row painted as the bar (0: none)
  std::vector<uint8_t> barSaved_;
  // Text area: lines of lineWidth_ in a memo of memoSize_ bytes.
  char* memo_ = nullptr;
  size_t memoSize_ = 0;
  int lineWidth_ = 0, top_ = 0, curLine_ = 0, curCol_ = 0;
};

}  // namespace kivo
