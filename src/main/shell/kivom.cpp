// KIVO1's main procedure, start-up, the status line and the main menu.
#include <string>

#include "main/kivo1.h"
#include "main/members/members.h"
#include "runtime/accept/window.h"
#include "runtime/base/dates.h"
#include "runtime/base/error.h"
#include "runtime/services/strings.h"
#include "shared/ui/menu.h"

namespace kivo {
namespace {

// The information line of the status row: the switchboard of the Capitol,
// which connects to every member's office.
constexpr const char* kInfoPhone = "(202) 224-3121";

// "KIVO" in block letters, rows 3 to 7 from column 21.
const char* const kBanner[5] = {
    "\xDB\xDB    \xDB\xDB   \xDB\xDB\xDB\xDB\xDB\xDB   \xDB\xDB     \xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB ",
    "\xDB\xDB  \xDB\xDB       \xDB\xDB     \xDB\xDB     \xDB\xDB \xDB\xDB     \xDB\xDB",
    "\xDB\xDB\xDB\xDB\xDB        \xDB\xDB      \xDB\xDB   \xDB\xDB  \xDB\xDB     \xDB\xDB",
    "\xDB\xDB  \xDB\xDB       \xDB\xDB       \xDB\xDB \xDB\xDB   \xDB\xDB     \xDB\xDB",
    "\xDB\xDB    \xDB\xDB   \xDB\xDB\xDB\xDB\xDB\xDB      \xDF\xDB\xDF     \xDF\xDB\xDB\xDB\xDB\xDB\xDF ",
};

}  // namespace

std::string statusText(Kivo1& /*k*/, int choice) {
  const std::string mem = std::to_string(MEMORY());
  switch (choice) {
    case 1:
      return CLIP(longDate(TODAY())) + ", " + CLIP(shortTime(CLOCK())) + " [Mem: " + mem + "] ";
    case 2:
      return "Press F1 on any screen for help, Esc to go back [Mem:" + mem + "]";
    default:
      return std::string("Welcome to the KIVO System (V0.9).  Call ") + kInfoPhone + " for information. ";
  }
}

void ZSCRDAT(Kivo1& k) {
  k.rt.SHOW(1, 1, CENTER(CLIP(statusText(k, RANDOM(1, 3))), 80));
}

void ZKIVOSU(Kivo1& k) {
  Runtime& rt = k.rt;
  // Yellow on blue over the whole screen, characters unchanged; then the
  // colours of the screen again.
  rt.SETHUE(14, 1);
  rt.paint(1, 1, 25, 80, 0x1E);
  rt.SETHUE();
  rt.SHOW(1, 1, CENTER(CLIP(statusText(k, 3)), 80));

  // Today's name of the day: DOW record n for serial % 7 = n, 7 for 0.
  int recno = TODAY() % 7;
  if (recno == 0) recno = 7;
  k.DOWFILE.file.get(recno);
  if (ERRORCODE() != 0) rt.STOP("GETTING DOW, RECNO: " + std::to_string(recno));

  // The master constants live in record 1; a first run adds it blank.
  k.MAST1.file.get(1);
  while (ERRORCODE() != 0) {
    k.MAST1.file.get(1);
    if (ERRORCODE() == kRecordNotFound) {
      k.MAST1.file.clear();
      k.MAST1.file.add();
    }
    if (ERRORCODE() != 0) rt.STOP("INITALIZING MAST1, REC 1 " + ERROR());
  }

  k.GLO.CCODE = "1A.";
  ZFILLMEM(k);

  ZCOPYMAS(k);

  rt.setIdle([&k] { ZSCRDAT(k); }, 20);
}

void KIVOM(Kivo1& k) {
  Window w(k.rt, 1, 1, 25, 80, 0x1E, Window::NoFrame, "KIVOM");
  for (int r = 0; r < 5; ++r) w.show(3 + r, 21, kBanner[r]);
  w.show(9, 1, CENTER("The Kivo Contact System", 80));
  w.frame(11, 29, 13, 25, Frame::Double);
  w.show(12, 38, "Choices");
  w.show(13, 29, "\xC7" + std::string(23, '\xC4') + "\xB6");
  w.frame(21, 60, 3, 18, Frame::Single);
  w.show(22, 64, "F1 for info");
  w.hideCursor();

  ui::Menu m(w, opt::FirstLetter);
  m.item(15, 38, "Members", [&] { BYNAMET(k); })
      .item(17, 37, "Committees", [&] { CMAINST(k); })
      .item(19, 38, "Letters", [&] { LETTERSM(k); })
      .item(21, 37, "Utilities", [&] { UMENU(k); })
      .selected(0x70);
  ZKIVOSU(k);
  ZOUTDATE(k);
  m.run();
}

void KIVO1(Kivo1& k) {
  Runtime& rt = k.rt;
  k.RPT_DEVICE = "device.prn";
  rt.SETHUE(14, 1);
  rt.BLANK();
  rt.HELP("KIVO1.HLP");
  G_OPENFILES(k);
  KIVOM(k);
}

}  // namespace kivo
