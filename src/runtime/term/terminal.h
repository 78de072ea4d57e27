// A terminal back end: shows a Screen and delivers keys as KEYCODE() codes
// (runtime/base/keys.h).  Two back ends: the real tty (tty.h) and the
// headless one for tests (headless.h).
#pragma once
#include <stdexcept>

#include "runtime/screen/screen.h"
#include "runtime/term/keydecode.h"

namespace kivo {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Bring the terminal up to date with the screen: send only the cells that
  // changed since the last present(), the cursor, and any pending beeps.
  virtual void present(const Screen& s) = 0;

  // Wait up to timeoutMs (negative: for ever) for a key.  Returns the key
  // code, or 0 when the time ran out.
  virtual int readKey(int timeoutMs) = 0;

  // The next waiting key without taking it (KEYBOARD()); 0 when none waits.
  virtual int peekKey() = 0;

  // Wait up to timeoutMs for a key without taking it: true when one waits.
  // A terminal that cannot wait so only looks.
  virtual bool waitInput(int /*timeoutMs*/) { return peekKey() != 0; }

  // The text of the key::Paste that readKey() returned last (each paste is
  // handed over once); empty when there is none.
  virtual PastedText takePaste() { return {}; }

  // Seconds since the epoch by this terminal's clock (virtual when headless).
  virtual double now() = 0;

  // Give the terminal back as it was (before RUN of another program) and
  // take it again afterwards; resume() redraws the whole screen at the next
  // present().
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

// The headless terminal ran out of scripted keys: the test's script is over.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("key script ended") {}
};

}  // namespace kivo
