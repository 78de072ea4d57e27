// A printer's view of a byte stream: CR returns to column 1, LF moves to the
// next line, FF ends the page; every other byte is a character printed at
// the current line and column (a later character overprints an earlier one,
// as on paper).  Used wherever a report is laid out as pages (PDF, tests).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kivo::report {

struct PrintedPage {
  std::vector<std::string> lines;  // lines[0] is printed line 1; blanks pad
};

// The pages of a stream.  Every FF ends a page; what follows the last FF
// is one more page only when it prints something or moves the paper.
std::vector<PrintedPage> layOutPages(std::string_view bytes);

}  // namespace kivo::report
