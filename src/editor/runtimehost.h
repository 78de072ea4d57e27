// The editor's host over the run time: the editor draws on the run time's
// screen itself, keys are read without changing KEYCODE() (the editor reads
// the keyboard itself), the idle procedure runs while it waits, and help is
// the run time's help window.
#pragma once
#include <string>
#include <utility>

#include "editor/editparms.h"
#include "runtime/services/runtime.h"

namespace kivo {

class RuntimeEditorHost : public EditorHost {
 public:
  explicit RuntimeEditorHost(Runtime& rt) : rt_(rt) {}
  Screen& screen() override { return rt_.screen(); }
  int readKey() override { return rt_.readKeyQuiet(&paste_); }
  PastedText takePaste() override { return std::exchange(paste_, PastedText{}); }
  void present() override { rt_.present(); }
  void help(const std::string& topic) override { rt_.showHelp({topic}); }
  long freeKilobytes() override;

 private:
  Runtime& rt_;
  PastedText paste_;
};

}  // namespace kivo
