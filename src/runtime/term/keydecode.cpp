#include "runtime/term/keydecode.h"

#include <optional>
#include <vector>

#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"

namespace kivo {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr size_t kMaxSequence = 64;  // longer "sequences" are garbage: dropped

// The modifier parameter of xterm and kitty: 1 + a bit set.
struct Mods {
  bool shift = false, alt = false, ctrl = false, other = false;
  explicit Mods(int param) {
    int m = param > 1 ? param - 1 : 0;
    m &= ~(64 | 128);  // Caps Lock and Num Lock do not change a key
    shift = m & 1;
    alt = (m & 2) || (m & 32);  // Meta counts as Alt
    ctrl = m & 4;
    other = m & (8 | 16);  // Super, Hyper: no PC key has them
  }
  bool none() const { return !shift && !alt && !ctrl && !other; }
};

// The keys that have plain, Shift, Ctrl and Alt forms in a fixed pattern.
enum class Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

int navKey(Nav n, const Mods& m) {
  if (m.other || m.alt) return 0;
  switch (n) {
    case Nav::Up: return m.ctrl ? 0 : key::Up;
    case Nav::Down: return m.ctrl ? 0 : key::Down;
    case Nav::Left: return m.ctrl ? key::CtrlLeft : key::Left;
    case Nav::Right: return m.ctrl ? key::CtrlRight : key::Right;
    case Nav::Home: return m.ctrl ? key::CtrlHome : key::Home;
    case Nav::End: return m.ctrl ? key::CtrlEnd : key::End;
    case Nav::PgUp: return m.ctrl ? key::CtrlPgUp : key::PgUp;
    case Nav::PgDn: return m.ctrl ? key::CtrlPgDn : key::PgDn;
    case Nav::Ins: return m.ctrl ? 0 : key::Ins;
    case Nav::Del: return m.ctrl ? 0 : key::Del;
  }
  return 0;
}

// F1..F10 with at most one of Shift, Ctrl, Alt; F11 and up have no code.
int fnKey(int n, const Mods& m) {
  if (n < 1 || n > 10 || m.other) return 0;
  int count = int(m.shift) + int(m.ctrl) + int(m.alt);
  if (count > 1) return 0;
  if (m.shift) return key::ShiftF(n);
  if (m.ctrl) return key::CtrlF(n);
  if (m.alt) return key::AltF(n);
  return key::F(n);
}

// Keys that have their own Shift and Ctrl codes: Enter, Esc, Backspace, Space.
int pairKey(int plain, int shifted, int ctrled, const Mods& m) {
  if (m.other) return 0;
  if (m.ctrl) return ctrled;
  if (m.shift) return shifted;
  return plain;
}

// A byte below 0x20 (or DEL) typed on its own.
int controlByte(unsigned char b) {
  switch (b) {
    case 0x00: return key::CtrlSpace;
    case 0x08: return key::Backspace;
    case 0x09: return key::Tab;
    case 0x0A: return key::CtrlEnter;  // Ctrl-J: many terminals' Ctrl-Enter
    case 0x0D: return key::Enter;
    case 0x1D: return key::CtrlEsc;    // Ctrl-]
    case 0x7F: return key::Backspace;
    default: break;
  }
  if (b >= 1 && b <= 26) return key::Ctrl(char('A' + b - 1));
  return 0;  // Ctrl-\, Ctrl-^, Ctrl-_: no key
}

// A character typed without Ctrl or Alt, as its CP437 code; 0 when the code
// page lacks it (or it is a control character).
int printable(long code) {
  if (code >= 32 && code <= 126) return int(code);
  if (code < 128 || code > 0x10FFFF) return 0;
  auto c = cp437::fromUnicode(char32_t(code));
  if (!c || !key::isPrintable(*c) || *c < 128) return 0;
  return *c;
}

// The Alt key with a typed character: letters and digits have codes.
int altChar(long code) {
  if (code >= 'a' && code <= 'z') return key::Alt(char(code));
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return key::Alt(char(code));
  return 0;
}

// Parameters of a CSI or SS3 sequence: numbers separated by ';', each
// possibly with ':' sub-parameters, of which the first counts.  -1 = empty.
std::vector<long> parseParams(std::string_view s) {
  std::vector<long> out;
  long cur = -1;
  bool inSub = false;
  for (char c : s) {
    if (c == ';') {
      out.push_back(cur);
      cur = -1;
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (c >= '0' && c <= '9' && !inSub) {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 0x7FFFFFF) cur = 0x7FFFFFF;
    }
  }
  out.push_back(cur);
  return out;
}

long param(const std::vector<long>& p, size_t i, long dflt) {
  return i < p.size() && p[i] >= 0 ? p[i] : dflt;
}

// The keys of CSI n ~ (xterm, VTE, the Linux console, rxvt).
int tildeKey(long n, const Mods& m) {
  switch (n) {
    case 1: case 7: return navKey(Nav::Home, m);
    case 2: return navKey(Nav::Ins, m);
    case 3: return navKey(Nav::Del, m);
    case 4: case 8: return navKey(Nav::End, m);
    case 5: return navKey(Nav::PgUp, m);
    case 6: return navKey(Nav::PgDn, m);
    case 11: case 12: case 13: case 14: case 15: return fnKey(int(n - 10), m);
    case 17: case 18: case 19: case 20: case 21: return fnKey(int(n - 11), m);
    default: break;
  }
  // The Linux console and rxvt send Shift-F1..F10 as the codes of F11..F20.
  if (m.none()) {
    static const long shifted[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 10; ++i)
      if (shifted[i] == n) return key::ShiftF(i + 1);
  }
  return 0;
}

// The final letters shared by CSI and SS3: arrows, Home, End, F1-F4.
int letterKey(char final, const Mods& m) {
  switch (final) {
    case 'A': return navKey(Nav::Up, m);
    case 'B': return navKey(Nav::Down, m);
    case 'C': return navKey(Nav::Right, m);
    case 'D': return navKey(Nav::Left, m);
    case 'H': return navKey(Nav::Home, m);
    case 'F': return navKey(Nav::End, m);
    case 'P': return fnKey(1, m);
    case 'Q': return fnKey(2, m);
    case 'R': return fnKey(3, m);
    case 'S': return fnKey(4, m);
    case 'Z': return m.other ? 0 : key::ShiftTab;
    default: return 0;
  }
}

}  // namespace

int KeyDecoder::fromCodepoint(long code, int modParam) {
  Mods m(modParam);
  // kitty's numbers for the keypad keys.
  if (code >= 57399 && code <= 57408) code = '0' + (code - 57399);
  else if (code >= 57409 && code <= 57416) code = "./*-+\r=,"[code - 57409];
  else if (code >= 57417 && code <= 57426) {
    static const Nav kp[] = {Nav::Left, Nav::Right, Nav::Up, Nav::Down, Nav::PgUp,
                             Nav::PgDn, Nav::Home, Nav::End, Nav::Ins, Nav::Del};
    return navKey(kp[code - 57417], m);
  }
  switch (code) {
    case 13: return pairKey(key::Enter, key::ShiftEnter, key::CtrlEnter, m);
    case 27: return pairKey(key::Esc, key::ShiftEsc, key::CtrlEsc, m);
    case 8: case 127: return pairKey(key::Backspace, key::ShiftBackspace, key::CtrlBackspace, m);
    case 9: return m.other || m.ctrl || m.alt ? 0 : (m.shift ? key::ShiftTab : key::Tab);
    case 32: return m.alt ? 0 : pairKey(' ', key::ShiftSpace, key::CtrlSpace, m);
    default: break;
  }
  if (m.other) return 0;
  if (m.ctrl) {
    if (m.alt) return 0;
    if (code >= 'A' && code <= 'Z') code += 32;
    if (code == 'j') return key::CtrlEnter;  // the accept key's stand-in
    if (code == 'i') return key::Tab;
    if (code == 'm') return key::Enter;
    if (code == 'h') return key::Backspace;
    if (code >= 'a' && code <= 'z') return key::Ctrl(char(code));
    if (code == ']') return key::CtrlEsc;    // the reject key's stand-in
    if (code == '[') return key::Esc;
    if (code == '@') return key::CtrlSpace;
    return 0;
  }
  if (m.alt) return altChar(code);
  if (m.shift && code >= 'a' && code <= 'z') return int(code - 32);
  return printable(code);
}

namespace {

// A pasted character as CP437 text; nothing when the code page lacks it.
// Only the code page's own characters (the graphic glyphs of its control
// bytes and byte 255, the paragraph mark, excepted) are taken.
// A pasted character as the files hold it: its own byte, else the plain
// equivalent the fields use for typed characters (' for a curly quote, EUR
// for the euro sign, a blank for a non-breaking blank); nothing for a control
// character, the paragraph mark or a character with neither.
std::optional<std::string> cp437Text(char32_t u) {
  if (u >= 32 && u < 127) return std::string(1, char(u));
  if (u < 32 || u == 127) return std::nullopt;
  auto t = cp437::forFiles(u, cp437::Source::Typed);
  if (!t) return std::nullopt;
  for (unsigned char c : *t)
    if (c < 32 || c == 127 || c == 255 || (c >= 128 && !key::isPrintable(c))) return std::nullopt;
  return t;
}

}  // namespace

PastedText decodePaste(std::string_view bytes, bool utf8) {
  PastedText out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    char32_t u;
    unsigned char b = p[i];
    size_t len = 1;
    if (b < 0x80 || !utf8) {
      u = b;
    } else {
      len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      bool ok = len > 0 && i + len <= n;
      for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
      if (!ok) {
        out.refused.push_back(U'\uFFFD');
        ++i;
        continue;
      }
      u = len == 2 ? char32_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F))
          : len == 3 ? char32_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F))
                     : char32_t(((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) |
                                (p[i + 3] & 0x3F));
    }
    i += len;
    if (u == '\r') {
      if (i < n && p[i] == '\n') ++i;
      out.text.push_back('\n');
    } else if (u == '\n' || u == '\t') {
      out.text.push_back(char(u));
    } else if (auto t = cp437Text(u)) {
      out.text += *t;
    } else {
      out.refused.push_back(u);
    }
  }
  return out;
}

PastedText KeyDecoder::takePaste() {
  if (pastes_.empty()) return {};
  PastedText p = std::move(pastes_.front());
  pastes_.pop_front();
  return p;
}

int KeyDecoder::take() {
  if (keys_.empty()) return 0;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::reset() {
  seq_.clear();
  utf8Need_ = 0;
  keys_.clear();
  pasting_ = false;
  pasteBytes_.clear();
  pastes_.clear();
}

void KeyDecoder::feed(std::string_view bytes) {
  for (unsigned char b : bytes) feed(b);
}

// A byte with no sequence under way.
void KeyDecoder::start(unsigned char b) {
  if (b == kEsc) {
    seq_.assign(1, char(b));
  } else if (b < 0x20 || b == 0x7F) {
    emit(controlByte(b));
  } else if (b < 0x80) {
    emit(b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    seq_.assign(1, char(b));
    utf8Need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  } else {
    seq_.assign(1, char(b));  // a stray continuation byte or an invalid lead byte
    brokenUtf8();
  }
}

// Bytes that began no whole UTF-8 character: Latin-1 characters when the
// locale is not UTF-8, else refused.
void KeyDecoder::brokenUtf8() {
  std::string bytes;
  bytes.swap(seq_);
  utf8Need_ = 0;
  if (utf8_) {
    emit(key::NoChar(0xFFFD));
    return;
  }
  for (unsigned char c : bytes) emitChar(c);
}

void KeyDecoder::emitChar(long code) {
  if (code < 0x80) {
    emit(printable(code));
    return;
  }
  auto bytes = code <= 0x10FFFF ? cp437::forFiles(char32_t(code), cp437::Source::Typed) : std::nullopt;
  bool typable = bytes && !bytes->empty();
  if (bytes)
    for (unsigned char c : *bytes) typable = typable && key::isPrintable(c);
  if (!typable) {
    emit(key::NoChar(char32_t(code)));
    return;
  }
  for (unsigned char c : *bytes) emit(c);
}

void KeyDecoder::feed(unsigned char b) {
  if (pasting_) {
    static constexpr std::string_view kEnd = "\x1b[201~";
    pasteBytes_ += char(b);
    if (pasteBytes_.size() >= kEnd.size() && pasteBytes_.compare(pasteBytes_.size() - kEnd.size(), kEnd.size(), kEnd) == 0) {
      pasteBytes_.resize(pasteBytes_.size() - kEnd.size());
      pastes_.push_back(decodePaste(pasteBytes_, utf8_));
      pasteBytes_.clear();
      pasting_ = false;
      emit(key::Paste);
    }
    return;
  }
  if (seq_.empty()) {
    start(b);
    return;
  }
  unsigned char first = static_cast<unsigned char>(seq_[0]);
  if (first != kEsc) {  // inside a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      brokenUtf8();
      start(b);
      return;
    }
    seq_ += char(b);
    if (--utf8Need_ == 0) finishUtf8();
    return;
  }
  if (seq_.size() == 1) {  // Esc and one more byte
    if (b == '[' || b == 'O') {
      seq_ += char(b);
    } else if (b == kEsc) {
      emit(key::Esc);  // Esc Esc: the first was the key on its own
    } else if (b >= 0x20 && b < 0x7F) {
      seq_.clear();
      emit(altChar(b));
    } else {
      // Alt with a control key or a non-ASCII character: no code for the
      // combination; the key itself still counts.
      seq_.clear();
      start(b);
    }
    return;
  }
  if (b == kEsc) {  // a new sequence cuts the unfinished one off
    seq_.assign(1, char(b));
    return;
  }
  if (b < 0x20 || b >= 0x7F) {  // not part of any sequence: drop it and go on
    seq_.clear();
    start(b);
    return;
  }
  const bool csi = seq_[1] == '[';
  if (csi && seq_.size() == 2 && b == '[') {  // Linux console F1..F5: Esc [ [ A
    seq_ += char(b);
    return;
  }
  if (csi && seq_.size() == 3 && seq_[2] == '[') {
    seq_.clear();
    if (b >= 'A' && b <= 'E') emit(key::F(b - 'A' + 1));
    return;
  }
  if (seq_.size() >= kMaxSequence) {
    // Keep swallowing until the final byte arrives, without growing.
    if (b >= 0x40) seq_.clear();
    return;
  }
  if (b >= 0x20 && b < 0x40) {
    // rxvt ends Shift-modified keys with '$' (an intermediate byte elsewhere).
    if (csi && b == '$' && seq_.find_first_not_of("0123456789", 2) == std::string::npos && seq_.size() > 2) {
      seq_ += char(b);
      finishCsi();
      return;
    }
    seq_ += char(b);
    return;
  }
  seq_ += char(b);  // the final byte
  if (csi) finishCsi(); else finishSs3();
}

void KeyDecoder::finishUtf8() {
  const auto* p = reinterpret_cast<const unsigned char*>(seq_.data());
  long cp = 0;
  size_t n = seq_.size();
  if (n == 2) cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  else if (n == 3) cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  else cp = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                        (cp >= 0xD800 && cp <= 0xDFFF);
  if (overlong) return brokenUtf8();
  seq_.clear();
  emitChar(cp);
}

void KeyDecoder::finishCsi() {
  std::string s;
  s.swap(seq_);
  const char final = s.back();
  std::string_view body(s.data() + 2, s.size() - 3);
  // Replies and private forms (CSI ? ..., CSI > ...) are no keys.
  if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?')) return;
  if (body.find_first_of(" !\"#%&'()*+,-./") != std::string_view::npos) return;
  auto p = parseParams(body);
  const bool noParams = body.empty();
  switch (final) {
    case '~': {
      long n = param(p, 0, 0);
      if (n == 200 && p.size() == 1) {  // a bracketed paste starts
        pasting_ = true;
        pasteBytes_.clear();
        return;
      }
      if (n == 201) return;  // the end of a paste that never started
      if (n == 27 && p.size() >= 3)  // xterm modifyOtherKeys: CSI 27 ; m ; k ~
        emit(fromCodepoint(param(p, 2, 0), int(param(p, 1, 1))));
      else
        emit(tildeKey(n, Mods(int(param(p, 1, 1)))));
      return;
    }
    case 'u':  // kitty and xterm's CSI u form
      if (noParams) return;
      emit(fromCodepoint(param(p, 0, 0), int(param(p, 1, 1))));
      return;
    case '^':  // rxvt: Ctrl
      emit(tildeKey(param(p, 0, 0), Mods(5)));
      return;
    case '$':  // rxvt: Shift
      emit(tildeKey(param(p, 0, 0), Mods(2)));
      return;
    case 'a': emit(key::Up); return;  // rxvt Shift-arrows
    case 'b': emit(key::Down); return;
    case 'c': emit(key::Right); return;
    case 'd': emit(key::Left); return;
    default: break;
  }
  emit(letterKey(final, Mods(int(param(p, 1, 1)))));
}

void KeyDecoder::finishSs3() {
  std::string s;
  s.swap(seq_);
  const char final = s.back();
  std::string_view body(s.data() + 2, s.size() - 3);
  auto p = parseParams(body);
  // Esc O 5 P (older xterm) and Esc O 1;5P both carry the modifier.
  int mods = int(p.size() >= 2 ? param(p, 1, 1) : param(p, 0, 1));
  Mods m(mods);
  if (final >= 'p' && final <= 'y') {  // keypad digits in application mode
    emit(final - 'p' + '0');
    return;
  }
  switch (final) {
    case 'M': emit(pairKey(key::Enter, key::ShiftEnter, key::CtrlEnter, m)); return;
    case 'j': emit('*'); return;
    case 'k': emit('+'); return;
    case 'l': emit(','); return;
    case 'm': emit('-'); return;
    case 'n': emit('.'); return;
    case 'o': emit('/'); return;
    case 'X': emit('='); return;
    case 'a': return;  // rxvt Ctrl-Up, Ctrl-Down: no code
    case 'b': return;
    case 'c': emit(key::CtrlRight); return;
    case 'd': emit(key::CtrlLeft); return;
    default: break;
  }
  emit(letterKey(final, m));
}

void KeyDecoder::timeout() {
  if (seq_.size() == 1 && static_cast<unsigned char>(seq_[0]) == kEsc) emit(key::Esc);
  else if (seq_.size() == 2 && seq_[0] == char(kEsc) && seq_[1] == 'O') emit(key::Alt('O'));
  else if (!seq_.empty() && seq_[0] != char(kEsc)) return brokenUtf8();  // a character cut short
  seq_.clear();
  utf8Need_ = 0;
}

}  // namespace kivo
