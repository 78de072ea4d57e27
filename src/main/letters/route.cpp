// Where a finished report goes: the destination menu with the screen
// viewer, the printer (number of copies, printer check) and a disk file.
#include <algorithm>
#include <ctime>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/kivo1.h"
#include "main/letters/letters.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/report/addresses.h"
#include "runtime/report/filename.h"
#include "runtime/report/pdf.h"
#include "runtime/report/printer.h"
#include "runtime/report/report.h"
#include "runtime/report/viewer.h"
#include "runtime/store/ondisk.h"
#include "runtime/services/strings.h"
#include "shared/ui/form.h"
#include "shared/ui/legend.h"
#include "shared/ui/notice.h"
#include "shared/ui/progress.h"

namespace kivo {
namespace fs = std::filesystem;

namespace letters {

fs::path reportPath(Kivo1& k, const std::string& deviceName) {
  return report::resolve(k.folder, report::deviceFile(deviceName));
}

}  // namespace letters

namespace {

// "Printing report ....": with the Esc line while printing, without it
// (five rows) while copying to a file.
struct BusyWindow {
  ui::Progress p;
  BusyWindow(Runtime& rt, bool withEsc) : p(rt, withEsc ? 10 : 11, 22, withEsc ? 6 : 5, 38, 0x71, Window::DoubleFrame) {
    p.window().show(3, 12, "Printing report ....");
    if (withEsc) p.window().show(5, 10, "(Press ESC to Cancel)");
    p.start();
  }
};

// The notice a cancelled print ends with: the paper says so and is ejected.
const std::string kCancelNotice = std::string("\r\n\n((Cancelled))\r\n") + char(18) + '\f';

bool endsWithPdf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".pdf";
}

// The program's own files in the data folder: the ten data files with
// their key, memo and journal files.
std::string ownFileReason(Kivo1& k, const fs::path& full) {
  if (report::sameFileAnyCase(full, letters::reportPath(k, k.RPT_DEVICE.clip())))
    return "THAT IS THE REPORT FILE ITSELF";
  std::error_code ec;
  const fs::path folder = k.folder.empty() ? fs::current_path(ec) : k.folder;
  if (!fs::equivalent(full.parent_path(), folder, ec)) return "";
  // Named in any case: a folder may ignore it.
  std::string name = full.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  const store::StoreFileName own = store::parseFileName(name);
  if (own.kind == store::FileKind::None) return "";
  for (const auto& s : k.openSteps())
    if (own.name == s.name) return "THAT IS ONE OF THE PROGRAM'S DATA FILES";
  return "";
}

const char* statusText(report::PrinterStatus s) {
  switch (s) {
    case report::PrinterStatus::Busy: return "Stopped or not taking jobs";
    case report::PrinterStatus::OutOfPaper: return "Out of paper";
    case report::PrinterStatus::TimeOut: return "No printer found";
    case report::PrinterStatus::IoError: return "The printer reports an error";
    case report::PrinterStatus::NoAnswer: return "The print server does not answer";
    case report::PrinterStatus::Ready: break;
  }
  return "";
}

// While the print server is waited for: false once Esc or Ctrl-Esc has
// been pressed (other keys are dropped).
report::KeepWaiting escStops(Runtime& rt) {
  return [&rt] {
    while (rt.KEYBOARD() != 0) {
      const int key = rt.readKey();
      if (key == key::Esc || key == key::CtrlEsc) return false;
    }
    return true;
  };
}

// Sends a raw queue the report's bytes as they are, `copies` times over in
// one document; Esc ends the document with the cancel notice on the paper.
// True when the menu is done with the report.
bool printRaw(Kivo1& k, report::ByteFile& rep, report::PrintJob& job, int copies, ui::Progress& busy) {
  Runtime& rt = k.rt;
  for (int copy = 1; copy <= copies; ++copy) {
    rep.OPEN();  // open from the first copy on: error 51 later, as it stays open
    if (!rep.isOpen()) {
      const std::string why = ERROR();
      busy.close();
      ui::errorNotice(k.rt, "The report cannot be read. " + why);
      return false;  // the job is cancelled as it goes
    }
    rep.SET();
    while (!rep.eof()) {
      if (rt.KEYBOARD() != 0) {
        if (rt.readKey() == key::Esc) {
          job.write(kCancelNotice.data(), kCancelNotice.size());
          job.close();
          rep.CLOSE();
          rep.REMOVE();
          return true;
        }
        continue;
      }
      rep.NEXT();
      if (ERRORCODE() != 0 && rep.BYTES() == 0) break;
      if (!job.write(rep.buffer(), rep.BYTES())) {
        const std::string why = ERROR();
        busy.close();
        rep.CLOSE();
        if (why != "CANCELLED") ui::errorNotice(k.rt, "Printing stopped. " + why);
        job.cancel();
        if (why == "CANCELLED") rep.REMOVE();
        return why == "CANCELLED";
      }
    }
  }
  rep.CLOSE();
  return true;
}

// The whole report file, or false with ERROR() set.
bool readWhole(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    setError(report::kPrinterError, "CANNOT READ " + p.string());
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  out = all.str();
  return true;
}

// Prints the report file `copies` times in one job, in the form the
// destination takes.  True when the menu is done with the report (printed,
// or cancelled with Esc: the file is gone).
// *queue names the queue once the whole run has been taken.
bool printReport(Kivo1& k, report::ByteFile& rep, int copies, std::string* queue) {
  Runtime& rt = k.rt;
  BusyWindow busy(rt, true);
  const report::KeepWaiting keep = escStops(rt);
  const report::PrinterInfo info = report::describePrinter(k.PRN_PORT.view(), keep);
  if (info.cancelled) return false;  // Esc while asking: back to the menu, the report kept
  // A raw queue gets the copies in the document; one with a driver as the
  // job's copies where it takes that many, else the pages repeated.
  const bool raw = info.format == report::DocFormat::Raw;
  const int jobCopies = !raw && copies <= info.maxCopies ? copies : 1;
  const int documentCopies = copies / jobCopies;
  std::string document;
  if (!raw) {
    std::string bytes;
    const bool made = readWhole(rep.path(), bytes) &&
                      (info.format == report::DocFormat::Pdf
                           ? report::renderReportPdf(bytes, document, documentCopies)
                           : (document = report::reportAsUtf8(bytes), true));
    if (!made) {
      const std::string why = ERROR();
      busy.p.close();
      ui::errorNotice(k.rt, "The report cannot be read. " + why);
      return false;
    }
    if (info.format == report::DocFormat::Text)
      for (int c = 1; c < documentCopies; ++c) document += report::reportAsUtf8(bytes);
  }

  report::PrintJob job;
  if (!job.open(k.PRN_PORT.view(), "KIVO letters", info.format, jobCopies, keep)) {
    const std::string why = ERROR();
    busy.p.close();
    if (why != "CANCELLED") ui::errorNotice(k.rt, "The report cannot be printed. " + why);
    return false;
  }
  if (raw) {
    if (!printRaw(k, rep, job, copies, busy.p)) return false;
    if (!job.isOpen()) return true;  // cancelled with its notice
  } else {
    // In blocks, the keyboard looked at between them: Esc cancels the job.
    constexpr size_t kBlock = 16384;
    for (size_t at = 0; at < document.size(); at += kBlock) {
      if (!keep()) {
        job.cancel();
        rep.REMOVE();
        return true;
      }
      if (!job.write(document.data() + at, std::min(kBlock, document.size() - at))) {
        const std::string why = ERROR();
        job.cancel();
        busy.p.close();
        if (why == "CANCELLED") {
          rep.REMOVE();
          return true;
        }
        ui::errorNotice(k.rt, "Printing stopped. " + why);
        return false;
      }
    }
  }
  const bool sent = job.close();
  const std::string why = ERROR();
  if (!sent) {
    busy.p.close();
    ui::errorNotice(k.rt, "The printer did not take the report. " + why);
    return false;
  }
  rep.REMOVE();
  *queue = info.queue.empty() ? k.PRN_PORT.clip() : info.queue;
  return true;
}

// Copies the report to the file: a PDF when its name ends in ".pdf", and
// of the run's envelopes or labels for ".envelopes.pdf" or ".labels.pdf";
// true when it was saved.
bool copyReport(Kivo1& k, report::ByteFile& rep, const std::string& target, const PrintRun* run) {
  bool ok;
  std::string why;
  {
    BusyWindow busy(k.rt, false);
    const PrintRun none;
    const PrintRun& r = run ? *run : none;
    if (report::isEnvelopesName(target)) ok = report::writeEnvelopesPdf(target, r.sender, r.addresses);
    else if (report::isLabelsName(target)) ok = report::writeLabelsPdf(target, r.addresses);
    else ok = endsWithPdf(target) ? report::writeReportPdf(rep.path(), target) : (rep.COPY(target), ERRORCODE() == 0);
    why = ERROR();
  }
  if (!ok) ui::errorNotice(k.rt, "The report was not saved. " + why);
  return ok;
}

// The run's letters into the mailing log, as gone to the destination; a
// log that cannot be written is told (the letters are out all the same).
void logMailings(Kivo1& k, const PrintRun* run, const std::string& destination, int copies) {
  if (!run || run->letters.empty()) return;
  std::vector<data::Mailing> rows = run->letters;
  const std::string when = data::mailingTime(std::time(nullptr));
  for (auto& r : rows) {
    r.when = when;
    r.destination = destination;
    r.copies = copies;
  }
  std::error_code ec;
  const fs::path folder = k.folder.empty() ? fs::current_path(ec) : k.folder;
  const std::string why = data::appendMailings(folder, rows);
  if (!why.empty()) ui::errorNotice(k.rt, "The letters went out, but the mailing log was not written. " + why);
}

// The commit of a dialog whose answer is what was entered: the screen is
// done, and completed tells the caller that the answer stands.
void completeOnCommit(Kivo1& k, ui::Form& f, bool& completed) {
  f.onCommit([&k, &completed] {
    k.ACTION = ui::kDone;
    completed = true;
    return ui::Form::Leave;
  });
}

}  // namespace

void ROUTE_FILE(Kivo1& k, const std::string& fileName, const PrintRun* run) {
  Runtime& rt = k.rt;
  std::string name = letters::reportPath(k, fileName.substr(0, 78)).string();
  char buffer[255];
  report::ByteFile rep(name, buffer, sizeof buffer);

  Window w(rt, 10, 17, 7, 47, 0x2F, Window::DoubleFrame, "ROUTE");
  w.separator(5, Frame::Double);
  w.show(3, 6, "Send report to:");
  w.show(3, 29, ",");
  w.show(3, 38, ",");
  ui::legend(w, 6, {{3, "F1", " Help"}, {38, "ESC", " Quit"}});
  static const char* const kHints[] = {"Send Report to Screen for Viewing", "  Print the Report on the Printer",
                                       "   Print the report to a file"};
  ui::Form f(w, k.ui(), nullptr);  // 1
  w.menu(0, 0, opt::FirstLetter)   // 2: the destinations
      .item(3, 23, "Screen")
      .item(3, 31, "Printer")
      .item(3, 40, "Disk")
      .selected(0x71)
      .onHighlight([&](int item) { w.show(4, 8, (std::string(kHints[item - 1]) + std::string(35, ' ')).substr(0, 35)); });
  f.commit();  // 3
  w.SELECT(2);
  bool done = false;
  f.onCommit([&] {
    switch (w.CHOICE(2)) {
      case 1:
        SHOW_FILE(k, rep.name(), 1);
        break;
      case 2: {
        const int copies = GET_CPY(k);
        if (rt.KEYCODE() == key::Esc || rt.KEYCODE() == key::CtrlEsc) break;
        if (PRINTR_READY(k) == 0) break;
        std::string queue;
        if (printReport(k, rep, std::max(1, copies), &queue)) {
          if (!queue.empty()) logMailings(k, run, queue, std::max(1, copies));
          done = true;
          return ui::Form::Leave;
        }
        break;
      }
      case 3: {
        const std::string target = GET_FILENAME(k);
        if (rt.KEYCODE() == key::Esc || rt.KEYCODE() == key::CtrlEsc) break;
        // Envelopes and labels are no letters sent: they are not logged.
        if (copyReport(k, rep, target, run) && !report::isEnvelopesName(target) && !report::isLabelsName(target))
          logMailings(k, run, fs::absolute(target).lexically_normal().string(), 1);
        break;
      }
    }
    w.SELECT(2);
    return ui::Form::Stay;
  });
  f.run();
  if (!done) rep.REMOVE();  // leaving the menu deletes the report
}

void SHOW_FILE(Kivo1& k, const std::string& fileName, uint8_t mode) {
  Runtime& rt = k.rt;
  std::unique_ptr<Window> w;
  int top, left, rows, cols;
  if (mode == 2) {
    // The whole screen but row 1, which keeps the status line that the idle
    // procedure rewrites there (it would write over a first text row), and
    // which a 24-row terminal leaves out when row 25 holds the keys.
    w = std::make_unique<Window>(rt, 2, 1, 24, 80, 0x30, Window::NoFrame, "SHOWFIL");
    ui::legend(*w, 24, {{2, "\x18\x19\x1B\x1A", " Scroll"}, {15, "PGUP", " Page up"}, {29, "PGDN", " Page down"},
                        {45, "END", " bottom"}, {57, "HOME", " top"}, {68, "ESC ", " Quit"}});
    top = w->top();
    left = w->left();
    rows = w->height() - 1;
    cols = w->widthCols();
  } else {
    w = std::make_unique<Window>(rt, 6, 7, 15, 67, 0x30, Window::NoFrame, "SHOWFIL");
    w->frame(1, 1, 15, 67, Frame::Double, 0x3F);
    w->show(14, 3, "Movement Keys:");
    w->show(14, 18, "\x1B\x12\x1A", 0x3F);
    w->show(14, 21, " Scroll  PgUp  PgDn  Home  End");
    w->show(14, 57, "ESC:", 0x3F);
    w->show(14, 61, " Quit ");
    top = w->top() + 1;
    left = w->left() + 2;
    rows = w->height() - 3;
    cols = w->widthCols() - 4;
  }
  w->hideCursor();
  const uint8_t attr = w->attrAt(top - w->top() + 1, left - w->left() + 1);

  report::TextViewer viewer;
  bool loaded;
  {
    ui::Progress wait(rt, 11, 30, 4, 21, 0x70, Window::DoubleFrame);
    wait.window().show(2, 6, "Please Wait");
    wait.window().show(3, 4, "Reading File...", 0xF4);
    wait.start();
    loaded = viewer.load(report::resolve(k.folder, fileName));
  }
  if (!loaded) {
    ui::errorNotice(k.rt, ERROR());
    return;
  }
  viewer.setArea(top, left, rows, cols, attr);
  viewer.run(rt, "SHOWFIL");
}

uint8_t GET_CPY(Kivo1& k) {
  Window w(k.rt, 11, 24, 5, 34, 0x2F, Window::DoubleFrame, "get_cpy");
  w.show(3, 4, "How Many Copies?");
  w.show(3, 24, "(1 to 9)");
  uint8_t copies = 1;
  bool completed = false;
  ui::Form f(w, k.ui(), nullptr);                                  // 1
  w.entry(3, 21, copies, "@n1").colors(0x78, 0x71);             // 2: Enter completes it
  f.commit();                                                      // 3
  f.on(2, [&] {
    if (copies < 1 || copies > 9) {
      k.rt.BEEP();
      w.SELECT(2);
    }
  });
  completeOnCommit(k, f, completed);
  f.run();
  return completed ? copies : 0;
}

// The reason line: the queue the server named, and its state.
std::string queueLine(const report::PrinterInfo& info) {
  if (info.queue.empty()) return "";
  return "Queue: " + info.queue + " \xC4 " + info.state;
}

uint8_t PRINTR_READY(Kivo1& k) {
  const report::KeepWaiting keep = escStops(k.rt);
  report::PrinterInfo info = report::describePrinter(k.PRN_PORT.view(), keep);
  if (info.cancelled) return 0;
  if (info.status == report::PrinterStatus::Ready) return 1;

  Window w(k.rt, 9, 23, 9, 37, 0x47, Window::DoubleFrame, "PRNT_ERR");
  w.separator(7, Frame::Double);
  w.show(2, 8, "PRINTER");
  w.show(2, 23, "NOT", 0x4E);
  w.show(2, 27, "READY", 0x4E);
  w.show(4, 5, "Select Action:");
  w.show(4, 26, "or");
  ui::legend(w, 8, {{3, "F1", " Help"}, {25, "ESC", " Cancel"}});
  Str<6> title("(" + k.PRN_PORT.clip() + ")");
  w.display(2, 16, title).colors(0x4E, 0x4E);
  auto showStatus = [&] {
    w.show(3, 2, CENTER(statusText(info.status), 35));
    w.show(5, 2, CENTER(queueLine(info).substr(0, 35), 35));
  };
  static const char* const kHints[] = {"Attempt to print the report", "Cancel the report and quit"};
  uint8_t retry = 0;
  ui::Form f(w, k.ui(), nullptr);  // 1
  w.menu()                         // 2: Retry or Cancel
      .item(4, 20, "Retry")
      .item(4, 29, "Cancel")
      .selected(0x70)
      .onHighlight([&](int item) { w.show(6, 7, CENTER(kHints[item - 1], 28)); });
  f.commit();  // 3
  f.beforeAccept(showStatus);
  f.onCommit([&] {
    if (w.CHOICE(2) == 2) return ui::Form::Leave;  // Cancel: retry stays 0
    info = report::describePrinter(k.PRN_PORT.view(), keep);
    if (info.cancelled) return ui::Form::Leave;  // Esc during the check: as Cancel
    if (info.status == report::PrinterStatus::Ready) {
      retry = 1;
      return ui::Form::Leave;
    }
    k.rt.BEEP();
    w.SELECT(2);
    return ui::Form::Stay;
  });
  w.SELECT(2);
  f.run();
  return retry;
}

// The width of a disk copy's name, its folder included.
constexpr size_t kFileNameWidth = 78;

std::string GET_FILENAME(Kivo1& k) {
  Runtime& rt = k.rt;
  Window w(rt, 10, 16, 6, 49, 0x2F, Window::DoubleFrame, "FILENAME");
  w.show(3, 4, "File Name:");
  w.show(5, 14, "Press ENTER to continue");
  ui::legend(w, 5, {{3, "F1", " Help"}, {40, "ESC", " Quit"}});
  std::string name;
  bool completed = false;
  ui::Form f(w, k.ui(), nullptr);                          // 1
  w.entry(3, 15, name, "@s78").view(30).colors(0x1F, 0x71);  // 2: the name, 30 of its 78 shown
  w.pause();                                               // 3: "Press ENTER to continue"
  f.commit();                                              // 4
  // A refused name stays to be corrected (Backspace, the arrows) or typed
  // anew: the first character typed replaces it, never goes in front of it.
  auto refuse = [&](const std::string& why) {
    w.show(4, 4, CENTER(why, 43), 0x2E);
    rt.BEEP();
    w.SELECT(2);
    w.RETYPE(2);
  };
  f.on(2, [&] {
    w.show(4, 4, std::string(43, ' '));
    const std::string full = report::checkFileName(name, k.folder, [&](const fs::path& p) { return ownFileReason(k, p); });
    if (full.empty()) return refuse(ERROR());
    // The name with its folder is the one written, whole: one the 78
    // characters of the name cannot hold is refused, never cut (a cut
    // "MNAMES.DAT.txt" was the members' file itself).
    if (full.size() > kFileNameWidth) return refuse("NAME WITH FOLDER OVER 78 CHARACTERS (F1)");
    name = full;
    w.DISPLAY(2);
    // The field shows 30 characters: the end of the full name, where the
    // file's own name is, goes on the line below.
    const std::string tail = full.size() > 43 ? "..." + full.substr(full.size() - 40) : full;
    w.show(4, 4, CENTER(tail, 43));
  });
  f.on(3, [&] {
    const int key = rt.KEYCODE();
    if (key == key::Enter || key == key::CtrlEnter || w.completing()) return;  // on to field 4
    if (key == key::Esc) return w.SELECT(1);  // leaves like Esc on the name
    rt.BEEP();
    w.SELECT(3);
  });
  completeOnCommit(k, f, completed);
  f.run();
  return completed ? name : std::string();
}

}  // namespace kivo
