// The key decoder: byte sequences as terminals send them -> key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/keys.h"
#include "runtime/term/keydecode.h"

namespace kivo {
namespace {

using namespace key;

// Feeds the bytes, then tells the decoder that nothing more came, and
// returns every key it produced.
std::vector<int> decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder d(utf8);
  d.feed(bytes);
  // Settles whatever a prefix left open: "\x1b" becomes Esc, "\x1bO" becomes Alt('O'), and an
  // unfinished "\x1b[1;5" is dropped. Without this call those cases would come back short, because
  // feed() alone keeps waiting for more bytes.
  d.timeout();
  // Only key codes are collected. A paste would show up as a bare Paste code, so the paste test
  // drains its decoder itself.
  std::vector<int> out;
  while (d.hasKey()) out.push_back(d.take());
  return out;
}

// One table row. An empty key list is a real expectation: the bytes must be consumed without
// producing a key.
struct Case {
  const char* what;
  // A std::string carries its length, so a NUL byte can be tested. It has to be built as
  // std::string(1, '\0'), since a plain literal would stop at the NUL and give an empty input.
  std::string bytes;
  std::vector<int> keys;
};

// Each row gets a fresh decoder through decode(), in UTF-8 mode, so no row depends on the one
// before. EXPECT lets the remaining rows run after a failure, and the label tells which row it
// was.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

// Control bytes follow the alphabet, 0x01 being Ctrl-A and 0x1a (26) Ctrl-Z, but 0x08, 0x09, 0x0a
// and 0x0d are claimed by Backspace, Tab, CtrlEnter and Enter. Adding a key for one of those bytes
// would break the other meaning.
TEST(KeyDecoder, PlainBytesAndControlKeys) {
  runTable({
      {"letters and digits", "aZ9 ~", {'a', 'Z', '9', ' ', '~'}},
      {"Enter is CR", "\r", {Enter}},
      {"Tab", "\t", {Tab}},
      {"Backspace as DEL", "\x7f", {Backspace}},
      {"Backspace as BS", "\x08", {Backspace}},
      {"Ctrl-A", "\x01", {Ctrl('A')}},
      {"Ctrl-C", "\x03", {Ctrl('C')}},
      {"Ctrl-Z", "\x1a", {Ctrl('Z')}},
      {"Ctrl-J stands in for Ctrl-Enter", "\n", {CtrlEnter}},
      {"Ctrl-] stands in for Ctrl-Esc", "\x1d", {CtrlEsc}},
      {"Ctrl-Space is NUL", std::string(1, '\0'), {CtrlSpace}},
      {"Ctrl-backslash has no code", "\x1c", {}},
  });
}

// Letters give one Alt code in either case. An Alt combination without a code still uses up its
// second byte: "\x1b-x" yields only 'x'. In "\x1b\x1b[A" the second Esc opens the arrow sequence,
// so the first must come out as a key of its own.
TEST(KeyDecoder, EscapeAloneAndAsAltPrefix) {
  // Literals such as "\x1b" "a" are split because a hex escape takes every hex digit that follows;
  // "\x1ba" would be read as one oversized character.
  runTable({
      {"lone Esc after the timeout", "\x1b", {Esc}},
      {"Esc Esc", "\x1b\x1b", {Esc, Esc}},
      {"Alt-a", "\x1b" "a", {Alt('A')}},
      {"Alt-A (shifted)", "\x1b" "A", {Alt('A')}},
      {"Alt-1", "\x1b" "1", {Alt('1')}},
      {"Alt-5", "\x1b" "5", {Alt('5')}},
      {"Alt-O told from SS3 by the timeout", "\x1bO", {Alt('O')}},
      {"Alt with punctuation has no code", "\x1b-x", {'x'}},
      {"Esc then a sequence", "\x1b\x1b[A", {Esc, Up}},
  });
}

// The second parameter is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Caps Lock 64. So 5 is
// Ctrl, and 69 = 1 + 4 + 64 must still be Ctrl once the lock bit is masked off. Shift falls back
// to the plain key, while Ctrl or Alt on a key without such a code gives nothing. The rxvt forms
// put the modifier in the final byte instead: ^ for Ctrl, $ for Shift.
TEST(KeyDecoder, CursorAndEditingKeys) {
  runTable({
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {Up, Down, Right, Left}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {Up, Down, Right, Left}},
      {"Home forms", "\x1b[1~\x1b[H\x1bOH\x1b[7~", {Home, Home, Home, Home}},
      {"End forms", "\x1b[4~\x1b[F\x1bOF\x1b[8~", {End, End, End, End}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ins, Del, PgUp, PgDn}},
      {"Shift-Tab", "\x1b[Z", {ShiftTab}},
      {"Ctrl-Left", "\x1b[1;5D", {CtrlLeft}},
      {"Ctrl-Right", "\x1b[1;5C", {CtrlRight}},
      {"Ctrl-Home", "\x1b[1;5H", {CtrlHome}},
      {"Ctrl-End", "\x1b[1;5F", {CtrlEnd}},
      {"Ctrl-PgUp", "\x1b[5;5~", {CtrlPgUp}},
      {"Ctrl-PgDn", "\x1b[6;5~", {CtrlPgDn}},
      {"Shift-Left is Left", "\x1b[1;2D", {Left}},
      {"Ctrl-Up has no code", "\x1b[1;5A", {}},
      {"Alt-Left has no code", "\x1b[1;3D", {}},
      {"Caps Lock does not change Ctrl-Left", "\x1b[1;69D", {CtrlLeft}},
      {"rxvt Ctrl-PgUp", "\x1b[5^", {CtrlPgUp}},
      {"rxvt Ctrl-Home", "\x1b[7^", {CtrlHome}},
      {"rxvt Shift-Ins", "\x1b[2$", {Ins}},
      {"rxvt Ctrl-Left, Ctrl-Right", "\x1bOd\x1bOc", {CtrlLeft, CtrlRight}},
      {"keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {Enter, '0', '9', '+'}},
  });
}

// The tilde numbers are not contiguous: F5 is 15 but F6 is 17, so the number cannot be turned into
// a key by one subtraction. Number 23 alone is the Linux console's Shift-F1, yet "23;2" is F11
// with Shift and gives nothing. In "\x1b[[A" the second bracket must not end the sequence, or the
// 'A' would appear as typed text.
TEST(KeyDecoder, FunctionKeys) {
  runTable({
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
      {"F1-F4 CSI", "\x1b[P\x1b[Q\x1b[S", {F(1), F(2), F(4)}},
      {"F1-F5 tilde", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F(6), F(7), F(8), F(9), F(10)}},
      {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
      {"Shift-F1 xterm", "\x1b[1;2P", {ShiftF(1)}},
      {"Shift-F3", "\x1b[1;2R", {ShiftF(3)}},
      {"Shift-F6", "\x1b[17;2~", {ShiftF(6)}},
      {"Shift-F7", "\x1b[18;2~", {ShiftF(7)}},
      {"Ctrl-F1", "\x1b[1;5P", {CtrlF(1)}},
      {"Ctrl-F5", "\x1b[15;5~", {CtrlF(5)}},
      {"Ctrl-F6", "\x1b[17;5~", {CtrlF(6)}},
      {"Ctrl-F10", "\x1b[21;5~", {CtrlF(10)}},
      {"Alt-F1", "\x1b[1;3P", {AltF(1)}},
      {"Alt-F10", "\x1b[21;3~", {AltF(10)}},
      {"older xterm SS3 modifier", "\x1bO5P", {CtrlF(1)}},
      {"Linux console Shift-F1, Shift-F3, Shift-F10", "\x1b[23~\x1b[25~\x1b[34~", {ShiftF(1), ShiftF(3), ShiftF(10)}},
      {"rxvt Ctrl-F1", "\x1b[11^", {CtrlF(1)}},
      {"Ctrl-Shift-F1 has no code", "\x1b[1;6P", {}},
      {"F11 with Shift has no code", "\x1b[23;2~", {}},
  });
}

// The two protocols order their numbers differently: Ctrl-Enter is "13;5u" in one and "27;5;13~"
// in the other. The final byte matters as well, as 13 with u is Enter but 13 with ~ is F3. Of
// colon-separated groups only the first number counts, so "97:65;3:1u" is read as 97 with modifier
// 3, Alt-a. Ctrl-j (106) has to agree with the raw "\n" byte and give CtrlEnter.
TEST(KeyDecoder, ModernProtocols) {
  runTable({
      {"kitty Ctrl-Enter", "\x1b[13;5u", {CtrlEnter}},
      {"kitty Shift-Enter", "\x1b[13;2u", {ShiftEnter}},
      {"kitty Ctrl-Esc", "\x1b[27;5u", {CtrlEsc}},
      {"kitty Shift-Esc", "\x1b[27;2u", {ShiftEsc}},
      {"kitty plain Esc", "\x1b[27u", {Esc}},
      {"kitty Ctrl-Backspace", "\x1b[127;5u", {CtrlBackspace}},
      {"kitty Shift-Backspace", "\x1b[127;2u", {ShiftBackspace}},
      {"kitty Alt-a", "\x1b[97;3u", {Alt('A')}},
      {"kitty Alt-1", "\x1b[49;3u", {Alt('1')}},
      {"kitty Ctrl-a", "\x1b[97;5u", {Ctrl('A')}},
      {"kitty Ctrl-j is still the stand-in", "\x1b[106;5u", {CtrlEnter}},
      {"kitty Ctrl-Space and Shift-Space", "\x1b[32;5u\x1b[32;2u", {CtrlSpace, ShiftSpace}},
      {"kitty Shift-Tab", "\x1b[9;2u", {ShiftTab}},
      {"kitty sub-parameters (event type, alternates)", "\x1b[97:65;3:1u", {Alt('A')}},
      {"kitty keypad Enter and digits", "\x1b[57414u\x1b[57400u", {Enter, '1'}},
      {"kitty keypad Ctrl-PgUp", "\x1b[57421;5u", {CtrlPgUp}},
      {"kitty F3", "\x1b[13~", {F(3)}},
      {"kitty modifier key alone", "\x1b[57441;2u", {}},
      {"kitty Caps Lock bit ignored", "\x1b[13;69u", {CtrlEnter}},
      {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {CtrlEnter}},
      {"modifyOtherKeys Shift-Enter", "\x1b[27;2;13~", {ShiftEnter}},
      {"modifyOtherKeys Ctrl-Esc", "\x1b[27;5;27~", {CtrlEsc}},
      {"modifyOtherKeys Ctrl-Backspace", "\x1b[27;5;127~", {CtrlBackspace}},
      {"modifyOtherKeys Alt-m", "\x1b[27;3;109~", {Alt('M')}},
      {"modifyOtherKeys Ctrl-Alt-a has no code", "\x1b[27;7;97~", {}},
      {"modifyOtherKeys Shift-a is A", "\x1b[27;2;97~", {'A'}},
  });
}

// Typed characters, under a UTF-8 locale and under one that is not: valid
// UTF-8 is read as UTF-8 either way; a character the code page lacks is its
// plain equivalent, one key per byte, or refused (key::NoChar) when it has
// none; bytes that are no UTF-8 are Latin-1 where the locale is not UTF-8.
TEST(KeyDecoder, TypedCharactersWhateverTheLocale) {
  // Expected values are CP437 codes, where 164 is n tilde and 163 is u acute. The same list serves
  // both modes because the input is valid UTF-8.
  const std::vector<int> senora = {'S', 'e', 164, 'o', 'r', 'a', ' ', 'N', 163, 164, 'e', 'z'};
  struct Both { const char* what; std::string bytes; std::vector<int> utf8, latin1; } cases[] = {
      {"e acute", "\xc3\xa9", {130}, {130}},
      {"u umlaut, capital", "\xc3\xbc\xc3\x9c", {129, 154}, {129, 154}},
      {"pound sign", "\xc2\xa3", {156}, {156}},
      {"Se\u00f1ora N\u00fa\u00f1ez", "Se\xc3\xb1ora N\xc3\xba\xc3\xb1" "ez", senora, senora},
      {"a box-drawing character typed is its CP437 code", "\xe2\x95\x90", {205}, {205}},
      {"right single quote", "can\xe2\x80\x99t", {'c', 'a', 'n', '\'', 't'}, {'c', 'a', 'n', '\'', 't'}},
      {"dashes, ellipsis, euro", "\xe2\x80\x93\xe2\x80\x94\xe2\x80\xa6\xe2\x82\xac",
       {'-', '-', '.', '.', '.', 'E', 'U', 'R'}, {'-', '-', '.', '.', '.', 'E', 'U', 'R'}},
      {"curly double quotes", "\xe2\x80\x9cN\xe2\x80\x9d", {'"', 'N', '"'}, {'"', 'N', '"'}},
      {"non-breaking blank", "a\xc2\xa0" "b", {'a', ' ', 'b'}, {'a', ' ', 'b'}},
      {"a character with no equivalent", "\xe2\x98\x83" "a", {NoChar(0x2603), 'a'}, {NoChar(0x2603), 'a'}},
      {"four-byte character", "\xf0\x9f\x98\x80" "b", {NoChar(0x1F600), 'b'}, {NoChar(0x1F600), 'b'}},
      // Not UTF-8: Latin-1 bytes where the locale is not UTF-8.
      {"Latin-1 n tilde before a letter", "\xf1o", {NoChar(0xFFFD), 'o'}, {164, 'o'}},
      {"Latin-1 e acute at the end", "\xe9", {NoChar(0xFFFD)}, {130}},
      {"stray continuation byte (micro sign)", "\xb5y", {NoChar(0xFFFD), 'y'}, {230, 'y'}},
      {"overlong form", "\xe0\x80\xaf", {NoChar(0xFFFD)}, {133, NoChar(0x80), NoChar(0xAF)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes, true), c.utf8) << c.what << " (UTF-8 locale)";
    // The fallback works byte by byte. The overlong E0 80 AF is a single refusal in UTF-8 mode,
    // but here E0 becomes a grave (133) and the other two bytes are refused separately. A final E9
    // could still start a three-byte character, so it is settled only by the timeout in decode().
    EXPECT_EQ(decode(c.bytes, false), c.latin1) << c.what << " (LANG=C)";
  }
}

// The letter after a sequence checks where swallowing stops: one byte too few leaks part of the
// sequence as typing, one too many loses the user's key. An Esc inside an unfinished sequence
// abandons it and starts a new one. The run of 200 digits must neither spill out as text nor upset
// the parsing of the number.
TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  runTable({
      {"unknown CSI final", "\x1b[99xq", {'q'}},
      {"the end of a paste that never started", "\x1b[201~hi", {'h', 'i'}},
      {"private reply", "\x1b[?1u" "z", {'z'}},
      {"focus report", "\x1b[I\x1b[O", {}},
      {"unknown SS3", "\x1bOz" "k", {'k'}},
      {"cut short by a new sequence", "\x1b[1;5\x1b[A", {Up}},
      {"unfinished CSI at the timeout", "\x1b[1;5", {}},
      {"CSI u without a key", "\x1b[u", {}},
      {"overlong sequence", "\x1b[" + std::string(200, '1') + "~" + "w", {'w'}},
  });
}

// Bracketed paste: the bytes between the marks are one key::Paste, and
// their text comes as the files hold it.
TEST(KeyDecoder, BracketedPaste) {
  struct PasteCase {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
    std::vector<std::string> texts;  // of the pastes, in order
    // Held as char32_t so that a character beyond U+FFFF, such as U+1F600, is one element.
    std::u32string refused;          // of the first paste
  };
  // Kept apart from the text after it, since "\xa0b" would be read as a single hex escape.
  const std::string nbsp = "\xc2\xa0";
  const PasteCase cases[] = {
      {"a paste is one key with its text", "a\x1b[200~Name\tPhone\tRoom\r\x1b[201~b", {'a', Paste, 'b'},
       {"Name\tPhone\tRoom\n"}, U""},
      {"keys inside a paste are text", "\x1b[200~\x1b[A\x1b\x7f\x1b[201~", {Paste}, {"[A"}, U"\x1b\x1b\x7f"},
      {"CR LF, CR and LF are each one line end", "\x1b[200~a\r\nb\rc\nd\x1b[201~", {Paste}, {"a\nb\nc\nd"}, U""},
      {"UTF-8 in the code page", "\x1b[200~Se\xc3\xb1ora N\xc3\xba\xc3\xb1" "ez\x1b[201~", {Paste}, {"Se\xa4ora N\xa3\xa4" "ez"}, U""},
      {"a non-breaking blank is a blank, never the paragraph mark", "\x1b[200~a" + nbsp + "b\x1b[201~", {Paste},
       {"a b"}, U""},
      {"characters the code page lacks become their plain equivalents",
       "\x1b[200~can\xe2\x80\x99t \xe2\x80\x93 \xe2\x82\xac" "50 \xe2\x80\x9cNotes\xe2\x80\x9d\xe2\x80\xa6\x1b[201~", {Paste},
       {"can't - EUR50 \"Notes\"..."}, U""},
      {"characters the code page lacks are named", "\x1b[200~\xe2\x98\x83x\xf0\x9f\x98\x80\x1b[201~", {Paste}, {"x"},
       U"\u2603\U0001F600"},
      {"broken UTF-8 is named", "\x1b[200~a\xc3(\x1b[201~", {Paste}, {"a("}, U"\uFFFD"},
      {"two pastes", "\x1b[200~one\x1b[201~\x1b[200~two\x1b[201~", {Paste, Paste}, {"one", "two"}, U""},
      {"an empty paste", "\x1b[200~\x1b[201~", {Paste}, {""}, U""},
      {"the end mark split over reads is still the end", "\x1b[200~ab\x1b[20" "1~c", {Paste, 'c'}, {"ab"}, U""},
  };
  for (const PasteCase& c : cases) {
    KeyDecoder d;
    // The cast keeps bytes from 0x80 up positive where char is signed.
    for (char b : c.bytes) d.feed(static_cast<unsigned char>(b));  // byte by byte, as reads may split them
    // Should add nothing here, as each row ends in a complete key or end mark.
    d.timeout();
    std::vector<int> keys;
    std::vector<std::string> texts;
    std::u32string refused;
    while (d.hasKey()) {
      int k = d.take();
      keys.push_back(k);
      if (k == Paste) {
        // The queue holds only the Paste code; the text is fetched separately. Taking it right
        // after its key keeps the texts in step when two pastes are waiting.
        kivo::PastedText p = d.takePaste();
        // Must come before the push_back, which makes texts non-empty and so limits this to the
        // first paste.
        if (texts.empty()) refused = p.refused;
        texts.push_back(p.text);
      }
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(texts, c.texts) << c.what;
    // Compared as a plain bool, so gtest need not print a char32_t string; a failure shows only
    // the label.
    EXPECT_TRUE(refused == c.refused) << c.what;
  }
  // Latin-1 terminals paste Latin-1.
  EXPECT_EQ(decodePaste("Se\xf1or", false).text, "Se\xa4or");
}

// One decoder is used throughout, so each step has to leave it empty for the next. timeout() is
// not called here: completion must come from the bytes alone.
TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  // Bytes that arrive in pieces give the same key, and nothing before the
  // sequence is complete.
  KeyDecoder d;
  d.feed("\x1b");
  // A lone Esc is ambiguous until more bytes or a timeout arrive, so it is pending but not yet a
  // key.
  EXPECT_TRUE(d.pending());
  EXPECT_FALSE(d.hasKey());
  d.feed("[1;");
  EXPECT_FALSE(d.hasKey());
  d.feed("5D");
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.peek(), CtrlLeft);
  // Gives the same key as peek(), which leaves the key in the queue.
  EXPECT_EQ(d.take(), CtrlLeft);
  // An empty queue yields 0.
  EXPECT_EQ(d.take(), 0);

  // A UTF-8 character split over two reads.
  d.feed("\xc3");
  EXPECT_TRUE(d.pending());
  d.feed("\xa9");
  // C3 A9 combines to 3 * 64 + 41 = 233, U+00E9, which is 130 in CP437.
  EXPECT_EQ(d.take(), 130);

  // reset() forgets unfinished bytes and waiting keys.
  d.feed("ab\x1b[");
  d.reset();
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.hasKey());
  d.feed("c");
  // Had the "\x1b[" survived the reset, this 'c' would have been taken as the end of that
  // sequence.
  EXPECT_EQ(d.take(), 'c');
}

}  // namespace
}  // namespace kivo
