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
//
// Beside it: binding.h (a field's variable seen as text), field.h (a field
// and its settings); the code by room: window.cpp (opening, drawing,
// declaring), values.cpp (DISPLAY, UPDATE, ERASE, refusals), accept.cpp (the
// ACCEPT loop, SELECT, pause fields), entry.cpp, menu.cpp, pointbar.cpp,
// textarea.cpp (each kind of field run by ACCEPT).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/accept/binding.h"
#include "runtime/accept/field.h"
#include "runtime/base/str.h"
#include "runtime/screen/screen.h"
#include "runtime/services/runtime.h"

namespace kivo {

// Relative field numbers for SELECT: kHere is the current field (?),
// kHere - 1 the one before (?-1), kHere + 1 the one after (?+1).
constexpr int kHere = -16384;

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
  // What lies in a rectangle of the window now (window coordinates, frame
  // rows included), put back when the result is destroyed: a line drawn
  // over the window for a while.
  std::unique_ptr<SavedArea> keepArea(int row, int col, int rows, int cols);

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
  // The entry n, which its handler has just refused, is edited again with
  // the cursor after its text: the first character typed replaces the whole
  // text (a new name), while Backspace, Del and the arrows edit it.
  void RETYPE(int n);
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
  // ---- declaring fields (window.cpp) ----
  Field& addEntry(int row, int col, std::unique_ptr<Binding> b, std::string_view pic, unsigned flags);
  Field& addDisplay(int row, int col, std::unique_ptr<Binding> b, std::string_view pic);
  void setUp(Field& f, int row, int col, unsigned flags, std::unique_ptr<Binding> b, std::string_view pic);
  // A new field of the kind, numbered after the last, at row and col.
  Field& add(FieldKind k, int row = 0, int col = 0, unsigned flags = 0);
  int resolve(int n) const;
  // ---- a field's value between its variable and the screen (values.cpp) ----
  uint8_t attrOf(const Field& f, bool cursor) const;
  void draw(Field& f, bool cursor);
  void load(Field& f);
  bool store(Field& f);          // false when refused (required, bad number)
  bool refuses(const Field& f) const;  // typed text the variable cannot take
  std::string typedValue(const Field& f) const;  // the typed text as it is to be stored
  std::string reasonOf(const Field& f) const;     // why store(f) fails
  void refuse(Field& f);         // a refused value: beep, REFUSAL(), the reason shown
  void refuseCharacter(char32_t u);  // a typed character the files cannot hold
  void tell(const std::string& why);  // beep, REFUSAL() = why, shown until the next key
  // ---- the ACCEPT loop (accept.cpp) ----
  bool helpKey(int k);           // F1 / Shift-F1 (not alerted): shows help
  int key(Field& f);             // reads a key for a field (help handled)
  Outcome runPause(Field& f);
  // ---- entries (entry.cpp) ----
  Outcome runEntry(Field& f);
  // The steps of runEntry: the cursor being edited, and the keys by kind.
  struct EntryCursor {
    int pos = 0;
    bool insert = true;
    bool fresh = false;  // a number's first digit replaces the old value
    bool pastEnd = false;  // the last position was just typed: no room after it
  };
  bool entryLeaves(Field& f, int key, Outcome& out);
  bool entryMoves(Field& f, EntryCursor& c, int key);
  bool entryEdits(Field& f, EntryCursor& c, int key);
  bool entryTypes(Field& f, EntryCursor& c, int key, bool numeric);
  // ---- menus (menu.cpp) ----
  Outcome runMenu(Field& f);
  // Highlights the item of the menu's variable; false when the variable
  // holds no item's letter (blank, or a value the menu does not offer).
  bool choiceFromValue(Field& f);
  void paintMenuChoice(Field& f);
  // ---- the point bar (pointbar.cpp) ----
  Outcome runPointBar(Field& f);
  // ---- text areas (textarea.cpp) ----
  Outcome runTextArea(Field& f);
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
