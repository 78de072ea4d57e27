// The PC character set (code page 437): upper-casing for key comparison and
// the mapping to and from Unicode for terminals, text files and CSV.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <optional>

namespace kivo::cp437 {

// Upper case of a CP437 byte: ASCII letters and the accented pairs that have
// both cases in the code page (e.g. 0x87 'ç' -> 0x80 'Ç', 0x81 'ü' -> 0x9A 'Ü').
uint8_t upper(uint8_t c);
// The 256 bytes upper() looks up, for a loop that upper-cases many bytes.
const uint8_t* upperTable();

// The Unicode code point a CP437 byte stands for.  Bytes below 32 map to the
// PC's graphic glyphs (0x0F is the small sun U+263C); 255 is U+00A0.
char32_t toUnicode(uint8_t c);

// The CP437 byte for a Unicode code point, if the code page has it.
std::optional<uint8_t> fromUnicode(char32_t u);

// Where a character comes from, for forFiles: typed or pasted at a screen,
// or read from a text file of records (kivodb load).
enum class Source { Typed, Text };

// The bytes that stand in the data files for a character: its own byte in
// the code page, else its plain equivalent (' for the curly single quotes,
// " for the curly double ones, - for the dashes, ... for the ellipsis, EUR
// for the euro sign, a blank for the thin and narrow blanks); nothing when
// it has neither.  A typed non-breaking blank is a blank: the byte the code
// page has for it (255) ends a paragraph in a letter's text.  In a text file
// it stays that byte, as the files are written out.
std::optional<std::string> forFiles(char32_t u, Source from);

// UTF-8 text to CP437 bytes through forFiles: as fromUtf8, but a character
// the code page lacks becomes its plain equivalent; `bad` receives the first
// that has none (U+FFFD for broken UTF-8).
std::optional<std::string> plainFromUtf8(std::string_view utf8, Source from, char32_t* bad = nullptr);

// CP437 bytes to UTF-8 text (every byte mapped with toUnicode, except that
// bytes 32..126 stay themselves).
std::string toUtf8(std::string_view bytes);

// UTF-8 text to CP437 bytes. Returns nothing when the text is not valid
// UTF-8 or holds a character CP437 does not have; `bad` then receives the
// offending character (or U+FFFD for broken UTF-8).
std::optional<std::string> fromUtf8(std::string_view utf8, char32_t* bad = nullptr);

// Encode one code point as UTF-8.
void appendUtf8(std::string& out, char32_t u);

// The code point of the UTF-8 sequence that starts at s[i] (i < s.size()),
// its length in *len.  What is not UTF-8 gives U+FFFD with *len 1: a byte
// that starts no sequence, a sequence cut short, an overlong form (C0 AF for
// "/"), a surrogate (U+D800 to U+DFFF) or a value past U+10FFFF.
char32_t utf8At(std::string_view s, size_t i, size_t* len);

}  // namespace kivo::cp437
