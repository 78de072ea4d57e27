// The mail merge: one letter per tagged member into the report file, which
// then goes to the destination menu.
#include <string>

#include "main/kivo1.h"
#include "main/letters/letters.h"
#include "runtime/accept/window.h"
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
  s.CITY = CLIP(k.MAS.LINE3.view()) + "   " + (senate ? k.GLO.SZIP : k.GLO.HZIP).str() + '-' +
           FORMAT(k.MNA.ZIP4, "@n04");
  s.SALUTATION = name + ':';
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

}  // namespace

void LPRINTSU(Kivo1& k) {
  k.MAST1.file.get(1);
  k.LET.LCODE = k.SEL_LCODE.view();
  k.LETTERS.file.get(k.LETTERS.LCODEK);
  k.MNA.TAG = "T";
}

void LPRINT(Kivo1& k) {
  Runtime& rt = k.rt;
  // One print run at a time in a data folder: the run holds the report file.
  report::FileLock lock;
  if (!lock.acquire(letters::reportPath(k, k.RPT_DEVICE.clip()))) {
    ui::errorNotice(rt, ERRORCODE() == report::kInUse
                            ? "Another print run is using this folder. Please try again when it is done."
                            : "The report cannot be written. " + ERROR());
    rt.setKeycode(key::Esc);  // back to the letter list
    return;
  }

  LPRINTSU(k);
  ui::Progress progress(rt, 10, 22, 6, 38, 0x71, Window::DoubleFrame);
  progress.window().show(3, 11, "Building report ....");
  progress.window().show(5, 10, "(Press ESC to Cancel)");
  progress.start();

  const Str<1> tag = k.MNA.TAG;
  k.MNAMES.file.clear(store::Fill::Lowest);
  k.MNA.TAG = tag;

  // The report file is made afresh by a report of its own.
  {
    report::Report create(k.RPT_DEVICE);
    create.setFolder(k.folder);
    report::Block cr;
    cr.text("\r");
    create.PRINT(cr);
    create.CLOSE();
    if (create.failed()) {
      const std::string why = create.failure();
      discardReport(k);
      progress.close();
      ui::errorNotice(k.rt, "The report cannot be written. " + why);
      rt.setKeycode(key::Esc);
      return;
    }
  }

  Slots slots;
  slots.HEAD1 = CENTER(k.MAS.HEAD1.view(), 60);
  slots.HEAD2 = CENTER(k.MAS.HEAD2.view(), 60);
  slots.HEAD3 = CENTER(k.MAS.HEAD3.view(), 60);
  slots.DATE = longDate(TODAY());
  LetterBlocks blocks(k, slots);
  report::Report letter(k.RPT_DEVICE, &k.RPT_LINE, &k.RPT_PAGE);
  letter.setFolder(k.folder);
  letter.header(report::Block().text("\r")).footer(report::Block().text("\r\n\r\f\r"));

  // '+' in front of the device name while the letters are appended; the
  // plain name comes back however the run ends.
  bool plusAdded = false;
  struct Restore {
    Kivo1& k;
    bool& added;
    void undo() {
      if (added) k.RPT_DEVICE = SUB(k.RPT_DEVICE.view(), 2, LEN(k.RPT_DEVICE.view()) - 1);
      added = false;
    }
    ~Restore() { undo(); }
  } restore{k, plusAdded};

  bool cancelled = false;
  // Esc or Ctrl-Esc among the keys waiting cancels; other keys are dropped.
  auto checkForEsc = [&] {
    while (!cancelled && rt.KEYBOARD() != 0) {
      const int key = rt.readKey();
      if (key == key::Esc || key == key::CtrlEsc) cancelled = true;
    }
    return cancelled;
  };
  auto readNext = [&] {
    if (k.MNAMES.file.eof()) return false;
    k.MNAMES.file.next();
    if (checkForEsc()) return false;
    if (!(k.MNA.TAG == "T")) return false;
    buildLines(k, slots);
    return true;
  };

  k.MNAMES.file.setAt(k.MNAMES.TAGK);
  bool more = readNext();
  if (!cancelled) {
    if (k.RPT_DEVICE[0] != '+') {
      k.RPT_DEVICE = "+" + k.RPT_DEVICE.clip();
      plusAdded = true;
    }
    letter.OPEN();
    const int L = lastTextLine(k.LETTERS.LTEXT);
    while (more && !cancelled && !letter.failed()) {
      letter.PRINT(blocks.heading);
      if (checkForEsc()) break;
      for (int n = 2; n <= L; ++n) {
        slots.TEXT = k.LETTERS.LTEXT.LINE[n - 1].view();
        letter.PRINT(blocks.text);
        if (checkForEsc()) break;
      }
      if (cancelled || checkForEsc()) break;
      letter.PRINT(blocks.closing);
      more = readNext();
      k.RPT_LINE = 0;
      if (cancelled || checkForEsc()) break;
      if (more) {
        letter.PRINTFOOTER();
        letter.PRINTHEADER();
      }
    }
    if (!cancelled && !letter.failed()) {
      letter.PRINT(blocks.cr);
      checkForEsc();
    }
  }
  letter.CLOSE();
  const bool failed = letter.failed();
  const std::string why = letter.failure();
  restore.undo();
  progress.close();
  if (cancelled) return;  // the partial report stays; Esc or Ctrl-Esc is the last key
  if (failed) {
    discardReport(k);  // a cut-short report is never routed
    ui::errorNotice(k.rt, "The report cannot be written. " + why);
    rt.setKeycode(key::Esc);
    return;
  }
  ROUTE_FILE(k, k.RPT_DEVICE.clip());
}

}  // namespace kivo
