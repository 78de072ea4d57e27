// The table engine: a scrolling list over one file in key order, with the
// page table, the point bar, an optional locator, Ins / Enter / Del through
// ACTION and the scrolling keys.
//
//   Window w(k.rt, 3, 16, 16, 47, 0x1E, Window::DoubleFrame, "EDITT");
//   w.show(2, 13, "Letters   (F1 for Help)");
//   ui::Table t(w, k.ui(), k.LETTERS.file, k.LETTERS.LCODEK,
//               /*row*/ 4, /*col*/ 2, /*rows*/ 12, /*width*/ 44);   // fields 1, 2, 3
//   t.columns([&](ui::RowText& r) { r.put(3, k.LET.LCODE.view()).put(5, k.LET.LDESC.view()); });
//   t.form([&] { EDITF(k); });
//   t.run();
//
// Hooks for what screens vary: keyRange() lists the records of one value of
// the key's first components (data::KeyRange), filter() skips records, locator(),
// hotKey(), onInsert() (prepares the record for Ins), beforeAccept(),
// afterForm(), onStart(), emptyRule().
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/store/store.h"
#include "shared/data/keyrange.h"
#include "shared/ui/globals.h"
#include "shared/ui/hotkeys.h"

namespace kivo::ui {

// The display columns of one row: texts at window columns, each in its own
// colours (default: the window's).
struct RowText {
  struct Part { int col; std::string text; int attr; };
  std::vector<Part> parts;
  RowText& put(int col, std::string_view text, int attr = -1) {
    parts.push_back({col, std::string(text), attr});
    return *this;
  }
};

class Table {
 public:
  // Declares the fields on w: 1 and 2 hidden, 3 the point bar over `rows`
  // rows of `width` from (row, col) in window coordinates.
  Table(Window& w, Globals g, store::File& file, store::Key& key, int row, int col, int rows, int width,
        int barAttr = 0x70);

  // ---- configuration ----
  Table& columns(std::function<void(RowText&)> format);
  Table& form(std::function<void()> form);
  // The list of one key value: the records whose first components of the
  // list's key hold value() (their bytes as in the record: a Str's view()),
  // compared as the key compares; the first and last page start at its ends,
  // and it ends as the file does.  value() is asked again before each read,
  // so a list whose value changes (another chamber) follows it.
  Table& keyRange(std::function<std::string()> value);
  Table& filter(std::function<bool()> accept);
  // The locator: shown at (row, col) in `width` characters and colours attr;
  // setComponent puts the typed prefix into the key's first component.
  Table& locator(int row, int col, int width, std::function<void(const std::string&)> setComponent,
                 int attr = 0x71);
  // A hot key: when the bar has the focus the highlighted record is read
  // first; after the handler the page is rebuilt from its first entry
  // (unless refill is false).  The handler returns true to leave the table.
  Table& hotKey(int first, int last, std::function<bool(int)> run, bool refill = true);
  Table& hotKey(int key, std::function<bool(int)> run, bool refill = true) {
    return hotKey(key, key, std::move(run), refill);
  }
  Table& onInsert(std::function<void()> prepare);
  Table& beforeAccept(std::function<void()> work);
  // After the form returned: the ACTION it was called with (the result is in ACTION).
  Table& afterForm(std::function<void(int16_t calledWith)> after);
  // Work at start, before the first page is built.
  Table& onStart(std::function<void()> start);
  // Replaces what an empty page does (default: the form is called to add a record).
  Table& emptyRule(std::function<void()> rule);
  Table& allowInsert(bool on) { allowIns_ = on; return *this; }
  Table& allowDelete(bool on) { allowDel_ = on; return *this; }

  void run();

  // ---- the page and its routines (for hooks) ----
  struct Entry {
    RowText row;      // made when the row is first drawn (formatRows)
    std::string key;  // the list key's components, as in the record
    int32_t ptr = 0;  // PAGE_PTR
    std::string image;  // the record as read, until its row is made
  };
  const std::vector<Entry>& page() const { return page_; }
  int ROW_INDEX() const { return w_.ROW_INDEX(); }
  int32_t FOCUS_PTR = 0;
  bool GOT_RECORD = false;
  int HAS_RECORDS = 1;
  int16_t SAVED_ACTION = 0;
  std::string LOCATOR;

  void firstPage() { edgePage(false); }
  void lastPage() { edgePage(true); }
  void pageFromFocus();
  void fillForward();
  void fillBackward();
  void fetchNext() { fetch(true); }
  void fetchPrevious() { fetch(false); }
  void positionAfterLast();
  void positionBeforeFirst();
  void showPage();
  bool getHighlighted();   // false when the read failed (ERROR() set)
  void refillAfterDelete();
  void refillFromFirst() { refillAfterDelete(); }
  void showRow(int row, const Entry& e);
  int rows() const { return rows_; }

 private:
  void fetch(bool forward);
  void edgePage(bool last);
  Entry makeEntry();
  void putKey(const Entry& e);
  void callForm(int16_t action);
  void showLocator();
  void leave() { page_.clear(); }
  // The steps of run().
  void start();
  void enterOrLeave(int key);   // field 2
  void emptyPage();             // the point bar over an empty page
  bool locate(int key);         // false while typed keys wait
  bool rowKey(int key);         // a key the point bar returned; true: leave
  void insert();
  bool chooseOrChange(int key); // true: chosen, leave
  void remove();
  void scrollDown();
  void scrollUp();
  // The statements that read a page, under one shared lock of the file in
  // the safe read mode of a network folder (table.cpp); let go before the
  // rows are drawn (a row may read other files).
  class PageRead;
  int pageReads_ = 0;        // PageRead scopes open
  bool pageLocked_ = false;  // the file's read lock held for them
  void endPageRead();
  // The rows of the entries read since the last drawing, made from their
  // records (after the page's lock went).
  void formatRows();

  Window& w_;
  Globals g_;
  store::File& file_;
  store::Key& key_;
  int top_, left_, rows_, width_;
  std::function<void(RowText&)> format_;
  // The key range now in force, made anew when rangeValue_ gives another value.
  const data::KeyRange* range();
  std::function<void()> form_, onInsert_, before_, onStart_, emptyRule_;
  std::function<bool()> filter_;
  std::function<std::string()> rangeValue_;
  std::optional<data::KeyRange> range_;
  std::function<void(int16_t)> afterForm_;
  std::function<void(const std::string&)> setLocator_;
  int locRow_ = 0, locCol_ = 0, locWidth_ = 0, locAttr_ = 0x71;
  HotKeys hot_;
  bool allowIns_ = true, allowDel_ = true;
  std::vector<Entry> page_;
};

}  // namespace kivo::ui
