/*
 * Converts text between code page 437 bytes, Unicode code points and UTF-8, and upper-cases single
 * bytes by table. The conversions rest on one table of 256 code points: indexed by byte it gives
 * the Unicode side, and inverted into a hash map it gives the way back. Incoming UTF-8 is decoded
 * one sequence at a time and each code point mapped to bytes; the first that fails ends the
 * conversion with no text returned. The map and the upper-case table are built on first use and
 * only read afterwards.
 */
#include "runtime/base/cp437.h"

#include <array>
#include <unordered_map>

namespace kivo::cp437 {
namespace {

// Code page 437, bytes 0..255, with the PC's graphic glyphs for the control range.
constexpr char32_t kTable[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Starts as the identity, so a byte without a listed capital maps to itself; 0x85 (à) stays 0x85
// because the code page has no capital for it.
struct Upper {
  std::array<uint8_t, 256> t{};
  Upper() {
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = uint8_t(c - 32);
    // Accented letters that have a capital in CP437.
    const std::pair<uint8_t, uint8_t> pairs[] = {
        {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
        {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (auto [lo, up] : pairs) t[lo] = up;
  }
};

const std::unordered_map<char32_t, uint8_t>& reverse() {
  static const auto m = [] {
    std::unordered_map<char32_t, uint8_t> r;
    // U+0020 stands in the table for bytes 0 and 32. Counting down leaves it at 0, and the next
    // loop sets it to 32 again, so a blank does not turn into a zero byte.
    for (int i = 255; i >= 0; --i) r[kTable[i]] = uint8_t(i);
    for (int i = 32; i < 127; ++i) r[char32_t(i)] = uint8_t(i);
    r[0x20] = 0x20;
    // Control characters that text files may carry stand for themselves.
    r[0x09] = 0x09;
    return r;
  }();
  return m;
}

}  // namespace

const uint8_t* upperTable() {
  // Built at the first call and kept for the rest of the run, so callers may hold on to the
  // pointer.
  static const Upper u;
  return u.t.data();
}

uint8_t upper(uint8_t c) { return upperTable()[c]; }

char32_t toUnicode(uint8_t c) { return kTable[c]; }

std::optional<uint8_t> fromUnicode(char32_t u) {
  const auto& m = reverse();
  auto it = m.find(u);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // U+20AC takes this branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Read as unsigned char, since a plain char of 0x80 or more may be negative and would index
  // before the table.
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) out += char(c);
    else appendUtf8(out, kTable[c]);
  }
  return out;
}

char32_t utf8At(std::string_view s, size_t i, size_t* len) {
  const uint8_t c = uint8_t(s[i]);
  // The lead byte's top bits give the length: 0xE2 >> 4 is 14, so 3 bytes. A continuation byte
  // such as 0x82 matches no case and gives 0.
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  *len = 1;
  if (n == 1) return c;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  // Strips the length bits from the lead byte: for n = 3 the mask is 0x0F, and 0xE2 leaves 2.
  char32_t u = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const uint8_t b = uint8_t(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    u = (u << 6) | (b & 0x3F);
  }
  // The shortest form only: C0 AF is no "/", or a check for "/" would miss it.
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by length: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach.
  // *len is raised from 1 only after this test, which is how callers tell a failure.
  if (u < kLeast[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0xFFFD;
  *len = n;
  return u;
}

namespace {

// The code points of UTF-8 text, each handed to `take`; false (and *bad set)
// at broken UTF-8 or when `take` refuses a character.
template <class Take>
bool decodeUtf8(std::string_view s, char32_t* bad, Take take) {
  for (size_t i = 0, len = 1; i < s.size(); i += len) {
    const char32_t u = utf8At(s, i, &len);
    // A real U+FFFD in the text is three bytes long and goes on to `take`; only length 1 marks
    // broken UTF-8.
    if (u == 0xFFFD && len == 1) {
      if (bad) *bad = 0xFFFD;
      return false;
    }
    if (!take(u)) {
      if (bad) *bad = u;
      return false;
    }
  }
  return true;
}

// Plain equivalents of characters the code page lacks.
struct Plain { char32_t u; const char* text; };
// Each character here takes three bytes in UTF-8 and its replacement at most three, so the reserve
// in plainFromUtf8 is enough.
constexpr Plain kPlain[] = {
    {0x2018, "'"}, {0x2019, "'"}, {0x201A, "'"}, {0x201B, "'"}, {0x2032, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""},
    {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"}, {0x2014, "-"}, {0x2015, "-"},
    {0x2212, "-"},
    {0x2026, "..."},
    {0x20AC, "EUR"},
    {0x2002, " "}, {0x2003, " "}, {0x2009, " "}, {0x200A, " "}, {0x202F, " "},
};

}  // namespace

std::optional<std::string> forFiles(char32_t u, Source from) {
  // Must come before the lookup, which would find byte 255 for it.
  if (u == 0x00A0 && from == Source::Typed) return std::string(" ");
  if (auto b = fromUnicode(u)) return std::string(1, char(*b));
  for (const auto& p : kPlain)
    if (p.u == u) return std::string(p.text);
  return std::nullopt;
}

std::optional<std::string> fromUtf8(std::string_view s, char32_t* bad) {
  std::string out;
  out.reserve(s.size());
  // What was gathered before a failure is dropped. Empty input succeeds with an empty string,
  // which differs from nothing.
  if (!decodeUtf8(s, bad, [&](char32_t u) {
        auto b = fromUnicode(u);
        if (b) out += char(*b);
        return bool(b);
      }))
    return std::nullopt;
  return out;
}

std::optional<std::string> plainFromUtf8(std::string_view s, Source from, char32_t* bad) {
  std::string out;
  out.reserve(s.size());
  if (!decodeUtf8(s, bad, [&](char32_t u) {
        auto b = forFiles(u, from);
        if (b) out += *b;
        return bool(b);
      }))
    return std::nullopt;
  return out;
}

}  // namespace kivo::cp437
