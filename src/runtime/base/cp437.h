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

// The Unicode code point a CP437 byte stands for.  Bytes below 32 map to the
// PC's graphic glyphs (0x0F is the small sun U+263C); 255 is U+00A0.
char32_t toUnicode(uint8_t c);

// The CP437 byte for a Unicode code point, if the code page has it.
std::optional<uint8_t> fromUnicode(char32_t u);

// CP437 bytes to UTF-8 text (every byte mapped with toUnicode, except that
// bytes 32..126 stay themselves).
std::string toUtf8(std::string_view bytes);

// UTF-8 text to CP437 bytes. Returns nothing when the text is not valid
// UTF-8 or holds a character CP437 does not have; `bad` then receives the
// offending character (or U+FFFD for broken UTF-8).
std::optional<std::string> fromUtf8(std::string_view utf8, char32_t* bad = nullptr);

// Encode one code point as UTF-8.
void appendUtf8(std::string& out, char32_t u);

}  // namespace kivo::cp437
