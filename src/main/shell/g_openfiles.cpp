// Opening the ten data files at start, with the progress window.
#include "main/kivo1.h"
#include "runtime/accept/window.h"
#include "runtime/base/dates.h"
#include "runtime/base/error.h"
#include "runtime/services/strings.h"

namespace kivo {

void G_OPENFILES(Kivo1& k) {
  Runtime& rt = k.rt;
  rt.SETHUE();
  // The progress window: black on cyan inside a frame of full blocks in
  // yellow on blue; "Please" and "Wait" blink.
  Window w(rt, 10, 15, 6, 53, 0x30, Window::NoFrame);
  w.show(1, 1, std::string(53, '\xDB'), 0x1E);
  w.show(6, 1, std::string(53, '\xDB'), 0x1E);
  for (int r = 2; r <= 5; ++r) {
    w.show(r, 1, "\xDB\xDB", 0x1E);
    w.show(r, 52, "\xDB\xDB", 0x1E);
  }
  w.show(4, 7, "Opening files ....");
  w.show(4, 26, "Please");
  w.show(4, 33, "Wait");
  w.show(4, 38, "...");
  w.paint(4, 26, 1, 12, 0xB0);
  w.paint(4, 32, 1, 1, 0x30);
  auto clock = [&] {
    w.show(4, 42, timeHMS(CLOCK()), 0x1E);
    rt.present();
  };
  clock();

  for (const auto& step : k.openSteps()) {
    step.file->close();
    const std::string name = step.name;
    rt.SHOW(25, 1, CENTER("OPENING FILE: " + name, 80));
    clock();
    step.file->open();
    clock();
    if (ERRORCODE() == 0) continue;
    if (ERRORCODE() == kKeyFileMustBeRebuilt) {
      rt.SETHUE(0, 7);
      rt.SHOW(25, 1, CENTER("REBUILDING KEY FILES FOR " + name, 80));
      clock();
      step.file->build();
      clock();
      rt.SETHUE(7, 0);
      rt.BLANK(25, 1, 1, 80);
      clock();
      continue;
    }
    if (step.createWhenMissing && ERRORCODE() == kFileNotFound) {
      step.file->create();
      clock();
      continue;
    }
    // Any other error: the program cannot go on past this point.
    const std::string message = name + ": " + ERROR();
    for (;;) rt.STOP(message);
  }
  rt.BLANK();
}

}  // namespace kivo
