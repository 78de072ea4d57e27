// The mail merge: one letter per tagged member into the report file, which
// then goes to the destination menu.
#include <chrono>
#include <string>
#include <vector>

#include "main/kivo1.h"
#include "main/letters/letters.h"
#include "runtime/accept/window.h"
#include "runtime/base/cp437.h"
#include "runtime/base/dates.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/report/lock.h"
#include "runtime/report/report.h"
#include "runtime/services/strings.h"
#include "shared/ui/notice.h"
#include "shared/ui/progress.h"

namespace kivo {
namespace {

// The slots of one letter, filled for each member before its page is written.
struct Slots {
  Str<60> HEAD1, HEAD2, HEAD3;
  Str<21> DATE;
  Str<40> NAME, OFFICE, CITY, SALUTATION;
  Str<66> TEXT;
};

const std::string kIndent7(7, ' '), kIndent10(10, ' '), kIndent29(29, ' ');

// The letter report's blocks over the slots, the letter and the constants.
struct LetterBlocks {
  report::Block heading, text, closing, cr;
  LetterBlocks(Kivo1& k, Slots& s) {
    heading.text("\n\n\n\r" + kIndent10).var(s.HEAD1)
        .text("\n\r" + kIndent10).var(s.HEAD2)
        .text("\n\r" + kIndent10).var(s.HEAD3)
        .text("\n\n\n\n\n\n\r" + kIndent7).var(s.DATE)
        .text("\n\n\n\n\r" + kIndent7).var(s.NAME)
        .text("\n\r" + kIndent7).var(s.OFFICE)
        .text("\n\r" + kIndent7).var(s.CITY)
        .text("\n\n\n\n\r" + kIndent7).var(s.SALUTATION)
        .text("\n\n\r" + kIndent7).var(k.LETTERS.LTEXT.LINE[0])
        .text("\r\n\r").lines(24);
    text.text(kIndent7).var(s.TEXT).text("\r\n\r").lines(1);
    closing.text("\n\r" + kIndent29).var(k.MAS.CLOSING)
        .text("\n\n\n\r" + kIndent29).var(k.MAS.SIGNAME)
        .text("\r\n\n\r").lines(6);
    cr.text("\r");
  }
};

// The lines of the letter for the member in the buffer.
void buildLines(Kivo1& k, Slots& s) {
  const bool senate = k.MNA.BODY == "S";
  const std::string name = CLIP(k.MAS.TITLE.view()) + ' ' + CLIP(k.MNA.FNAME.view()) + ' ' + CLIP(k.MNA.LNAME.view());
  s.NAME = name;
  s.OFFICE = senate ? k.MAS.SLINE2.view() : k.MAS.HLINE2.view();
  // A +4 of 0 is none: the five-digit ZIP alone.
  const std::string plus4 = k.MNA.ZIP4 == 0 ? "" : "-" + FORMAT(k.MNA.ZIP4, "@n04");
  s.CITY = CLIP(k.MAS.LINE3.view()) + "   " + (senate ? k.GLO.SZIP : k.GLO.HZIP).str() + plus4;
  s.SALUTATION = name + ':';
}

// The tag key ignores case, so a tag stored as "t" sorts among the tagged:
// it is tagged.
bool isTagged(Kivo1& k) { return k.MNA.TAG == "T" || k.MNA.TAG == "t"; }

// Whether any member is tagged: the first record in the order of TAGK from
// the tagged group's lowest key.
bool anyTaggedMember(Kivo1& k) {
  k.MNAMES.file.clear(store::Fill::Lowest);
  k.MNA.TAG = "T";
  k.MNAMES.file.setAt(k.MNAMES.TAGK);
  const bool found = !k.MNAMES.file.eof() && (k.MNAMES.file.next(), ERRORCODE() == 0) && isTagged(k);
  k.MNAMES.file.clear(store::Fill::Lowest);
  k.MNA.TAG = "T";
  return found;
}

// L: the last line from 40 down to 2 that is not blank, else 1.
int lastTextLine(const data::LET_LTEXT& t) {
  for (int n = 40; n >= 2; --n)
    if (!t.LINE[n - 1].isBlank()) return n;
  return 1;
}

// Removes a report that could not be written whole (never a folder that
// stands where the report should be).
void discardReport(Kivo1& k) {
  const std::filesystem::path p = letters::reportPath(k, k.RPT_DEVICE.clip());
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(p, ec);
  if (std::filesystem::is_regular_file(st) || std::filesystem::is_symlink(st)) std::filesystem::remove(p, ec);
}

// How a build of the letters ended.
enum class Built { Complete, Cancelled, Failed };

// Makes the report file afresh: a report of its own, without header,
// footer or counters, prints the one CR.
bool createReport(Kivo1& k, std::string& why) {
  report::Report create(k.RPT_DEVICE);
  create.setFolder(k.folder);
  report::Block cr;
  cr.text("\r");
  create.PRINT(cr);
  create.CLOSE();
  if (!create.failed()) return true;
  why = create.failure();
  return false;
}

// '+' in front of the device name while the letters are appended; the
// plain name comes back however the run ends.
class AppendingName {
 public:
  explicit AppendingName(Str<30>& device) : device_(device) {}
  ~AppendingName() { undo(); }
  void add() {
    if (device_[0] == '+') return;
    device_ = "+" + device_.clip();
    added_ = true;
  }
  void undo() {
    if (added_) device_ = SUB(device_.view(), 2, LEN(device_.view()) - 1);
    added_ = false;
  }

 private:
  Str<30>& device_;
  bool added_ = false;
};

// One run of the mail merge: a letter for each tagged member, appended to
// the report file in the order of TAGK, with Esc or Ctrl-Esc among the
// waiting keys cancelling it.
class LetterRun {
 public:
  LetterRun(Kivo1& k, PrintRun& run)
      : k_(k), run_(run), blocks_(k, slots_), letter_(k.RPT_DEVICE, &k.RPT_LINE, &k.RPT_PAGE), name_(k.RPT_DEVICE) {
    slots_.HEAD1 = CENTER(k.MAS.HEAD1.view(), 60);
    slots_.HEAD2 = CENTER(k.MAS.HEAD2.view(), 60);
    slots_.HEAD3 = CENTER(k.MAS.HEAD3.view(), 60);
    slots_.DATE = longDate(TODAY());
    letter_.setFolder(k.folder);
    letter_.header(report::Block().text("\r")).footer(report::Block().text("\r\n\r\f\r"));
  }

  Built write(std::string& why) {
    readTagged();
    bool more = !cancelled_ && readNext();
    if (!cancelled_) {
      name_.add();
      letter_.OPEN();
      const int L = lastTextLine(k_.LETTERS.LTEXT);
      while (more && !letter_.failed()) {
        if (!writeLetter(L)) break;
        more = readNext();
        k_.RPT_LINE = 0;
        if (cancelled_ || checkForEsc()) break;
        if (more) {
          letter_.PRINTFOOTER();
          letter_.PRINTHEADER();
        }
      }
      if (!cancelled_ && !letter_.failed()) {
        letter_.PRINT(blocks_.cr);
        nextLook_ = {};  // a last look whatever the time: Esc at the end still cancels
        sinceClock_ = kCallsPerClock - 1;
        checkForEsc();
      }
    }
    letter_.CLOSE();
    name_.undo();
    if (cancelled_) return Built::Cancelled;
    if (!letter_.failed()) return Built::Complete;
    why = letter_.failure();
    return Built::Failed;
  }

  // Tagged members that were deleted (or replaced) after the run began.
  int gone() const { return gone_; }

 private:
  // The member's letter: heading, text lines 2 to L, closing.  False when
  // Esc cancelled it half-way.
  bool writeLetter(int L) {
    letter_.PRINT(blocks_.heading);
    if (checkForEsc()) return false;
    for (int n = 2; n <= L; ++n) {
      slots_.TEXT = k_.LETTERS.LTEXT.LINE[n - 1].view();
      letter_.PRINT(blocks_.text);
      if (checkForEsc()) return false;
    }
    if (checkForEsc()) return false;
    letter_.PRINT(blocks_.closing);
    return true;
  }

  // The tagged members as they stand when the run begins, read in one pass
  // under the file's shared lock: another program that tags or untags
  // members meanwhile waits for the pass, so the run writes the letters of
  // one set of members, neither part of the tags before a change and part
  // of those after it.  Kept are each member's record number and what says
  // the record is still that member's (a deleted member's number may be
  // given to a new member).
  void readTagged() {
    store::File& f = k_.MNAMES.file;
    const Str<1> tag = k_.MNA.TAG;
    f.clear(store::Fill::Lowest);
    k_.MNA.TAG = tag;
    struct Hold {
      store::File& f;
      explicit Hold(store::File& file) : f(file) { f.holdReadLock(); }
      ~Hold() { f.releaseReadLock(); }
    } hold(f);
    f.setAt(k_.MNAMES.TAGK);
    while (!f.eof()) {
      f.next();
      if (ERRORCODE() != 0 || !isTagged(k_) || checkForEsc()) break;
      tagged_.push_back({f.pointer(), k_.MNA.MCODE, k_.MNA.LNAME, k_.MNA.FNAME});
    }
  }

  // The next member of the set into the buffer, with the lines of its
  // letter; the member as the file has it now (an address corrected during
  // the run is printed corrected).  A member deleted since the run began
  // has no letter; it is counted.
  bool readNext() {
    while (next_ < tagged_.size()) {
      const Tagged& t = tagged_[next_++];
      k_.MNAMES.file.get(t.ptr);
      if (checkForEsc()) return false;
      const auto& m = k_.MNA;
      if (ERRORCODE() != 0 || !(m.MCODE == t.code || (m.LNAME == t.last && m.FNAME == t.first))) {
        clearError();
        ++gone_;
        continue;
      }
      addLetter();
      return true;
    }
    return false;
  }

  // The lines of the letter for the member in the buffer, and its rows for
  // the mailing log and the envelopes.
  void addLetter() {
    buildLines(k_, slots_);
    data::Mailing row;
    row.letter = cp437::toUtf8(k_.LET.LCODE.clip());
    row.description = cp437::toUtf8(k_.LET.LDESC.clip());
    row.member = cp437::toUtf8(k_.MNA.MCODE.clip());
    row.name = cp437::toUtf8(slots_.NAME.clip());
    run_.letters.push_back(std::move(row));
    run_.addresses.push_back({cp437::toUtf8(slots_.NAME.clip()), cp437::toUtf8(slots_.OFFICE.clip()),
                              cp437::toUtf8(slots_.CITY.clip())});
  }

  // Esc or Ctrl-Esc among the keys waiting cancels; other keys are dropped.
  // The keyboard is looked at after whole blocks as before, but at most
  // every 15 ms: a look costs a system call, and a run of many letters
  // would otherwise spend most of its time looking.
  bool checkForEsc() {
    if (cancelled_) return true;
    if (++sinceClock_ < kCallsPerClock) return false;  // even the clock costs, read it now and then
    sinceClock_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextLook_) return false;
    nextLook_ = now + std::chrono::milliseconds(15);
    while (!cancelled_ && k_.rt.KEYBOARD() != 0) {
      const int key = k_.rt.readKey();
      if (key == key::Esc || key == key::CtrlEsc) cancelled_ = true;
    }
    return cancelled_;
  }

  // A member of the set: its record number and who it is.
  struct Tagged {
    int32_t ptr;
    Str<4> code;
    Str<13> last;
    Str<14> first;
  };

  Kivo1& k_;
  Slots slots_;
  std::vector<Tagged> tagged_;
  size_t next_ = 0;
  int gone_ = 0;
  PrintRun& run_;
  LetterBlocks blocks_;
  report::Report letter_;
  AppendingName name_;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point nextLook_{};  // the first look is at once
  static constexpr int kCallsPerClock = 16;             // blocks, some microseconds
  int sinceClock_ = kCallsPerClock - 1;
};

// Building: the progress window stands while the report file is made
// afresh and the letters are written into it.
Built buildReport(Kivo1& k, std::string& why, PrintRun& printRun, int& gone) {
  ui::Progress progress(k.rt, 10, 22, 6, 38, 0x71, Window::DoubleFrame);
  progress.window().show(3, 11, "Building report ....");
  progress.window().show(5, 10, "(Press ESC to Cancel)");
  progress.start();
  if (!createReport(k, why)) return Built::Failed;
  printRun.sender = {cp437::toUtf8(k.MAS.HEAD1.clip()), cp437::toUtf8(k.MAS.HEAD2.clip()),
                     cp437::toUtf8(k.MAS.HEAD3.clip())};
  LetterRun run(k, printRun);
  const Built built = run.write(why);
  gone = run.gone();
  return built;
}

// Routing: a complete report goes to the destination menu (after a notice
// when members of its set were deleted meanwhile); one cut short by
// an error is removed (it is never routed) and the error told; a cancelled
// one stays on disk as it is, with Esc or Ctrl-Esc the last key.
void routeReport(Kivo1& k, Built built, const std::string& why, const PrintRun& run, int gone) {
  switch (built) {
    case Built::Complete:
      if (gone == 1) ui::notice(k.rt, "1 tagged member was deleted during the run;", "the report has no letter for it.");
      else if (gone > 1)
        ui::notice(k.rt, std::to_string(gone) + " tagged members were deleted during the run;",
                   "the report has no letters for them.");
      ROUTE_FILE(k, k.RPT_DEVICE.clip(), &run);
      return;
    case Built::Cancelled: return;
    case Built::Failed:
      discardReport(k);
      ui::errorNotice(k.rt, "The report cannot be written. " + why);
      k.rt.setKeycode(key::Esc);  // back to the letter list
      return;
  }
}

}  // namespace

// Whether a stationery line still holds one of the sample lines a new
// data folder starts with (each tells where to fill it in).
bool sampleStationery(Kivo1& k) {
  for (std::string_view line : {k.MAS.HEAD1.view(), k.MAS.HEAD2.view(), k.MAS.HEAD3.view(), k.MAS.SIGNAME.view()})
    if (line.find("Utilities, User data") != std::string_view::npos ||
        line.find("(Utilities)") != std::string_view::npos)
      return true;
  return false;
}

// The warning before a run on sample stationery: Enter (or Ctrl-Enter)
// prints anyway, Esc (or Ctrl-Esc) goes back; other keys beep.  True to print.
bool printOnSampleStationery(Kivo1& k) {
  Window w(k.rt, 9, 10, 6, 62, 0x1E, Window::DoubleFrame);
  w.show(2, 3, "The stationery is not filled in: see Utilities, User data.");
  w.show(4, 10, "ENTER", 0x1F);
  w.show(4, 16, "print anyway");
  w.show(4, 36, "ESC", 0x1F);
  w.show(4, 40, "go back");
  for (;;) {
    const int key = ui::notice(w);
    if (key == key::Enter || key == key::CtrlEnter) return true;
    if (key == key::Esc || key == key::CtrlEsc) return false;
    k.rt.BEEP();
  }
}

void LPRINTSU(Kivo1& k) {
  k.MAST1.file.get(1);
  k.LET.LCODE = k.SEL_LCODE.view();
  k.LETTERS.file.get(k.LETTERS.LCODEK);
  k.MNA.TAG = "T";
}

void LPRINT(Kivo1& k) {
  if (!anyTaggedMember(k)) {
    ui::notice(k.rt, "No members are tagged.", "Tag them in Letters, Tag/Untag Members.");
    if (k.rt.KEYCODE() != key::CtrlEsc) k.rt.setKeycode(key::Esc);  // back to the letter list
    return;
  }
  k.MAST1.file.get(1);
  if (sampleStationery(k) && !printOnSampleStationery(k)) {
    if (k.rt.KEYCODE() != key::CtrlEsc) k.rt.setKeycode(key::Esc);  // back to the letter list
    return;
  }
  // One print run at a time in a data folder: the run holds the report file
  // until its destination menu is done.
  report::FileLock lock;
  if (!lock.acquire(letters::reportPath(k, k.RPT_DEVICE.clip()))) {
    ui::errorNotice(k.rt, ERRORCODE() == report::kInUse
                              ? "Another print run is using this folder. Please try again when it is done."
                              : "The report cannot be written. " + ERROR());
    k.rt.setKeycode(key::Esc);  // back to the letter list
    return;
  }
  LPRINTSU(k);
  std::string why;
  PrintRun run;
  int gone = 0;
  const Built built = buildReport(k, why, run, gone);
  routeReport(k, built, why, run, gone);
  // However the run ended, the user is back in the letter list: the key
  // that ended it (Enter on the copies, a notice closed with Enter) never
  // starts the run again.  Ctrl-Esc still leaves at once.
  if (k.rt.KEYCODE() != key::CtrlEsc) k.rt.setKeycode(key::Esc);
}

}  // namespace kivo
