/*
 * Draws address blocks into PDF pages of a fixed size, one envelope a page or thirty labels a
 * sheet. Both writers pass a drawing callback to the PDF writer, drop the blank lines of each
 * block, measure it at the normal size, shrink it if it is too wide, and then place it from its
 * measured size. Measuring and drawing share one cairo context and each sets the font size there,
 * so a width holds only for the size it was measured at.
 */
#include "runtime/report/addresses.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>

#include "runtime/report/pdf.h"
#include "runtime/report/pdfwriter.h"

namespace kivo::report {
namespace {

constexpr double kEnvelopeW = 684, kEnvelopeH = 297;  // #10: 9.5 x 4.125 in
constexpr double kLetterW = 612, kLetterH = 792;
constexpr double kEnvelopeMargin = 36;  // the sender's lines, half an inch in
constexpr double kAddressSize = 12, kSenderSize = 10, kLabelSize = 10;
constexpr double kLabelPad = 9;  // the text stays an eighth of an inch inside the label

bool endsWith(const std::string& name, const std::string& end) {
  if (name.size() < end.size()) return false;
  // Only the tail is lower-cased, so the ending passed in must be lower case already.
  std::string tail = name.substr(name.size() - end.size());
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return tail == end;
}

double widthOf(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The advance rather than the inked width, so trailing blanks count too.
  return e.x_advance;
}

// The lines at size, their block's top left at (x, y), a line apart each.
void showLines(cairo_t* cr, const AddressLines& lines, double x, double y, double size) {
  cairo_set_font_size(cr, size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Cairo places text by its baseline, so the ascent is added to turn the block's top into the
    // first baseline. At size 10 the lines are 12 points apart.
    cairo_move_to(cr, x, y + fe.ascent + double(i) * size * 1.2);
    cairo_show_text(cr, lines[i].c_str());
  }
}

double widest(cairo_t* cr, const AddressLines& lines, double size) {
  cairo_set_font_size(cr, size);
  double w = 0;
  for (const auto& l : lines) w = std::max(w, widthOf(cr, l));
  return w;
}

double blockHeight(const AddressLines& lines, double size) {
  // Each line takes 1.2 times the size, the last one included: three lines at 12 points are 43.2
  // high.
  return lines.empty() ? 0 : size * (1.2 * double(lines.size() - 1) + 1.2);
}

cairo_t* startDrawing(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kPdfFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0, 0, 0);
  return cr;
}

// Drops blank lines: an empty stationery line leaves no gap.
AddressLines shownLines(const AddressLines& lines) {
  AddressLines out;
  for (const auto& l : lines)
    if (l.find_first_not_of(' ') != std::string::npos) out.push_back(l.substr(l.find_first_not_of(' ')));
  // Leading blanks are gone as well, so every line starts at the block's left edge; a block of
  // blank lines comes out empty.
  return out;
}

}  // namespace

bool isEnvelopesName(const std::string& name) { return endsWith(name, ".envelopes.pdf"); }
bool isLabelsName(const std::string& name) { return endsWith(name, ".labels.pdf"); }

bool writeEnvelopesPdf(const std::filesystem::path& pdf, const AddressLines& sender,
                       const std::vector<AddressLines>& addresses) {
  return writePdfFile(pdf, kEnvelopeW, kEnvelopeH, [&](cairo_surface_t* surface) {
    cairo_t* cr = startDrawing(surface);
    const AddressLines from = shownLines(sender);
    for (const AddressLines& a : addresses) {
      showLines(cr, from, kEnvelopeMargin, kEnvelopeMargin, kSenderSize);
      const AddressLines to = shownLines(a);
      // Smaller only if a line would not fit between the margins.
      double size = kAddressSize;
      const double w = widest(cr, to, size), room = kEnvelopeW - 2 * kEnvelopeMargin;
      if (w > room) size *= room / w;
      // Measured again, because the size may have changed and the centring needs the final width.
      const double bw = widest(cr, to, size), bh = blockHeight(to, size);
      showLines(cr, to, (kEnvelopeW - bw) / 2, (kEnvelopeH - bh) / 2, size);
      cairo_show_page(cr);
    }
    // Without addresses no page was shown above; this gives the file one blank page.
    if (addresses.empty()) cairo_show_page(cr);
    cairo_destroy(cr);
  });
}

bool writeLabelsPdf(const std::filesystem::path& pdf, const std::vector<AddressLines>& addresses) {
  return writePdfFile(pdf, kLetterW, kLetterH, [&](cairo_surface_t* surface) {
    cairo_t* cr = startDrawing(surface);
    for (size_t i = 0; i < addresses.size(); ++i) {
      const size_t at = i % kLabelsPerSheet;
      // Labels fill row by row: address index 34 is place 4 on the second sheet, column 1 and row
      // 1 counted from 0, so x is 211.5 and y is 108.
      const double x = kLabelLeft + double(at % 3) * kLabelPitchX, y = kLabelTop + double(at / 3) * kLabelH;
      const AddressLines lines = shownLines(addresses[i]);
      double size = kLabelSize;
      const double room = kLabelW - 2 * kLabelPad;
      const double w = widest(cr, lines, size);
      if (w > room) size *= room / w;  // the whole line, smaller
      const double h = blockHeight(lines, size);
      // The height allowed is 72 - 9 = 63 points. Five lines at size 10 need 60 and fit; six need
      // 72 and are set at 8.75.
      if (h > kLabelH - 2 * kLabelPad / 2) size *= (kLabelH - kLabelPad) / h;
      showLines(cr, lines, x + kLabelPad, y + (kLabelH - blockHeight(lines, size)) / 2, size);
      // One test for both cases, so exactly 30 addresses end one sheet and leave no blank one
      // after it.
      if (at == kLabelsPerSheet - 1 || i + 1 == addresses.size()) cairo_show_page(cr);
    }
    if (addresses.empty()) cairo_show_page(cr);
    cairo_destroy(cr);
  });
}

}  // namespace kivo::report
