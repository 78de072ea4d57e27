// The form engine: one record, added, changed or deleted by ACTION.
//
//   Window w(k.rt, 1, 1, 25, 80, 0x1E, Window::DoubleFrame, "EDITF");
//   ui::Form f(w, k.ui(), &k.LETTERS.file);           // field 1 (hidden)
//   w.entry(2, 16, k.LET.LCODE, "@s1", opt::Upper | opt::Left | opt::Full | opt::Overwrite)
//       .colors(0x1F, 0x70);                          // 2
//   w.entry(2, 31, k.LET.LDESC, "@s40", opt::Left).colors(0x1F, 0x70);  // 3
//   f.unique(2, k.LETTERS.LCODEK);          // duplicate check when field 2 completes
//   f.on(3, [&] { /* ... */ });             // what field 3 does when it completes
//   f.commit();                             // 4: the hidden commit field
//   f.pause();                              // 5: "Press Enter to Delete"
//   f.duplicateTo(2);                       // error 40 on storing: MESSAGE, back to field 2
//   f.refresh([&] { /* ... */ });           // computed display fields
//   f.run();
//
// run() is the form loop: MESSAGE centred in 30 and the computed fields
// refreshed before each ACCEPT (not while the screen completes itself);
// Ctrl-Esc returns; Ctrl-Enter stores from any field (SELECT() completion,
// with the duplicate checks running); field 1: Esc returns, ACTION 3 goes
// straight to the pause field; the commit field ADDs, PUTs or DELETEs by
// ACTION and returns with ACTION 0, any other error than a handled 40 ends in
// STOP(ERROR()) and the form goes on from field 1 (one with nothing that
// waits for a key returns, ACTION unchanged); the pause field goes on to the
// commit field on Enter or Ctrl-Enter, returns on Esc, beeps on other keys.
// A field holding a value it refuses stops Ctrl-Enter and holds back the hot
// keys, with a beep; the reason it gives (Window::REFUSAL()) stands on the
// message line in MESSAGE's place until the next key, or, on a form without a
// message line, in a notice on the window's bottom line (its top line when
// the field lies on the bottom one).
//
// A change stores only what the user changed: the form keeps the record as
// it was read when it opened, and its commit writes the fields that differ
// from it over the record as the file holds it at that moment, so that what
// another program stored meanwhile in other fields stays.  When the other
// program changed a field this form changed too, this form's value is
// stored and the message line says so (kChangedMeanwhile) until a key is
// pressed; when the record is gone, nothing is stored, the message line
// says that (kDeletedMeanwhile) and the form returns with ACTION unchanged.
// A form opened over the same record from within another (the notes form
// from the member form) takes the other's record as read, and a store by
// either counts as the record as read for both.
//
// A dialog whose commit is not store-and-return is a form too: no file, and
// a commit hook that says whether the form stays or leaves.
//
//   ui::Form f(w, k.ui(), nullptr);                       // 1
//   w.menu(3, 4, k.GLO.BODY, opt::FirstLetter)            // 2
//       .item(3, 7, "Senate").item(3, 14, "House").item(3, 20, "Joint").item(3, 26, "All");
//   f.commit();                                           // 3
//   f.onCommit([&] {
//     if (!(k.GLO.BODY == "A")) return ui::Form::Leave;
//     w.SELECT(2);                                        // back to the choice
//     return ui::Form::Stay;
//   });
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/store/store.h"
#include "shared/ui/globals.h"
#include "shared/ui/hotkeys.h"

namespace kivo::ui {

// The message line after a store that met another user's work.
inline constexpr std::string_view kChangedMeanwhile = "Record Changed by Someone Else";
inline constexpr std::string_view kDeletedMeanwhile = "Record Deleted by Someone Else";

class Form {
 public:
  // file may be nullptr for a form without a file (its commit is its own).
  Form(Window& w, Globals g, store::File* file);
  ~Form();  // the window no longer tells this form of refusals
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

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
  // record was stored (the form then returns with ACTION 0); false is a
  // failed store (error 40 to duplicateTo, else STOP).
  Form& storeWith(std::function<bool()> store);
  // What a commit hook asks of the form.
  enum After { Stay, Leave };
  // Replaces the whole work of the commit field.  Leave: the form returns
  // with ACTION as the hook left it.  Stay: the form goes on at the field the
  // hook selected; when it selected none, from field 1 again, and a form with
  // no field that waits for a key returns instead of running the hook again.
  Form& onCommit(std::function<After()> hook);
  // Work before each ACCEPT, whether or not the screen completes itself.
  Form& beforeAccept(std::function<void()> work);

  // The file statement of the commit field by ACTION (ADD, the changed
  // fields as above, DELETE), for a storeWith or onCommit hook that stores
  // the record itself; true when it was stored.
  bool storeRecord();
  // After the record was gone at a store (storeRecord false): the form
  // returns, with ACTION unchanged.
  bool recordGone() const { return gone_; }
  // Takes what other screens (or programs) stored in the record meanwhile
  // into the fields this form has not changed.
  void takeStoredChanges();

  int commitField() const { return commit_; }
  int pauseField() const { return pause_; }
  Window& window() { return w_; }

  void run();

 private:
  bool store();
  void showMessage();
  void showRefusal(const std::string& why);  // "": the reason goes away
  bool runCommit();               // the commit field's work; true: the form returns
  bool waitsForKey();             // a field on the way from field 1 waits for a key
  void startRead();
  void keepAsRead();              // the buffers are the record as read, here and in enclosing forms
  void tell(std::string_view text);  // on the message line until a key is pressed

  Window& w_;
  Globals g_;
  store::File* file_;
  int commit_ = 0, pause_ = 0, dupTo_ = 0;
  int msgRow_ = 0, msgCol_ = 0, msgAttr_ = -1;
  std::string why_;                    // a refusal's reason on the message line
  std::unique_ptr<SavedArea> notice_;  // beneath the notice of a form without one
  std::map<int, store::Key*> unique_;
  std::map<int, std::function<void()>> on_;
  std::function<void()> refresh_, before_;
  std::function<bool()> storeWith_;
  std::function<After()> onCommit_;
  HotKeys hot_;
  // The record as read (or as last stored) and its number, for a change.
  std::vector<uint8_t> read_, readMemo_;
  int32_t readPtr_ = 0;
  bool clash_ = false, gone_ = false;
  Form* outer_ = nullptr;    // the form that ran when this one started
  bool sharesRead_ = false;  // works on outer_'s record, as outer_ read it
};

}  // namespace kivo::ui
