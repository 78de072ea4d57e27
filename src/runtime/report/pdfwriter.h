// Writing a PDF file safely: drawn by the caller on a cairo PDF surface of
// the page size given, written into a new file beside the target, synced
// and renamed over it, so that a failure (a full disk) leaves the old file
// and no cut-short one.  The letters' PDF, envelopes and labels share it.
#pragma once
#include <cairo.h>

#include <filesystem>
#include <functional>

namespace kivo::report {

// False with ERROR() set (kPdfFailed) on failure.
bool writePdfFile(const std::filesystem::path& pdf, double width, double height,
                  const std::function<void(cairo_surface_t*)>& draw);

}  // namespace kivo::report
