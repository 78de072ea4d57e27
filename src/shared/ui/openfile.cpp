#include "shared/ui/openfile.h"

#include "runtime/base/error.h"
#include "runtime/services/strings.h"

namespace kivo::ui {

void openDataFile(Runtime& rt, store::File& file, const std::string& name, bool createWhenMissing,
                  const std::function<void()>& tick) {
  auto step = [&] {
    if (tick) tick();
    rt.present();
  };
  file.close();
  rt.SHOW(25, 1, CENTER("OPENING FILE: " + name, 80));
  step();
  file.open();
  step();
  if (ERRORCODE() == 0) return;
  if (ERRORCODE() == kKeyFileMustBeRebuilt) {
    rt.SETHUE(0, 7);
    rt.SHOW(25, 1, CENTER("REBUILDING KEY FILES FOR " + name, 80));
    step();
    file.build();
    step();
    rt.SETHUE(7, 0);
    rt.BLANK(25, 1, 1, 80);
    step();
    return;
  }
  if (createWhenMissing && ERRORCODE() == kFileNotFound) {
    file.create();
    step();
    return;
  }
  // Any other error: the program cannot go on past this point.
  const std::string message = name + ": " + ERROR();
  for (;;) rt.STOP(message);
}

}  // namespace kivo::ui
