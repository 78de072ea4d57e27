/*
 * Replays a byte stream on a grid of lines and columns that grows as characters land, and cuts it
 * into pages at form feeds.
 */
#include "runtime/report/pages.h"

namespace kivo::report {

std::vector<PrintedPage> layOutPages(std::string_view bytes) {
  std::vector<PrintedPage> pages;
  PrintedPage page;
  size_t line = 0, col = 0;
  // A CR alone does not count: "a\f\r" is one page, "a\f\n" two.
  bool moved = false;  // the current page has content or line feeds
  auto put = [&](char c) {
    if (page.lines.size() <= line) page.lines.resize(line + 1);
    std::string& l = page.lines[line];
    if (l.size() <= col) l.resize(col + 1, ' ');
    l[col] = c;
  };
  for (char c : bytes) {
    switch (c) {
      case '\r': col = 0; break;
      // The column stays: in "ab\ncd" the second line starts with two blanks.
      case '\n': ++line; moved = true; break;
      case '\f':
        pages.push_back(std::move(page));
        page = {};
        line = col = 0;
        moved = false;
        break;
      default:
        put(c);
        ++col;
        moved = true;
        break;
    }
  }
  if (moved) pages.push_back(std::move(page));
  return pages;
}

}  // namespace kivo::report
