// The key decoder: the bytes a terminal sends in, KEYCODE() codes out
// (runtime/base/keys.h).  Pure: no file descriptors, no clock.  The reader
// feeds it what arrived and tells it when no further byte came within the
// Esc timeout, which is how a lone Esc is told from the start of a sequence.
//
// Understood: plain bytes and UTF-8 characters (mapped to CP437; a character
// the code page lacks is its plain equivalent, cp437::forFiles, one key per
// byte, or else key::NoChar of it, which the field engine refuses with a
// beep), control bytes (Ctrl-letters), Alt as an
// Esc prefix, the CSI and SS3 sequences of xterm, VTE, tmux, rxvt and the
// Linux console with their modifier parameters, kitty's CSI u keys (with its
// functional-key numbers) and xterm's modifyOtherKeys form CSI 27;m;k~.
// Sequences that stand for no key are swallowed whole.
//
// Bracketed paste: the text between CSI 200 ~ and CSI 201 ~ is no keys but
// one key::Paste, its text kept for takePaste() (see pastedText).
//
// Two stand-ins for terminals that cannot send the accept and reject keys:
// Ctrl-J (byte 0x0A) is Ctrl-Enter and Ctrl-] (byte 0x1D) is Ctrl-Esc
// (see KEYS.md beside this file).
#pragma once
#include <deque>
#include <string>
#include <string_view>

#include "runtime/base/pasted.h"

namespace kivo {

// The text of pasted bytes (UTF-8, or Latin-1 when utf8 is false).
PastedText decodePaste(std::string_view bytes, bool utf8 = true);

class KeyDecoder {
 public:
  // How long the reader waits for the rest of a sequence after its first
  // byte before the bytes so far count as typed on their own.
  static constexpr int kEscTimeoutMs = 40;

  // Input that is valid UTF-8 is read as UTF-8 whatever the locale says.
  // utf8: the locale is UTF-8, so other bytes from 0x80 up are no
  // characters (key::NoChar(U+FFFD)); otherwise they are Latin-1.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void feed(std::string_view bytes);
  void feed(unsigned char byte);
  // No byte arrived within kEscTimeoutMs: a lone Esc is the Esc key,
  // Esc O is Alt-O, any other unfinished sequence is dropped.
  void timeout();

  // An unfinished sequence waits for more bytes (the reader should wait at
  // most kEscTimeoutMs for them and then call timeout()).
  bool pending() const { return !seq_.empty(); }

  bool hasKey() const { return !keys_.empty(); }
  int peek() const { return keys_.empty() ? 0 : keys_.front(); }
  int take();  // the next key, 0 when none
  // The text of the oldest key::Paste taken or waiting; empty when none.
  PastedText takePaste();
  // Forget unfinished bytes, undelivered keys and pastes.
  void reset();

  // Helpers shared with the tests: the code of a key given as a Unicode
  // code point (or a kitty functional-key number) with the xterm modifier
  // parameter (1 + shift 1, alt 2, ctrl 4, ...); 0 when no code exists.
  static int fromCodepoint(long code, int mods);

 private:
  void emit(int k) { if (k != 0) keys_.push_back(k); }
  void start(unsigned char b);
  void finishCsi();
  void finishSs3();
  void finishUtf8();
  void emitChar(long code);      // a typed character through the code page
  void brokenUtf8();             // the bytes of seq_ are no UTF-8 character
  std::string seq_;   // the unfinished sequence, from its first byte
  int utf8Need_ = 0;  // continuation bytes still missing of a UTF-8 character
  bool utf8_;
  std::deque<int> keys_;
  bool pasting_ = false;   // inside a bracketed paste
  std::string pasteBytes_; // its bytes so far
  std::deque<PastedText> pastes_;
};

}  // namespace kivo
