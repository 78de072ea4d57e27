#include "runtime/report/pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "runtime/base/cp437.h"
#include "runtime/base/error.h"
#include "runtime/base/plainfile.h"
#include "runtime/report/pages.h"
#include "runtime/report/pdfwriter.h"

namespace kivo::report {
namespace {

constexpr double kPageW = 612, kPageH = 792;  // US Letter in points
constexpr double kColW = 72.0 / 10, kLineH = 72.0 / 6;
constexpr double kBottomMargin = 36;  // half an inch

std::string lineUtf8(const std::string& l) {
  std::string out;
  out.reserve(l.size());
  for (unsigned char c : l) {
    if (c == 255 || c < 32) out += ' ';
    else if (c < 127) out += char(c);
    else cp437::appendUtf8(out, cp437::toUnicode(c));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The horizontal offset that centres the columns the pages use.
double leftEdge(const std::vector<PrintedPage>& pages) {
  size_t from = std::string::npos, to = 0;
  for (const PrintedPage& p : pages)
    for (const std::string& l : p.lines) {
      size_t first = 0, last = l.size();
      while (first < l.size() && (l[first] == ' ' || static_cast<unsigned char>(l[first]) == 255)) ++first;
      while (last > first && (l[last - 1] == ' ' || static_cast<unsigned char>(l[last - 1]) == 255)) --last;
      if (first == last) continue;
      from = std::min(from, first);
      to = std::max(to, last);
    }
  if (from == std::string::npos) return 0;
  return std::max(0.0, (kPageW - double(to - from) * kColW) / 2) - double(from) * kColW;
}

size_t lastPrintedLine(const PrintedPage& p) {
  size_t n = p.lines.size();
  while (n > 0 && lineUtf8(p.lines[n - 1]).empty()) --n;
  return n;
}

// Draws the pages, `copies` times over, on a PDF surface.
void drawPages(cairo_surface_t* surface, const std::vector<PrintedPage>& pages, int copies) {
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kPdfFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // A size at which one character advances exactly a tenth of an inch.
  cairo_set_font_size(cr, 1.0);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, "M", &ext);
  const double size = ext.x_advance > 0 ? kColW / ext.x_advance : 12.0;
  cairo_set_font_size(cr, size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double left = leftEdge(pages);

  for (int copy = 0; copy < copies; ++copy)
    for (const PrintedPage& p : pages) {
      const size_t used = lastPrintedLine(p);
      const double room = kPageH - kBottomMargin;
      const double pitch = double(used) * kLineH > room ? room / double(used) : kLineH;
      const double scale = pitch / kLineH;
      // Set closer, the characters keep their width: only their height shrinks.
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, size, size * scale);
      if (scale < 1) cairo_set_font_matrix(cr, &m);
      for (size_t n = 0; n < used; ++n) {
        const std::string& l = p.lines[n];
        size_t first = 0;
        while (first < l.size() && (l[first] == ' ' || static_cast<unsigned char>(l[first]) == 255)) ++first;
        if (first == l.size()) continue;
        const std::string text = lineUtf8(l.substr(first));
        if (text.empty()) continue;
        cairo_move_to(cr, left + double(first) * kColW,
                      double(n) * pitch + fe.ascent * scale + (pitch - fe.height * scale) / 2);
        cairo_show_text(cr, text.c_str());
      }
      if (scale < 1) cairo_set_font_size(cr, size);
      cairo_show_page(cr);
    }
  cairo_destroy(cr);
}

std::vector<PrintedPage> pagesOf(std::string_view bytes) {
  std::vector<PrintedPage> pages = layOutPages(bytes);
  if (pages.empty()) pages.emplace_back();  // an empty report is one blank sheet
  return pages;
}

cairo_status_t appendTo(void* out, const unsigned char* data, unsigned int n) {
  static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
  return CAIRO_STATUS_SUCCESS;
}

// Where a PDF file's bytes go: a new file beside the target, and the first
// failure of the system (a full disk), which cairo itself only reports as a
// write error.
struct Sink {
  int fd;
  int err = 0;
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
  Sink& s = *static_cast<Sink*>(closure);
  while (length > 0 && s.err == 0) {
    ssize_t w = ::write(s.fd, data, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      s.err = w < 0 ? errno : ENOSPC;
      break;
    }
    data += w;
    length -= unsigned(w);
  }
  return s.err == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool renderReportPdf(std::string_view bytes, std::string& pdf, int copies) {
  clearError();
  pdf.clear();
  const std::vector<PrintedPage> pages = pagesOf(bytes);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&appendTo, &pdf, kPageW, kPageH);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "KIVO letters");
  drawPages(surface, pages, std::max(1, copies));
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS) {
    setError(kPdfFailed, std::string("CANNOT MAKE THE PDF: ") + cairo_status_to_string(st));
    return false;
  }
  return true;
}

bool writeReportPdf(const std::filesystem::path& report, const std::filesystem::path& pdf) {
  clearError();
  std::ifstream in(report, std::ios::binary);
  if (!in) {
    setError(kPdfFailed, "CANNOT READ " + report.string() + ": " + std::strerror(errno));
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  const std::vector<PrintedPage> pages = pagesOf(all.str());
  return writePdfFile(pdf, kPageW, kPageH, [&](cairo_surface_t* surface) { drawPages(surface, pages, 1); });
}

bool writePdfFile(const std::filesystem::path& pdf, double width, double height,
                  const std::function<void(cairo_surface_t*)>& draw) {
  clearError();
  // The PDF is written whole into a new file beside the target and renamed
  // over it only when every byte is on disk: cairo writes its last bytes
  // (the trailer) when the surface is finished, so a full disk may only show
  // there, or at the sync or the close; the old file then stays.
  auto fail = [&](const std::string& what, const std::string& why) {
    setError(kPdfFailed, what + " " + pdf.string() + ": " + why);
    return false;
  };
  if (!replaceable(pdf)) return fail("CANNOT CREATE", systemMessage(errno));
  std::filesystem::path tmp;
  Sink sink{createBeside(pdf, &tmp)};
  if (sink.fd < 0) return fail("CANNOT CREATE", systemMessage(errno));
  auto discard = [&] {
    if (sink.fd >= 0) ::close(sink.fd);
    ::unlink(tmp.c_str());
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeToSink, &sink, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    discard();
    return fail("CANNOT CREATE", why);
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, pdf.filename().string().c_str());
  draw(surface);
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (st != CAIRO_STATUS_SUCCESS || sink.err != 0) {
    const std::string why = sink.err ? systemMessage(sink.err) : cairo_status_to_string(st);
    discard();
    return fail("CANNOT WRITE", why);
  }
  if (::fsync(sink.fd) != 0 && errno != EINVAL) {
    const int e = errno;
    discard();
    return fail("CANNOT WRITE", systemMessage(e));
  }
  const int closed = ::close(sink.fd);
  sink.fd = -1;
  if (closed != 0) {
    const int e = errno;
    discard();
    return fail("CANNOT WRITE", systemMessage(e));
  }
  if (!replaceable(pdf) || ::rename(tmp.c_str(), pdf.c_str()) != 0) {
    const int e = errno;
    discard();
    return fail("CANNOT CREATE", systemMessage(e));
  }
  return true;
}

}  // namespace kivo::report
