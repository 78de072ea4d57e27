// The letters as bytes: the report file a print run writes, against the
// page layout (printed line and column of every slot).
#include "fixture.h"

namespace kivo::test {
namespace {

using report::layOutPages;
using report::PrintedPage;

// The bytes that close a page, with the form feed just before the last CR. Every expectation about
// where a page ends is built on this one string.
const std::string kFooter = "\r\n\r\f\r";

// Printed line n of a page (1-based), blanks at the end dropped.
std::string line(const PrintedPage& p, size_t n) {
  // A line past the end of the page reads as empty, so an expected "" holds both for a blank line
  // and for a page that stops earlier.
  if (n == 0 || n > p.lines.size()) return "";
  std::string l = p.lines[n - 1];
  while (!l.empty() && l.back() == ' ') l.pop_back();
  return l;
}
// Columns count from 1, so at(8, x) puts seven blanks in front of x. The column must be at least
// 1, as col - 1 is turned into an unsigned length.
std::string at(int col, const std::string& text) { return std::string(size_t(col - 1), ' ') + text; }

using ReportBytes = LettersFixture;

// The only member carries the tag "N", so the run has nobody to write to. It must stop at the
// notice, before the progress window, the report file and the destination menu.
TEST_F(ReportBytes, NoMemberTaggedIsToldAndNothingIsBuilt) {
  addMember("Untagged", "Una", "H", 1, "N");
  term.keysLater({Enter});
  LPRINT(k);
  EXPECT_TRUE(shown(term.frames, "No members are tagged."));
  EXPECT_TRUE(shown(term.frames, "Tag them in Letters, Tag/Untag Members."));
  EXPECT_FALSE(shown(term.shots, "Building report ...."));
  EXPECT_FALSE(shown(term.frames, "Send report to:"));
  EXPECT_FALSE(fs::exists(dir / "device.prn"));
  EXPECT_EQ(rt.KEYCODE(), Esc);  // the Enter that closed the notice prints nothing
  EXPECT_EQ(k.RPT_DEVICE.clip(), "device.prn");
}

// Fixes every byte of a one-page report, including CRs and padding blanks, which the line-by-line
// checks below cannot see because they drop blanks at the end.
TEST_F(ReportBytes, OneLetterByteForByte) {
  setLetter({"First line.", "", "Third line."});
  addMember("Smith", "John", "S", 1234);
  const std::string b10(10, ' '), b7(7, ' '), b29(29, ' ');
  // Fills a slot to its fixed width; resize would also cut a longer text.
  auto pad = [](std::string s, size_t n) { s.resize(n, ' '); return s; };
  const std::string expected =
      "\r\r"  // the file's first CR and the page header
      "\n\n\n"
      "\r" + b10 + pad(std::string(19, ' ') + "Friends of the Library", 60) + "\n"
      "\r" + b10 + pad(std::string(23, ' ') + "12 Main Street", 60) + "\n"
      "\r" + b10 + pad(std::string(19, ' ') + "Springfield, IL 62701", 60) + "\n\n\n\n\n\n"
      "\r" + b7 + pad("March 3, 2027", 21) + "\n\n\n\n"
      "\r" + b7 + pad("Hon. John Smith", 40) + "\n"
      "\r" + b7 + pad("United States Senate", 40) + "\n"
      "\r" + b7 + pad("Washington, DC   20510-1234", 40) + "\n\n\n\n"
      "\r" + b7 + pad("Hon. John Smith:", 40) + "\n\n"
      "\r" + b7 + pad("First line.", 66) + "\r\n\r" +
      b7 + pad("", 66) + "\r\n\r" +
      b7 + pad("Third line.", 66) + "\r\n\r"
      "\n\r" + b29 + pad("Sincerely,", 20) + "\n\n\n"
      "\r" + b29 + pad("Pat Writer", 30) + "\r\n\n\r"
      "\r" + kFooter;
  EXPECT_EQ(printToDisk(), expected);
}

// Each case prepares members, stationery or letter text, then checks the pages by printed line and
// column. The loop at the end puts the defaults back before each setUp, so a case states only what
// differs from them.
TEST_F(ReportBytes, SlotsAtTheirPrintedLines) {
  struct Case {
    std::string what;
    std::function<void(LettersFixture&)> setUp;
    std::function<void(const std::vector<PrintedPage>&)> check;
  };
  std::vector<std::string> forty;
  for (int n = 1; n <= 40; ++n) forty.push_back("Text line " + std::to_string(n));
  // One byte of value 255, the paragraph mark that a letter line can hold.
  const std::string mark(1, char(255));
  const Case cases[] = {
      {"a representative gets the House line and ZIP, with ZIP+4 zero-filled",
       [](LettersFixture& f) { f.addMember("Jones", "Mary", "H", 501); },
       [](const std::vector<PrintedPage>& p) {
         ASSERT_EQ(p.size(), 1u);
         for (int n = 1; n <= 3; ++n) EXPECT_EQ(line(p[0], size_t(n)), "");
         EXPECT_EQ(line(p[0], 4), at(30, "Friends of the Library"));
         EXPECT_EQ(line(p[0], 12), at(8, "March 3, 2027"));
         EXPECT_EQ(line(p[0], 16), at(8, "Hon. Mary Jones"));
         EXPECT_EQ(line(p[0], 17), at(8, "House of Representatives"));
         EXPECT_EQ(line(p[0], 18), at(8, "Washington, DC   20515-0501"));
         EXPECT_EQ(line(p[0], 22), at(8, "Hon. Mary Jones:"));
         EXPECT_EQ(line(p[0], 24), at(8, "Line one of the letter."));
         // The closing follows the text: "Sincerely," stands two lines below the last text line,
         // here 24 + 2, and the signature three lines below that.
         EXPECT_EQ(line(p[0], 26), at(30, "Sincerely,"));
         EXPECT_EQ(line(p[0], 29), at(30, "Pat Writer"));
       }},
      {"a body other than S counts as the House",
       [](LettersFixture& f) { f.addMember("Delegate", "Dee", "X", 7); },
       [](const std::vector<PrintedPage>& p) {
         EXPECT_EQ(line(p[0], 17), at(8, "House of Representatives"));
         EXPECT_EQ(line(p[0], 18), at(8, "Washington, DC   20515-0007"));
       }},
      {"no first name: two blanks between title and last name",
       [](LettersFixture& f) { f.addMember("Cher", "", "S", 0); },
       [](const std::vector<PrintedPage>& p) {
         // The blanks on both sides of the first name stay when the name is empty, in the address
         // and in the salutation alike.
         EXPECT_EQ(line(p[0], 16), at(8, "Hon.  Cher"));
         EXPECT_EQ(line(p[0], 22), at(8, "Hon.  Cher:"));
         EXPECT_EQ(line(p[0], 18), at(8, "Washington, DC   20510"));  // a +4 of 0 is none
       }},
      {"the longest name fits; a city line over 40 is cut at 40",
       [](LettersFixture& f) {
         // Title 9, first name 14 and last name 13 with two blanks make 38 characters, or 39 with
         // the colon of the salutation, so both fit the 40-column slot.
         f.k.MAS.TITLE = "Honorable";
         f.k.MAS.LINE3 = "Washington, District of Columb";  // 30: the city line is 43
         f.k.MAST1.file.put();
         f.addMember("Abcdefghijklm", "Nopqrstuvwxyzz", "H", 1);
       },
       [](const std::vector<PrintedPage>& p) {
         EXPECT_EQ(line(p[0], 16), at(8, "Honorable Nopqrstuvwxyzz Abcdefghijklm"));
         EXPECT_EQ(line(p[0], 22), at(8, "Honorable Nopqrstuvwxyzz Abcdefghijklm:"));
         // 30 characters of city, three blanks and "20515-0001" make 43; the slot keeps 40, so the
         // last three digits go.
         EXPECT_EQ(line(p[0], 18), at(8, "Washington, District of Columb   20515-0"));
       }},
      {"a blank line 1 still prints as line 24",
       [](LettersFixture& f) {
         f.setLetter({"", "Second."});
         f.addMember("A", "B", "H", 1);
       },
       [](const std::vector<PrintedPage>& p) {
         EXPECT_EQ(line(p[0], 24), "");
         EXPECT_EQ(line(p[0], 25), at(8, "Second."));
         EXPECT_EQ(line(p[0], 27), at(30, "Sincerely,"));
       }},
      {"text on line 40 prints all forty lines, blank ones inside too",
       [&](LettersFixture& f) {
         auto t = forty;
         t[9] = "";
         t[10] = "";
         f.setLetter(t);
         f.addMember("A", "B", "H", 1);
       },
       [](const std::vector<PrintedPage>& p) {
         EXPECT_EQ(line(p[0], 24), at(8, "Text line 1"));
         EXPECT_EQ(line(p[0], 33), "");
         EXPECT_EQ(line(p[0], 34), "");
         EXPECT_EQ(line(p[0], 35), at(8, "Text line 12"));
         EXPECT_EQ(line(p[0], 63), at(8, "Text line 40"));
         EXPECT_EQ(line(p[0], 65), at(30, "Sincerely,"));
         EXPECT_EQ(line(p[0], 68), at(30, "Pat Writer"));
       }},
      {"only line 1: lines 2 to 40 blank print nothing more",
       [](LettersFixture& f) {
         f.setLetter({"Only."});
         f.addMember("A", "B", "H", 1);
       },
       [](const std::vector<PrintedPage>& p) {
         EXPECT_EQ(line(p[0], 24), at(8, "Only."));
         EXPECT_EQ(line(p[0], 25), "");
         EXPECT_EQ(line(p[0], 26), at(30, "Sincerely,"));
       }},
      {"a line holding only a paragraph mark is not blank and is written as it is",
       [&](LettersFixture& f) {
         f.setLetter({"Para." + mark, "", mark});
         f.addMember("A", "B", "H", 1);
       },
       [&](const std::vector<PrintedPage>& p) {
         EXPECT_EQ(line(p[0], 24), at(8, "Para." + mark));
         EXPECT_EQ(line(p[0], 25), "");
         EXPECT_EQ(line(p[0], 26), at(8, mark));
         EXPECT_EQ(line(p[0], 28), at(30, "Sincerely,"));
       }},
      {"two members, two pages, in last-name order, untagged ones left out",
       [](LettersFixture& f) {
         f.addMember("Zeta", "Zed", "H", 1);
         f.addMember("Mid", "Not", "H", 1, "N");
         // The small first letter shows that the order ignores case: by byte value "alpha" would
         // come after "Zeta".
         f.addMember("alpha", "Al", "S", 2);
       },
       [](const std::vector<PrintedPage>& p) {
         ASSERT_EQ(p.size(), 2u);
         EXPECT_EQ(line(p[0], 16), at(8, "Hon. Al alpha"));
         EXPECT_EQ(line(p[1], 16), at(8, "Hon. Zed Zeta"));
         EXPECT_EQ(line(p[1], 4), at(30, "Friends of the Library"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the member file anew; members left from the case before would add pages of their own.
    k.MNAMES.file.create();
    // The stationery is a stored record, so it is read, set back and written again. Without this
    // the "Honorable" case would carry over into the ones after it.
    k.MAST1.file.get(1);
    k.MAS.TITLE = "Hon.";
    k.MAS.LINE3 = "Washington, DC";
    k.MAST1.file.put();
    setLetter({"Line one of the letter."});
    // Runs after the defaults are in place, so a case can replace the letter text or the
    // stationery.
    c.setUp(*this);
    const std::string bytes = printToDisk();
    c.check(layOutPages(bytes));
    EXPECT_EQ(k.RPT_DEVICE.clip(), "device.prn");
  }
}

// The slot checks see pages already split, so the bytes where one letter ends and the next begins
// are compared here directly.
TEST_F(ReportBytes, PageBoundaryBytesBetweenTwoLetters) {
  addMember("One", "A", "H", 1);
  addMember("Two", "B", "H", 1);
  const std::string bytes = printToDisk();
  // The signature slot, ten characters padded to 30, with the line ends after it. Its first
  // occurrence belongs to the first letter.
  const std::string sig = "Pat Writer" + std::string(20, ' ') + "\r\n\n\r";
  const size_t first = bytes.find(sig);
  ASSERT_NE(first, std::string::npos);
  // The first page ends with the footer; the second begins with the header
  // CR before its three empty lines.
  EXPECT_EQ(bytes.substr(first + sig.size(), kFooter.size() + 4), kFooter + "\r\n\n\n");
  // After the last letter one more CR comes before the footer, unlike between two letters, where
  // the footer follows the signature bytes at once.
  EXPECT_EQ(bytes.substr(bytes.size() - sig.size() - 1 - kFooter.size()), sig + "\r" + kFooter);
}

// A run that added to an old report would give two pages the second time and differ from the
// first.
TEST_F(ReportBytes, TwiceInARowStartsEmpty) {
  addMember("One", "A", "H", 1);
  const std::string first = printToDisk();
  const std::string second = printToDisk();
  EXPECT_EQ(first, second);
  EXPECT_EQ(layOutPages(second).size(), 1u);
}

// A build that is broken off still leaves whole bytes to look at: the pages so far, closed with a
// footer. Esc and CtrlEsc must behave alike, and the key used is what KEYCODE reports.
TEST_F(ReportBytes, EscWhileBuildingLeavesThePartialFileAndNoMenu) {
  // Six letters are enough for the second look at the keyboard to fall before the end, so between
  // one and five pages are expected.
  for (const char* n : {"Aa", "Bb", "Cc", "Dd", "Ee", "Ff"}) addMember(n, "X", "H", 1);
  for (int cancel : {Esc, CtrlEsc}) {
    SCOPED_TRACE(cancel);
    term.frames.clear();
    term.shots.clear();
    // The looks at the keyboard are counted from here; a count left from the round before would
    // bring the cancel key at another point of the build.
    term.peeks = 0;
    term.escKey = cancel;
    term.escAfterPeeks = 2;  // a few letters in: the run looks after every 16 blocks
    LPRINT(k);
    EXPECT_EQ(rt.KEYCODE(), cancel);
    EXPECT_FALSE(shown(term.frames, "Send report to:"));
    EXPECT_EQ(k.RPT_DEVICE.clip(), "device.prn");
    // The partial report can still be read because the run never reached the destination menu,
    // where Esc would delete it.
    const std::string partial = slurp(dir / "device.prn");
    const auto pages = layOutPages(partial);
    EXPECT_GE(pages.size(), 1u);
    EXPECT_LT(pages.size(), 6u);
    EXPECT_EQ(partial.substr(partial.size() - kFooter.size()), kFooter);  // closed with a footer
    // The progress window stood in the middle while the letters were written.
    ASSERT_FALSE(term.shots.empty());
    // Six rows and 38 columns centred on 25 x 80 take rows 10 to 15 and columns 22 to 59; the two
    // corners checked fix both place and size.
    const Screen& busy = term.shots.front();
    EXPECT_EQ(busy.at(10, 22).ch, 201);  // 6 x 38 centred
    EXPECT_EQ(busy.at(15, 59).ch, 188);
    EXPECT_EQ(busy.text(12, 32, 20), "Building report ....");
    EXPECT_EQ(busy.text(14, 31, 21), "(Press ESC to Cancel)");
    EXPECT_EQ(busy.attrAt(12, 32), 0x71);
  }

  // Esc right at the start: the file holds only its first CR.
  term.frames.clear();
  term.peeks = 0;
  term.escKey = Esc;
  term.escAfterPeeks = 1;
  LPRINT(k);
  // The first look comes before any page is begun, so there is neither a page header nor a footer.
  EXPECT_EQ(slurp(dir / "device.prn"), "\r");
  EXPECT_EQ(k.RPT_DEVICE.clip(), "device.prn");
}

// Keys typed ahead must not reach the destination menu, where they could disturb the save that
// printToDisk makes. The single page shows that they did not stop the build either.
TEST_F(ReportBytes, OtherKeysDuringTheBuildAreDropped) {
  addMember("One", "A", "H", 1);
  term.keys({'x', 'y', Down});  // waiting while the letters are written
  const std::string bytes = printToDisk();
  EXPECT_EQ(layOutPages(bytes).size(), 1u);
  EXPECT_EQ(term.pending(), 0u);
}

}  // namespace
}  // namespace kivo::test
