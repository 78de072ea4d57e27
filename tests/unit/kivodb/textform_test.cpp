/*
 * Checks the path data takes between CSV files, the program's packed records and the messages
 * shown to a user. Text is parsed to rows, whole or from a stream in pieces, and checked for
 * broken UTF-8. A RecordText built on a file's declaration then turns a row into record bytes
 * (decode) and back (encode), after bind has matched the header's columns to fields. A fault comes
 * back as an optional holding its place and reason, so ASSERT_FALSE on a bind or decode means it
 * went well. Most tests are tables of inputs with the rows, bytes or piece of message expected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

#include "shared/data/records.h"
#include "shared/data/textform.h"

using namespace kivo;
using namespace kivo::data;

// The accepted forms: CRLF or LF ends, a last line without an end, and a UTF-8 byte order mark
// that must not become part of the first field. A comma always separates two fields, so "," alone
// is a row of two empty ones.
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
  // Three ways to misuse a quote: a field never closed, a quote inside a field that did not begin
  // with one, and text after the closing quote. The message must give the line.
  for (const char* bad : {"\"open\n", "a\"b\n", "\"x\"y\n"}) {
    std::vector<CsvRow> rows;
    std::string err;
    EXPECT_FALSE(parseCsv(bad, rows, &err)) << bad;
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
  }
}

// An empty line is a row of no fields; a quoted empty value is a row of one
// empty field, and a lone empty value is written that way.
TEST(Csv, AnEmptyLineIsNoValueAndQuotesMakeOne) {
  struct Case {
    const char* text;
    std::vector<CsvRow> rows;
  } cases[] = {
      {"DAY\nMon\n\nWed\n", {{"DAY"}, {"Mon"}, {}, {"Wed"}}},
      {"DAY\nMon\n\"\"\nWed\n", {{"DAY"}, {"Mon"}, {""}, {"Wed"}}},
      {"DAY\r\n\"\"\r\n\r\n", {{"DAY"}, {""}, {}}},
  };
  for (const auto& c : cases) {
    std::vector<CsvRow> rows;
    std::string err;
    ASSERT_TRUE(parseCsv(c.text, rows, &err)) << c.text << ": " << err;
    EXPECT_EQ(rows, c.rows) << c.text;
  }
  // A lone empty value needs its quotes: written bare, the line would be just its CRLF and read
  // back as a row of no fields.
  EXPECT_EQ(csvLine({""}), "\"\"\r\n");
  std::vector<CsvRow> rows;
  ASSERT_TRUE(parseCsv(csvLine({"DAY"}) + csvLine({""}) + csvLine({"Tue"}), rows, nullptr));
  EXPECT_EQ(rows, (std::vector<CsvRow>{{"DAY"}, {""}, {"Tue"}}));
}

// Text that is not UTF-8 is found at its line and column (in characters),
// with what is wrong with it.
TEST(Csv, BrokenUtf8IsFoundWhereItIs) {
  // Columns count characters, not bytes: in the second case two accented letters take four bytes,
  // yet the fault after them is at column 3. A sequence cut short is reported where it begins,
  // whether the text ends there or another character follows.
  struct Case {
    std::string text;
    size_t line, column;
    const char* reason;
  } cases[] = {
      {"LCODE,LDESC\n1,a\xC0\xAF\n", 2, 4, "\\xC0\\xAF is an overlong form of \"/\""},
      {"A\n\u00e9\u00e9\xE0\x80\xAF\n", 2, 3, "\\xE0\\x80\\xAF is an overlong form of \"/\""},
      {"A\nB\nx\xED\xA0\x80\n", 3, 2, "\\xED\\xA0\\x80 is a surrogate (U+D800)"},
      {"x\xF4\x90\x80\x80", 1, 2, "past U+10FFFF"},
      {"ab\xE2\x82", 1, 3, "the character that \\xE2 begins is cut short"},
      {"ab\xE2\x82,c\n", 1, 3, "cut short"},
      {"\x80", 1, 1, "the byte \\x80 starts no character"},
      {"ok\n\xFF", 2, 1, "the byte \\xFF starts no character"},
  };
  for (const auto& c : cases) {
    auto f = firstBrokenUtf8(c.text);
    ASSERT_TRUE(f) << testing::PrintToString(c.text);
    EXPECT_EQ(f->line, c.line) << testing::PrintToString(c.text);
    EXPECT_EQ(f->column, c.column) << testing::PrintToString(c.text);
    EXPECT_NE(f->reason.find(c.reason), std::string::npos) << f->reason;
  }
  // The last text holds U+FFFD, properly encoded. It is a valid character, although decoders often
  // put it in the place of broken bytes, so finding it is no fault.
  for (const char* good : {"", "plain\n", "\u00e9\u20ac\U0001F600\xEF\xBF\xBD\n"})
    EXPECT_FALSE(firstBrokenUtf8(good)) << good;
}

// A file looked at in pieces: a character across the end of a piece is
// whole, and a fault far in is found at the line and column of the text.
TEST(Csv, BrokenUtf8InAStreamIsFoundAsInTheWholeText) {
  // The characters repeat in groups of 3 + 2 bytes, so leads of 0 to 3 bytes shift the pattern
  // against any fixed piece end. Across the four runs such an end falls inside a character at
  // least twice.
  for (const std::string lead : {"", "x", "xy", "xyz"}) {
    std::string text = lead;
    for (int i = 0; i < 50000; ++i) text += i % 2 ? "\u00e9" : "\u20ac";  // 2 and 3 bytes
    std::istringstream good(text);
    EXPECT_FALSE(firstBrokenUtf8(good)) << lead.size();
    text += "\nab\xC0\xAF\n";
    std::istringstream bad(text);
    const auto f = firstBrokenUtf8(bad), whole = firstBrokenUtf8(std::string_view(text));
    ASSERT_TRUE(f && whole);
    EXPECT_EQ(f->line, 2u);
    EXPECT_EQ(f->column, 3u);
    EXPECT_EQ(f->reason, whole->reason);
  }
}

// A file is read in pieces: rows, quoted fields with line ends and quotes,
// and errors come out as from the whole text, wherever a piece ends.
TEST(Csv, ReadFromAStreamInPiecesGivesTheRowsOfTheWholeText) {
  std::string text = "\xEF\xBB\xBFname,note\r\n";
  // Every third row, beginning with row 0, has a quoted note with a comma, doubled quotes and a
  // line end inside, so that piece ends have a chance to fall within quoted fields as well as
  // plain ones.
  for (int i = 0; i < 20000; ++i)
    text += "n" + std::to_string(i) + (i % 3 ? ",plain\n" : ",\"quoted, \"\"with\"\"\nline end\"\r\n");
  ASSERT_GT(text.size(), 4u << 16);  // several pieces
  std::vector<CsvRow> whole;
  std::string err;
  ASSERT_TRUE(parseCsv(text, whole, &err)) << err;
  // The header and 20000 data rows; the line ends inside quotes must not add rows.
  ASSERT_EQ(whole.size(), 20001u);
  EXPECT_EQ(whole[0], (CsvRow{"name", "note"}));
  EXPECT_EQ(whole[1], (CsvRow{"n0", "quoted, \"with\"\nline end"}));
  std::istringstream in(text);
  CsvReader reader(in);
  std::vector<CsvRow> streamed;
  // next returns false both at the end of the input and on an error, so failed() has to be asked
  // afterwards to tell a complete read from a broken one.
  for (CsvRow row; reader.next(row, &err);) streamed.push_back(row);
  EXPECT_FALSE(reader.failed()) << err;
  EXPECT_EQ(streamed, whole);
  // A quoted field left open at the very end, far into the file.
  std::istringstream cut(text + "last,\"open");
  CsvReader broken(cut);
  size_t rows = 0;
  for (CsvRow row; broken.next(row, &err);) ++rows;
  EXPECT_TRUE(broken.failed());
  // The rows before the fault are still handed out, and the unfinished one is not. A caller that
  // acts on rows as they come has therefore seen 20001 of them before it learns of the error.
  EXPECT_EQ(rows, 20001u);
  EXPECT_NE(err.find("line 26669: quoted field not closed"), std::string::npos) << err;
}

// A comma, a quote, a line end or a blank at the edge calls for quotes; a blank between words does
// not. The empty last value stays bare here, since the comma before it already shows that it
// exists.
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
  // The lines of the notes are joined by "|". Blanks at the end of a line are dropped, the blank
  // second line stays as an empty piece so the third keeps its place, and the blank lines after
  // the last used one are left out.
  EXPECT_EQ(text[24], "line one||after | gap");  // a | inside a line cannot survive
  ASSERT_FALSE(rt.bind(rt.header()));
  MNA_RECORD back{};
  MNA_NOTES backNotes{};
  // The bar within the third line would be read as a line break, so text and expected notes are
  // both changed to a value without one before the round trip.
  text[24] = "line one||after gap";
  n.LINE[2] = "after gap";
  ASSERT_FALSE(rt.decode(text, 2, &back, &backNotes));
  // Whole records are compared byte by byte, so fields the test never set, and the blanks the text
  // dropped at a line's end, must come back exactly too.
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
  // Without a bind, decode takes the columns in the order encode writes them.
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
  // The sentence has 19 characters, so the mark is at index 19. The cast matters because a plain
  // char may be signed, and byte 255 would then compare as -1.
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
  // The notes are read as raw bytes to see the stored form. One character may become several: the
  // euro sign turns into EUR and the ellipsis into three dots, which brings the text to exactly 20
  // bytes, the last being 255.
  const std::string notes(reinterpret_cast<const char*>(&n), 20);
  EXPECT_EQ(notes, "fee EUR50 - \"ok\"...\xFF");
}

// Values just past a limit (14 characters for 13, 12 note lines for 11) and values of the wrong
// kind must name their field. A row with too many or too few values has no single field at fault,
// so its field is empty. The row number is the caller's, passed in as 7 and handed back in the
// error.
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
    // A name the file does not have and a name given again in small letters are both refused
    // before any row is read.
    auto e = rt.bind(header);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->row, 1u);
    EXPECT_FALSE(e->field.empty());
  }
}

// A number is digits after at most one sign, with nothing around them, as
// dump writes it; a LONG DIM(4) is exactly four of them joined by ";".  The
// empty value is 0 (a column left empty).
TEST(RecordText, NumbersAreDigitsAfterOneSign) {
  // Binding only the columns under test keeps the rows below short, since a row must have as many
  // values as the bound header has columns.
  RecordText top(topicsDecl());
  ASSERT_FALSE(top.bind({"TOPIC", "TNR", "ST_MAP"}));
  RecordText mas(mast1Decl());
  ASSERT_FALSE(mas.bind({"FIELD1"}));
  RecordText mna(mnamesDecl());
  ASSERT_FALSE(mna.bind({"ZIP4"}));
  struct Good {
    RecordText* rt;
    const char* value;
    int32_t want;
  } good[] = {
      {&mas, "5", 5},          {&mas, "+5", 5},
      {&mas, "-5", -5},        {&mas, "0", 0},
      {&mas, "", 0},           {&mas, "-2147483648", std::numeric_limits<int32_t>::min()},
      {&mas, "2147483647", 2147483647},
      {&mna, "-32768", -32768}, {&mna, "007", 7},
  };
  for (const auto& g : good) {
    MAS_RECORD m{};
    MNA_RECORD n{};
    if (g.rt == &mas) {
      ASSERT_FALSE(mas.decode({g.value}, 2, &m, nullptr)) << g.value;
      EXPECT_EQ(int32_t(m.FIELD1), g.want) << g.value;
    } else {
      ASSERT_FALSE(mna.decode({g.value}, 2, &n, nullptr)) << g.value;
      EXPECT_EQ(int16_t(n.ZIP4), g.want) << g.value;
    }
  }
  // Near misses of the accepted forms. A single blank is not the empty value and is refused, and
  // an empty piece in a list is not 0, so "1;2;3;" fails although it has three semicolons. Where
  // blanks are the only trouble, the message says so.
  struct Bad {
    RecordText* rt;
    CsvRow row;
    const char* field;
    const char* reason;
  } bad[] = {
      {&mas, {"+-5"}, "FIELD1", "not a whole number"},
      {&mas, {"--5"}, "FIELD1", "not a whole number"},
      {&mas, {"-+5"}, "FIELD1", "not a whole number"},
      {&mas, {"5-"}, "FIELD1", "not a whole number"},
      {&mas, {"+"}, "FIELD1", "not a whole number"},
      {&mas, {"-"}, "FIELD1", "not a whole number"},
      {&mas, {" 5"}, "FIELD1", "(it has blanks around it)"},
      {&mas, {"5 "}, "FIELD1", "(it has blanks around it)"},
      {&mas, {" "}, "FIELD1", "not a whole number"},
      {&mas, {"0x10"}, "FIELD1", "not a whole number"},
      {&mas, {"1e3"}, "FIELD1", "not a whole number"},
      {&mas, {"2147483648"}, "FIELD1", "from -2147483648 to 2147483647"},
      {&mna, {"+-5"}, "ZIP4", "from -32768 to 32767"},
      {&mna, {" 5"}, "ZIP4", "(it has blanks around it)"},
      {&top, {"x", "+-5", ""}, "TNR", "from 0 to 255"},
      {&top, {"x", "-1", ""}, "TNR", "from 0 to 255"},
      {&top, {"x", "1", "1;;3;4"}, "ST_MAP", "is not 4 whole numbers joined by ;"},
      {&top, {"x", "1", "1;2;3"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", "1;2;3;4;5"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", "1;2;3;"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", ";1;2;3"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", "+-5;0;0;0"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", "--5;0;0;0"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", "5-;0;0;0"}, "ST_MAP", "is not 4 whole numbers"},
      {&top, {"x", "1", "1; 2;3;4"}, "ST_MAP", "(one has blanks around it)"},
      {&top, {"x", "1", " "}, "ST_MAP", "is not 4 whole numbers"},
  };
  for (const auto& b : bad) {
    // The three files have records of different sizes, so the buffer is sized from the declaration
    // of the one being decoded.
    std::vector<uint8_t> rec(b.rt->decl().recordSize);
    auto e = b.rt->decode(b.row, 5, rec.data(), nullptr);
    ASSERT_TRUE(e) << b.row.back();
    EXPECT_EQ(e->field, b.field) << b.row.back();
    EXPECT_NE(e->reason.find(b.reason), std::string::npos) << e->reason;
  }
  // What is written is read back: the extremes of each kind.
  TOP_RECORD t{};
  t.TOPIC = "x";
  t.TNR = 255;
  t.ST_MAP[0] = std::numeric_limits<int32_t>::min();
  t.ST_MAP[1] = -1;
  t.ST_MAP[3] = std::numeric_limits<int32_t>::max();
  // A fresh RecordText, because top is bound to three columns and would refuse the full row that
  // encode writes.
  RecordText all(topicsDecl());
  TOP_RECORD back{};
  ASSERT_FALSE(all.decode(all.encode(&t, nullptr), 2, &back, nullptr));
  EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
  // back still holds the extremes from the decode before, so the zeros checked below show that an
  // empty list is written over old numbers and not skipped.
  ASSERT_FALSE(top.decode({"y", "0", ""}, 2, &back, nullptr));
  // Copies: the packed record's numbers are not aligned for a reference.
  const int32_t first = back.ST_MAP[0], last = back.ST_MAP[3];
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

// Values follow the order of the bound header, not that of the record, and fields without a column
// read as blank afterwards.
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

// Control characters, broken bytes and the mark that reverses text direction come out as visible
// escapes, so a value cannot disturb the terminal or disguise itself. The limit counts characters,
// not bytes: four accented letters cut at 2 keep two whole letters. Line ends survive only when
// asked for.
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
  // With no limit passed the value is cut at 40 characters, and the closing quote comes after the
  // note of the full length.
  EXPECT_EQ(quotedValue(std::string(1000000, 'y')), "\"" + std::string(40, 'y') + "... (1000000 characters)\"");
}
