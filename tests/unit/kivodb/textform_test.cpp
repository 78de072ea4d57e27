#include <gtest/gtest.h>

#include <cstring>

#include "shared/data/records.h"
#include "shared/data/textform.h"

using namespace kivo;
using namespace kivo::data;

TEST(Csv, ParsesQuotingLineEndsAndMark) {
  struct Case {
    const char* text;
    std::vector<CsvRow> rows;
  } cases[] = {
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"\xEF\xBB\xBFx\n", {{"x"}}},
      {"\"a,b\",\"say \"\"hi\"\"\",\n", {{"a,b", "say \"hi\"", ""}}},
      {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
      {",\n", {{"", ""}}},
  };
  for (const auto& c : cases) {
    std::vector<CsvRow> rows;
    std::string err;
    ASSERT_TRUE(parseCsv(c.text, rows, &err)) << c.text << ": " << err;
    EXPECT_EQ(rows, c.rows) << c.text;
  }
  for (const char* bad : {"\"open\n", "a\"b\n", "\"x\"y\n"}) {
    std::vector<CsvRow> rows;
    std::string err;
    EXPECT_FALSE(parseCsv(bad, rows, &err)) << bad;
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
  }
}

TEST(Csv, LinesQuoteOnlyWhatNeedsIt) {
  EXPECT_EQ(csvLine({"a", "b c", "d,e", "say \"x\"", " lead", ""}),
            "a,b c,\"d,e\",\"say \"\"x\"\"\",\" lead\",\r\n");
  std::vector<CsvRow> rows;
  CsvRow row = {"x,y", "\"", "multi\nline", " pad "};
  ASSERT_TRUE(parseCsv(csvLine(row), rows, nullptr));
  EXPECT_EQ(rows, std::vector<CsvRow>{row});
}

TEST(RecordText, MemberWithNotesRoundTripsThroughText) {
  RecordText rt(mnamesDecl());
  MNA_RECORD r{};
  MNA_NOTES n{};
  r.LNAME = "Hern\xA0ndez";  // CP437 0xA0 is a-acute
  r.FNAME = "Jos\x82";
  r.MCODE = "PRAL";
  r.ZIP4 = -7;
  n.LINE[0] = "line one  ";
  n.LINE[2] = "after | gap";
  CsvRow text = rt.encode(&r, &n);
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0], "Hern\u00e1ndez");
  EXPECT_EQ(text[1], "Jos\u00e9");
  EXPECT_EQ(text[23], "-7");
  EXPECT_EQ(text[24], "line one||after | gap");  // a | inside a line cannot survive
  ASSERT_FALSE(rt.bind(rt.header()));
  MNA_RECORD back{};
  MNA_NOTES backNotes{};
  text[24] = "line one||after gap";
  n.LINE[2] = "after gap";
  ASSERT_FALSE(rt.decode(text, 2, &back, &backNotes));
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  EXPECT_EQ(std::memcmp(&backNotes, &n, sizeof n), 0);
}

TEST(RecordText, NumbersArraysAndTheParagraphMark) {
  RecordText top(topicsDecl());
  TOP_RECORD t{};
  t.TOPIC = "x";
  t.TNR = 255;
  t.ST_MAP[0] = -1;
  t.ST_MAP[3] = 2147483647;
  CsvRow text = top.encode(&t, nullptr);
  EXPECT_EQ(text[1], "255");
  EXPECT_EQ(text[4], "-1;0;0;2147483647");
  TOP_RECORD back{};
  ASSERT_FALSE(top.decode(text, 2, &back, nullptr));
  EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);

  RecordText let(lettersDecl());
  LET_RECORD l{};
  LET_LTEXT body{};
  l.LCODE = "1";
  body.LINE[0] = "End of a paragraph.\xFF";
  body.LINE[1] = "\xFF";
  text = let.encode(&l, &body);
  EXPECT_EQ(text[2], "End of a paragraph.\u00a0|\u00a0");
  LET_LTEXT again{};
  LET_RECORD l2{};
  ASSERT_FALSE(let.decode(text, 2, &l2, &again));
  EXPECT_EQ(std::memcmp(&again, &body, sizeof body), 0);
  EXPECT_EQ(uint8_t(again.LINE[0][19]), 255);
}

// A value with characters the code page lacks is loaded with their plain
// equivalents (the same table as typing); a non-breaking blank in the notes
// stays the byte 255 the dump writes it for.
TEST(RecordText, LoadsPlainEquivalents) {
  RecordText rt(mnamesDecl());
  ASSERT_FALSE(rt.bind({"LNAME", "ZIP4", "NOTES", "RECNO"}));
  MNA_RECORD r;
  MNA_NOTES n;
  ASSERT_FALSE(rt.decode({"O\u2019Rourke", "0", "fee \u20AC50 \u2013 \u201Cok\u201D\u2026\u00A0", "1"}, 2, &r, &n));
  EXPECT_EQ(r.LNAME.clip(), "O'Rourke");
  const std::string notes(reinterpret_cast<const char*>(&n), 20);
  EXPECT_EQ(notes, "fee EUR50 - \"ok\"...\xFF");
}

TEST(RecordText, RefusesBadValuesNamingFieldAndReason) {
  RecordText rt(mnamesDecl());
  ASSERT_FALSE(rt.bind({"LNAME", "ZIP4", "NOTES", "RECNO"}));
  std::string longLine(51, 'x');
  std::string twelveLines;
  for (int i = 0; i < 12; ++i) twelveLines += i ? "|x" : "x";
  struct Case {
    CsvRow row;
    const char* field;
    const char* reason;
  } cases[] = {
      {{"Fourteen chars", "0", "", "1"}, "LNAME", "longer than its 13"},
      {{"Snow \u2603", "0", "", "1"}, "LNAME", "not in the PC character set"},
      {{"x", "40000", "", "1"}, "ZIP4", "whole number from -32768 to 32767"},
      {{"x", "12a", "", "1"}, "ZIP4", "not a whole number"},
      {{"x", "0", "ok|" + longLine, "1"}, "NOTES", "line 2 is 51 characters"},
      {{"x", "0", twelveLines, "1"}, "NOTES", "more than 11 lines"},
      {{"x", "0", "", "1", "extra"}, "", "more values"},
      {{"x", "0"}, "", "fewer values (2) than header columns (4): the row is cut short"},
  };
  for (const auto& c : cases) {
    MNA_RECORD r;
    MNA_NOTES n;
    auto e = rt.decode(c.row, 7, &r, &n);
    ASSERT_TRUE(e) << c.reason;
    EXPECT_EQ(e->row, 7u);
    EXPECT_EQ(e->field, c.field);
    EXPECT_NE(e->reason.find(c.reason), std::string::npos) << e->reason;
    EXPECT_EQ(e->message().rfind("row 7", 0), 0u);
  }
  // Header problems are row 1.
  for (CsvRow header : {CsvRow{"LNAME", "SURNAME"}, CsvRow{"LNAME", "lname"}}) {
    auto e = rt.bind(header);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->row, 1u);
    EXPECT_FALSE(e->field.empty());
  }
}

TEST(RecordText, MissingColumnsStayBlankAndTheOrderIsFree) {
  RecordText rt(cnamesDecl());
  ASSERT_FALSE(rt.bind({"BODY", "CCODE"}));
  CNA_RECORD r;
  ASSERT_FALSE(rt.decode({"S", "1A."}, 2, &r, nullptr));
  EXPECT_EQ(r.CCODE.clip(), "1A.");
  EXPECT_EQ(r.BODY.clip(), "S");
  EXPECT_TRUE(r.CNAME.isBlank());
  EXPECT_TRUE(r.MAIN.isBlank());
}

TEST(ShownText, ControlCharactersAreEscapedAndLongTextIsCut) {
  struct Case {
    std::string text;
    size_t max;
    bool keepNewlines;
    std::string shown;
  } cases[] = {
      {"plain", 40, false, "plain"},
      {"Hern\u00e1ndez \u2603", 40, false, "Hern\u00e1ndez \u2603"},
      {"a\x1b[2Jb", 40, false, "a\\x1B[2Jb"},
      {"tab\there\x7f", 40, false, "tab\\x09here\\x7F"},
      {"line\nbreak", 40, false, "line\\x0Abreak"},
      {"line\nbreak", 40, true, "line\nbreak"},
      {"csi \xC2\x9B" "31m", 40, false, "csi \\u009B31m"},
      {"bad \xFF\xFE utf", 40, false, "bad \\xFF\\xFE utf"},
      {"evil\u202Etxt.exe", 40, false, "evil\\u202Etxt.exe"},
      {std::string(100, 'x'), 40, false, std::string(40, 'x') + "... (100 characters)"},
      {"\u00e9\u00e9\u00e9\u00e9", 2, false, "\u00e9\u00e9... (4 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text, c.max, c.keepNewlines), c.shown) << c.text;
  EXPECT_EQ(quotedValue(std::string(1000000, 'y')), "\"" + std::string(40, 'y') + "... (1000000 characters)\"");
}
