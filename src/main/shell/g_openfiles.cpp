// Opening the ten data files at start, with the progress window.
#include "main/kivo1.h"
#include "runtime/accept/window.h"
#include "runtime/base/dates.h"
#include "shared/ui/openfile.h"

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
  auto clock = [&] { w.show(4, 42, timeHMS(CLOCK()), 0x1E); };
  clock();

  std::vector<const store::File*> files;
  for (const auto& step : k.openSteps()) files.push_back(step.file);
  const std::string hint = ui::noDataHint(files);
  for (const auto& step : k.openSteps())
    ui::openDataFile(rt, *step.file, step.name, step.createWhenMissing, clock, hint);
  rt.BLANK();
}

}  // namespace kivo
