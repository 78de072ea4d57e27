#include <gtest/gtest.h>

#include "runtime/base/cp437.h"
#include "runtime/base/dates.h"
#include "runtime/base/str.h"
#include "runtime/screen/screen.h"
#include "support/frames.h"

using namespace kivo;
using kivo::test::framed;

TEST(Cp437, UpperCoversAsciiAndAccentedPairs) {
  struct Case { uint8_t in, out; } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x87, 0x80}, {0x81, 0x9A}, {0xA4, 0xA5}, {0xE1, 0xE1}};
  for (auto c : cases) EXPECT_EQ(cp437::upper(c.in), c.out) << int(c.in);
}

TEST(Cp437, Utf8RoundTripAndRefusal) {
  std::string bytes = "Box \xC9\xCD\xBB sun \x0F mark \xFF";
  std::string u = cp437::toUtf8(bytes);
  EXPECT_NE(u.find("\xE2\x95\x94"), std::string::npos);  // U+2554 double top-left
  auto back = cp437::fromUtf8(u);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bytes);
  char32_t bad = 0;
  EXPECT_FALSE(cp437::fromUtf8("snow \xE2\x98\x83", &bad));  // U+2603 is not in CP437
  EXPECT_EQ(bad, char32_t(0x2603));
  EXPECT_FALSE(cp437::fromUtf8("\xC3"));  // cut UTF-8
}

// Only the shortest form of a character is UTF-8: an overlong "/" (C0 AF)
// must not pass a check for "/" and then be stored as one.
TEST(Cp437, Utf8AtTakesOnlyWellFormedSequences) {
  struct Case {
    std::string bytes;
    char32_t u;
    size_t len;
  } cases[] = {
      {"/", U'/', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},  // the replacement character itself is a character
      {"\xC0\xAF", 0xFFFD, 1},       // overlong "/"
      {"\xC1\xBF", 0xFFFD, 1},       // overlong DEL
      {"\xE0\x80\xAF", 0xFFFD, 1},   // overlong "/" in three bytes
      {"\xF0\x80\x80\xAF", 0xFFFD, 1},
      {"\xED\xA0\x80", 0xFFFD, 1},   // surrogate U+D800
      {"\xED\xBF\xBF", 0xFFFD, 1},   // surrogate U+DFFF
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // U+110000
      {"\xF7\xBF\xBF\xBF", 0xFFFD, 1},
      {"\xC3", 0xFFFD, 1},            // cut short at the end
      {"\xE2\x82", 0xFFFD, 1},
      {"\xE2\x82x", 0xFFFD, 1},      // cut short by another character
      {"\x80", 0xFFFD, 1},            // a continuation byte alone
      {"\xFF", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    size_t len = 0;
    EXPECT_EQ(cp437::utf8At(c.bytes, 0, &len), c.u) << testing::PrintToString(c.bytes);
    EXPECT_EQ(len, c.len) << testing::PrintToString(c.bytes);
    // The decoders built on it refuse the broken ones as broken UTF-8.
    if (c.len == 1 && c.u == 0xFFFD) {
      char32_t bad = 0;
      EXPECT_FALSE(cp437::plainFromUtf8("a" + c.bytes + "b", cp437::Source::Text, &bad))
          << testing::PrintToString(c.bytes);
      EXPECT_EQ(bad, char32_t(0xFFFD));
    }
  }
}

// Characters the code page lacks become their plain equivalents, typed or
// read from a text file; one with no equivalent is refused and named.  A
// non-breaking blank is a blank when typed and byte 255 in a text file.
TEST(Cp437, PlainEquivalents) {
  using cp437::Source;
  struct Case { const char* utf8; const char* typed; const char* text; } cases[] = {
      {"We can\u2019t attend \u2013 the fee is \u20AC50 (see \u201CNotes\u201D).",
       "We can't attend - the fee is EUR50 (see \"Notes\").", nullptr},
      {"\u2018a\u2019 \u2014 b\u2026", "'a' - b...", nullptr},
      {"Se\u00F1ora N\u00FA\u00F1ez", "Se\xA4ora N\xA3\xA4" "ez", nullptr},  // in the code page
      {"a\u00A0b", "a b", "a\xFF" "b"},
      {"thin\u2009blank", "thin blank", nullptr},
  };
  for (const auto& c : cases) {
    const char* text = c.text ? c.text : c.typed;
    auto typed = cp437::plainFromUtf8(c.utf8, Source::Typed);
    auto fromText = cp437::plainFromUtf8(c.utf8, Source::Text);
    ASSERT_TRUE(typed && fromText) << c.utf8;
    EXPECT_EQ(*typed, c.typed);
    EXPECT_EQ(*fromText, text);
  }
  for (char32_t refused : {char32_t(0x2603), char32_t(0x4E2D), char32_t(0x1F600)}) {
    char32_t bad = 0;
    std::string s = "ok ";
    cp437::appendUtf8(s, refused);
    EXPECT_FALSE(cp437::plainFromUtf8(s, Source::Typed, &bad));
    EXPECT_EQ(bad, refused);
    EXPECT_FALSE(cp437::forFiles(refused, Source::Text));
  }
  EXPECT_EQ(cp437::forFiles(0x2019, Source::Typed), "'");
  EXPECT_EQ(cp437::forFiles(0x00E9, Source::Typed), "\x82");  // é is the code page's own
}

TEST(Dates, SerialZeroIsSunday28December1800) {
  EXPECT_EQ(dateSerial(1800, 12, 28), 0);
  EXPECT_EQ(dateSerial(2026, 12, 22) % 7, 2);  // a Tuesday
  EXPECT_EQ(dateSerial(2026, 12, 27) % 7, 0);  // a Sunday: DOW record 7
  int y, m, d;
  serialToDate(dateSerial(2000, 2, 29), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
  EXPECT_EQ(longDate(dateSerial(2026, 3, 5)), "March 5, 2026");
}

TEST(Dates, TimeTexts) {
  auto clk = [](int h, int m, int s) { return (h * 3600 + m * 60 + s) * 100 + 1; };
  EXPECT_EQ(shortTime(clk(0, 5, 0)), "12:05AM");
  EXPECT_EQ(shortTime(clk(14, 30, 0)), "2:30PM");
  EXPECT_EQ(timeHMS(clk(9, 4, 7)), " 9:04:07");
}

TEST(Str, PadsCutsAndComparesWithoutCase) {
  Str<5> s("abcdefg");
  EXPECT_EQ(s.str(), "abcde");
  s = "ab";
  EXPECT_EQ(s.str(), "ab   ");
  EXPECT_EQ(s.clip(), "ab");
  EXPECT_TRUE(s.equalsNoCase("AB"));
  EXPECT_FALSE(s.equalsNoCase("ABC"));
}

TEST(Screen, SavedAreaRestoresWhatLayBeneath) {
  Screen sc;
  sc.show(5, 5, "under");
  {
    SavedArea w(sc, 4, 4, 3, 10);
    sc.blank(4, 4, 3, 10, 0x1E);
    sc.frame(4, 4, 3, 10, Frame::Double, 0x1E);
    EXPECT_TRUE(framed(sc, 4, 4, 3, 10, Frame::Double));
    EXPECT_EQ(sc.text(5, 5, 5), "     ");
  }
  EXPECT_EQ(sc.text(5, 5, 5), "under");
  EXPECT_EQ(sc.at(4, 4).ch, ' ');
}

TEST(Screen, ScrollUpAndDownBlankTheFreedRows) {
  Screen sc;
  for (int r = 1; r <= 4; ++r) sc.show(r, 1, std::string(1, char('0' + r)));
  sc.scroll(1, 1, 4, 1, 1);
  EXPECT_EQ(sc.text(1, 1, 1) + sc.text(4, 1, 1), "2 ");
  sc.scroll(1, 1, 4, 1, -2);
  EXPECT_EQ(sc.text(1, 1, 1) + sc.text(3, 1, 1), " 2");
}
