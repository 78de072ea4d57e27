// Screens and windows with their fields, and ACCEPT.
//
// A procedure opens its screen (or window) as a Window at a position and size
// on the 25 x 80 screen; what lay beneath comes back when the Window closes
// (at the latest when it goes out of scope).  Positions inside a window count
// from its top-left corner, row 1 column 1.
//
// Fields are declared in screen order and numbered from 1: hidden(), entry(),
// menu(), pointBar(), pause(), textArea().  display() adds display-only
// fields, which DISPLAY draws but which are not numbered.  The loop of a
// procedure is then: ALERT the keys, ACCEPT(), look at FIELD() and KEYCODE().
// See README.md beside this file for the rules of ACCEPT by example.
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/accept/picture.h"
#include "runtime/base/str.h"
#include "runtime/screen/screen.h"
#include "runtime/services/runtime.h"

namespace kivo {

// Relative field numbers for SELECT: kHere is the current field (?),
// kHere - 1 the one before (?-1), kHere + 1 the one after (?+1).
constexpr int kHere = -16384;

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

// A field's variable, seen as text: what an entry shows and edits.
class Binding {
 public:
  virtual ~Binding() = default;
  virtual std::string get(const Picture& p) const = 0;
  // Stores typed text; false when the text is refused (not a number, out of range).
  virtual bool set(std::string_view text, const Picture& p) = 0;
  // Whether set() would take the text (nothing is stored).
  virtual bool accepts(std::string_view /*text*/) const { return true; }
  // Why set() refuses the text, for the user ("" when there is nothing to say).
  virtual std::string refusal(std::string_view /*text*/, const Picture& /*p*/) const { return {}; }
  virtual bool numeric() const { return false; }
  virtual int width() const = 0;  // natural width, for a picture without one
};

template <size_t N>
class StrBinding : public Binding {
 public:
  explicit StrBinding(Str<N>& v) : v_(v) {}
  std::string get(const Picture& p) const override { return p.formatString(v_.view()); }
  bool set(std::string_view t, const Picture&) override { v_.assign(t); return true; }
  int width() const override { return int(N); }
 private:
  Str<N>& v_;
};

class TextBinding : public Binding {  // a raw char buffer of fixed width
 public:
  TextBinding(char* p, int n) : p_(p), n_(n) {}
  std::string get(const Picture& pic) const override { return pic.formatString(std::string_view(p_, size_t(n_))); }
  bool set(std::string_view t, const Picture&) override {
    size_t n = std::min(t.size(), size_t(n_));
    std::memcpy(p_, t.data(), n);
    std::memset(p_ + n, ' ', size_t(n_) - n);
    return true;
  }
  int width() const override { return n_; }
 private:
  char* p_;
  int n_;
};

class StringBinding : public Binding {  // a std::string variable
 public:
  StringBinding(std::string& v, int w) : v_(v), w_(w) {}
  std::string get(const Picture& p) const override { return p.formatString(v_); }
  bool set(std::string_view t, const Picture&) override {
    std::string s(t);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    v_ = s;
    return true;
  }
  int width() const override { return w_; }
 private:
  std::string& v_;
  int w_;
};

// What a number field of the range lo..hi says when it refuses a value
// ("Enter a number from 0 to 255"); the picture's width narrows the range to
// what can be typed into it.
std::string numberRefusal(int64_t lo, int64_t hi, const Picture& p);

template <class T>
class NumberBinding : public Binding {
 public:
  explicit NumberBinding(T& v) : v_(v) {}
  std::string get(const Picture& p) const override { return p.formatNumber(int64_t(v_)); }
  bool set(std::string_view t, const Picture&) override;
  bool accepts(std::string_view t) const override { return parse(t).has_value(); }
  std::string refusal(std::string_view, const Picture& p) const override {
    return numberRefusal(int64_t(std::numeric_limits<T>::min()), int64_t(std::numeric_limits<T>::max()), p);
  }
  bool numeric() const override { return true; }
  int width() const override { return std::is_signed_v<T> ? int(std::to_string(int64_t(std::numeric_limits<T>::min())).size()) : int(std::to_string(uint64_t(std::numeric_limits<T>::max())).size()); }
 private:
  static std::optional<T> parse(std::string_view t);
  T& v_;
};

// Parses typed digits (blanks around, an optional leading '-'); false when
// they are no number.
bool parseNumber(std::string_view text, int64_t& out);

// The typed text as a value of the variable's type; nothing when it is no
// number or out of the type's range.
template <class T>
std::optional<T> NumberBinding<T>::parse(std::string_view t) {
  int64_t v;
  if (!parseNumber(t, v)) return std::nullopt;
  if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max())) return std::nullopt;
  return T(v);
}

template <class T>
bool NumberBinding<T>::set(std::string_view t, const Picture&) {
  auto v = parse(t);
  if (!v) return false;
  v_ = *v;
  return true;
}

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
  // Menu.
  struct Item { int row, col; std::string text; int selAttr = -1; };
  std::vector<Item> items_;
  int selAttr_ = 0x70, itemAttr_ = -1;
  std::function<void(int)> onHighlight_;
  int view_ = 0, viewLeft_ = 0;  // entry columns shown (0: all) and the first shown
  int choice_ = 1;       // highlighted item
  int shownChoice_ = 0;  // the item painted highlighted (0: none)
  // Point bar.
  int count_ = 0;        // rows shown
  int rowIndex_ = 1;
  bool locator_ = false;
  int barRow_ = 0;       // row painted as the bar (0: none)
  std::vector<uint8_t> barSaved_;
  // Text area: lines of lineWidth_ in a memo of memoSize_ bytes.
  char* memo_ = nullptr;
  size_t memoSize_ = 0;
  int lineWidth_ = 0, top_ = 0, curLine_ = 0, curCol_ = 0;
};

class Window {
 public:
  // How a window is drawn when it opens: its frame, and whether it is
  // blanked in its colours (NoFill: what lies beneath stays visible).
  enum Opt : unsigned { NoFrame = 0, DoubleFrame = 1, SingleFrame = 2, BlockFrame = 3, NoFill = 8 };

  // OPEN: a screen or window at (row, col) of the 25 x 80 screen, rows x
  // cols, in colours hue; help is its help name (the procedure's name).
  Window(Runtime& rt, int row, int col, int rows, int cols, uint8_t hue = 0x1E,
         unsigned opts = DoubleFrame, std::string help = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // CLOSE: restores the screen beneath.  Also done by the destructor.
  void close();

  Runtime& rt() { return rt_; }
  Screen& screen() { return rt_.screen(); }
  int top() const { return row_; }
  int left() const { return col_; }
  int height() const { return rows_; }
  int widthCols() const { return cols_; }
  uint8_t hue() const { return hue_; }
  const std::string& helpName() const { return help_; }
  void setHelp(std::string name) { help_ = std::move(name); }

  // ---- drawing in window coordinates (in the window's colours unless given) ----
  void show(int row, int col, std::string_view text);
  void show(int row, int col, std::string_view text, uint8_t attr);
  void blank(int row, int col, int rows, int cols);
  void paint(int row, int col, int rows, int cols, uint8_t attr);
  void scroll(int row, int col, int rows, int cols, int n);
  void frame(int row, int col, int rows, int cols, Frame f = Frame::Double);
  void frame(int row, int col, int rows, int cols, Frame f, uint8_t attr);
  // A separator line across the window's frame at a row.
  void separator(int row, Frame f = Frame::Single);
  // A separator across a box drawn inside the window: from col, cols wide.
  void separator(int row, int col, int cols, Frame f = Frame::Single);
  void setCursor(int row, int col);
  void hideCursor() { screen().hideCursor(); }
  uint8_t attrAt(int row, int col) const;

  // ---- fields ----
  Field& hidden();
  template <size_t N>
  Field& entry(int row, int col, Str<N>& v, std::string_view pic = {}, unsigned flags = 0) {
    return addEntry(row, col, std::make_unique<StrBinding<N>>(v), pic, flags);
  }
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  Field& entry(int row, int col, T& v, std::string_view pic, unsigned flags = 0) {
    return addEntry(row, col, std::make_unique<NumberBinding<T>>(v), pic, flags);
  }
  Field& entry(int row, int col, char* buf, int width, std::string_view pic = {}, unsigned flags = 0) {
    return addEntry(row, col, std::make_unique<TextBinding>(buf, width), pic, flags);
  }
  Field& entry(int row, int col, std::string& v, std::string_view pic, unsigned flags = 0);
  // A menu; with a variable, choosing an item stores its first character
  // and the variable's value is shown at (row, col) when row > 0.
  Field& menu(int row = 0, int col = 0, unsigned flags = 0);
  template <size_t N>
  Field& menu(int row, int col, Str<N>& v, unsigned flags = 0) {
    Field& f = menu(row, col, flags);
    f.bind_ = std::make_unique<StrBinding<N>>(v);
    f.width_ = 1;
    return f;
  }
  // The point bar of a table: `rows` rows of `width` from (row, col).
  Field& pointBar(int row, int col, int width, int rows, int barAttr = 0x70);
  // A pause field: completes on any key.
  Field& pause();
  // A text area over a memo: `rows` x `cols` on screen; the memo is lines of
  // `cols` bytes (memoSize / cols lines), scrolled when there are more.
  Field& textArea(int row, int col, int rows, int cols, char* memo, size_t memoSize, unsigned flags = 0);
  // Display-only fields (not numbered): shown by DISPLAY.
  template <size_t N>
  Field& display(int row, int col, Str<N>& v, std::string_view pic = {}) {
    return addDisplay(row, col, std::make_unique<StrBinding<N>>(v), pic);
  }
  template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  Field& display(int row, int col, T& v, std::string_view pic) {
    return addDisplay(row, col, std::make_unique<NumberBinding<T>>(v), pic);
  }
  Field& display(int row, int col, std::string& v, int width);

  int fieldCount() const { return int(fields_.size()); }
  Field& field(int n);  // 1-based (relative numbers allowed)

  // ---- ACCEPT and friends ----
  // Runs the fields until one completes or an alerted key arrives; returns FIELD().
  int ACCEPT();
  void SELECT(int n);   // the field the next ACCEPT runs (relative: kHere +- k)
  void SELECT();        // completion mode: the remaining fields complete in turn
  int FIELD() const { return cur_; }
  int CHOICE() const;   // the chosen item of the current (or last) menu field
  int CHOICE(int field);
  bool completing() const { return completion_; }
  int nextField() const { return next_; }
  // DISPLAY: draws fields from their variables (all, one, a range).
  void DISPLAY();
  void DISPLAY(int n) { DISPLAY(n, n); }
  void DISPLAY(int first, int last);
  // UPDATE: stores what was typed into fields into their variables.  A
  // field that refuses its typed text (a number out of range) keeps the text
  // and its variable; the result is the first such field (0: all stored).
  int UPDATE();
  int UPDATE(int n) { return UPDATE(n, n); }
  int UPDATE(int first, int last);
  // Refusals: a field that refuses its typed text beeps, and REFUSAL() says
  // why ("Enter a number from 0 to 255"; the field's .refusal() text when it
  // has one).  A screen that shows the reason gives onRefusal() a procedure:
  // it is called with the reason after the beep, and with "" at the next key
  // the user presses, when the reason is to go away.
  const std::string& REFUSAL() const { return refusal_; }
  void onRefusal(std::function<void(const std::string& why)> show) {
    onRefusal_ = std::move(show);
    refusalShown_ = false;
  }
  // Beeps and tells why field n refuses its typed text (a screen's own check
  // after UPDATE returned n).
  void refuse(int n) { refuse(field(n)); }
  // ERASE: blanks the fields on screen and clears their variables.
  void ERASE();
  void ERASE(int first, int last);
  int ROW(int n) { return field(n).row_; }
  int COL(int n) { return field(n).col_; }
  int ROWS(int n) { return field(n).rows_; }   // height of a field (point bar, text area: its rows)
  int COLS(int n) { return field(n).width_; }  // width of a field

  // ---- the point bar (there is one per table screen) ----
  int ROW_INDEX() const;
  void setRowIndex(int i);
  // The number of rows the table shows now (0: the page is empty).
  void setRowsShown(int n);
  int rowsShown() const;
  // Removes the bar's highlight (before the table redraws or scrolls its rows).
  void hideBar();
  void showBar();
  Field* bar();

 private:
  enum class Outcome { Complete, Back, Alert };
  Field& addEntry(int row, int col, std::unique_ptr<Binding> b, std::string_view pic, unsigned flags);
  Field& addDisplay(int row, int col, std::unique_ptr<Binding> b, std::string_view pic);
  void setUp(Field& f, int row, int col, unsigned flags, std::unique_ptr<Binding> b, std::string_view pic);
  // A new field of the kind, numbered after the last, at row and col.
  Field& add(FieldKind k, int row = 0, int col = 0, unsigned flags = 0);
  int resolve(int n) const;
  uint8_t attrOf(const Field& f, bool cursor) const;
  void draw(Field& f, bool cursor);
  void load(Field& f);
  bool store(Field& f);          // false when refused (required, bad number)
  bool refuses(const Field& f) const;  // typed text the variable cannot take
  std::string typedValue(const Field& f) const;  // the typed text as it is to be stored
  std::string reasonOf(const Field& f) const;     // why store(f) fails
  void refuse(Field& f);         // a refused value: beep, REFUSAL(), the reason shown
  bool helpKey(int k);           // F1 / Shift-F1 (not alerted): shows help
  int key(Field& f);             // reads a key for a field (help handled)
  Outcome runEntry(Field& f);
  // The steps of runEntry: the cursor being edited, and the keys by kind.
  struct EntryCursor {
    int pos = 0;
    bool insert = true;
    bool fresh = false;  // a number's first digit replaces the old value
  };
  bool entryLeaves(Field& f, int key, Outcome& out);
  bool entryMoves(Field& f, EntryCursor& c, int key);
  bool entryEdits(Field& f, EntryCursor& c, int key);
  bool entryTypes(Field& f, EntryCursor& c, int key, bool numeric);
  Outcome runMenu(Field& f);
  // Highlights the item of the menu's variable; false when the variable
  // holds no item's letter (blank, or a value the menu does not offer).
  bool choiceFromValue(Field& f);
  Outcome runPointBar(Field& f);
  Outcome runPause(Field& f);
  Outcome runTextArea(Field& f);
  void paintMenuChoice(Field& f);
  void drawTextArea(Field& f, bool cursor);

  Runtime& rt_;
  int row_, col_, rows_, cols_;
  uint8_t hue_;
  std::string help_;
  std::unique_ptr<SavedArea> saved_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<std::unique_ptr<Field>> displays_;
  int cur_ = 0;        // FIELD(): the field last run
  int next_ = 1;       // the field the next ACCEPT runs
  bool completion_ = false;
  int lastMenu_ = 0;
  bool open_ = false;
  std::string refusal_;
  std::function<void(const std::string&)> onRefusal_;
  bool refusalShown_ = false;  // the reason is on screen until the next key
};

}  // namespace kivo
