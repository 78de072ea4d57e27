// The form engine: one record, added, changed or deleted by ACTION.
//
//   Window w(rt, 1, 1, 25, 80, 0x1E, Window::DoubleFrame, "EDITF");
//   ui::Form f(w, k.ui(), &k.LETTERS);                 // field 1 (hidden)
//   w.entry(2, 16, LET.LCODE, "@s1", Upper | Left | Full | Overwrite).colors(0x1F, 0x70);  // 2
//   w.entry(2, 31, LET.LDESC, "@s40", Left).colors(0x1F, 0x70);                            // 3
//   f.unique(2, k.LETTERS.key("LCODEK"));   // duplicate check when field 2 completes
//   f.on(3, [&] { EDIT_MEMO(k); });        // what field 3 does when it completes
//   f.commit();                             // 4: the hidden commit field
//   f.pause();                              // 5: "Press Enter to Delete"
//   f.duplicateTo(2);                       // error 40 on storing: MESSAGE, back to field 2
//   f.refresh([&] { ... });                 // computed display fields
//   f.run();
//
// run() is the form loop: MESSAGE centred in 30 and the computed fields
// refreshed before each ACCEPT (not while the screen completes itself);
// Ctrl-Esc returns; Ctrl-Enter stores from any field (SELECT() completion,
// with the duplicate checks running); field 1: Esc returns, ACTION 3 goes
// straight to the pause field; the commit field ADDs, PUTs or DELETEs by
// ACTION and returns with ACTION 0, any other error than a handled 40 ends in
// STOP(ERROR()); the pause field goes on to the commit field on Enter or
// Ctrl-Enter, returns on Esc, beeps on other keys.
#pragma once
#include <functional>
#include <map>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/store/store.h"
#include "shared/ui/globals.h"

namespace kivo::ui {

class Form {
 public:
  // file may be nullptr for a form without a file (its commit is its own).
  Form(Window& w, Globals g, store::File* file);

  Form& commit();  // declares the hidden commit field (next number)
  Form& pause();   // declares the pause field
  Form& unique(int field, store::Key& key);
  Form& on(int field, std::function<void()> action);
  Form& refresh(std::function<void()> computed);
  // Where MESSAGE is shown (window coordinates); not shown when not set.
  Form& messageAt(int row, int col, int attr = -1);
  // Error 40 when storing: MESSAGE = ERROR() and back to this field.
  Form& duplicateTo(int field);
  // A hot key: the current field is updated, the action runs, the current
  // field is selected again.
  Form& hotKey(int first, int last, std::function<void(int)> action);
  Form& hotKey(int key, std::function<void(int)> action) { return hotKey(key, key, std::move(action)); }
  // Replaces the file statement of the commit field: returns true when the
  // record was stored (the form then returns with ACTION 0).
  Form& storeWith(std::function<bool()> store);
  // Work before each ACCEPT, whether or not the screen completes itself.
  Form& beforeAccept(std::function<void()> work);

  int commitField() const { return commit_; }
  int pauseField() const { return pause_; }
  Window& window() { return w_; }

  void run();

 private:
  bool store();
  void showMessage();

  Window& w_;
  Globals g_;
  store::File* file_;
  int commit_ = 0, pause_ = 0, dupTo_ = 0;
  int msgRow_ = 0, msgCol_ = 0, msgAttr_ = -1;
  std::map<int, store::Key*> unique_;
  std::map<int, std::function<void()>> on_;
  std::function<void()> refresh_, before_;
  std::function<bool()> storeWith_;
  struct Hot { int first, last; std::function<void(int)> run; };
  std::vector<Hot> hot_;
};

}  // namespace kivo::ui
