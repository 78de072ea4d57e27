// What a PDF shows, through poppler's tools: the text of each page
// (pdftotext) and where page ink lies (pdftoppm's PNG, read with cairo).
#pragma once
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::test {

// pdftotext's text of each page, split at its form feeds.
inline std::vector<std::string> pdfPages(const std::filesystem::path& pdf) {
  std::string cmd = "pdftotext -layout '" + pdf.string() + "' - 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> pages;
  size_t start = 0, ff;
  while ((ff = out.find('\f', start)) != std::string::npos) {
    pages.push_back(out.substr(start, ff - start));
    start = ff + 1;
  }
  return pages;
}

// The box of a page's non-white pixels, in inches from the page's edges,
// with the page's size; found = false when the page could not be rendered
// or is blank.
struct InkBox {
  bool found = false;
  double left = 0, top = 0, right = 0, bottom = 0;  // margins
  double width = 0, height = 0;                      // the page
};

// Renders page `page` to PNG at 100 dots per inch and measures its ink.
inline InkBox inkBox(const std::filesystem::path& pdf, int page = 1) {
  InkBox box;
  const std::string base = pdf.string() + ".page";
  const std::string cmd = "pdftoppm -png -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                          " -singlefile '" + pdf.string() + "' '" + base + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return box;
  cairo_surface_t* img = cairo_image_surface_create_from_png((base + ".png").c_str());
  std::remove((base + ".png").c_str());
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return box;
  }
  cairo_surface_flush(img);
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  const int stride = cairo_image_surface_get_stride(img);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x)
      if ((row[x] & 0xFFFFFF) < 0xC0C0C0) {  // clearly darker than white
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  }
  cairo_surface_destroy(img);
  box.width = w / 100.0;
  box.height = h / 100.0;
  if (x1 < 0) return box;
  box.found = true;
  box.left = x0 / 100.0;
  box.top = y0 / 100.0;
  box.right = (w - 1 - x1) / 100.0;
  box.bottom = (h - 1 - y1) / 100.0;
  return box;
}

}  // namespace kivo::test
