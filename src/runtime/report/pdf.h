// A report laid out as a PDF: one US Letter page per printed page, each
// character at its printed line and column (10 characters per inch, 6 lines
// per inch, column 1 at the paper's left edge, line 1 at its top edge, so
// the report's own blank lines and columns are its margins), in a
// monospaced font embedded in the file.  Characters are the PC character
// set shown as Unicode; the byte 255 is shown as a blank.  A page with more
// lines than the paper holds at 6 lines per inch is set closer to fit.
#pragma once
#include <filesystem>
#include <string>

namespace kivo::report {

enum : int { kPdfFailed = 59 };

// Writes the report file `report` as the PDF `pdf` (created or replaced;
// written beside it and renamed, so a failure leaves no cut-short file).
// False with ERROR() set on failure.
bool writeReportPdf(const std::filesystem::path& report, const std::filesystem::path& pdf);

// The font family the PDF asks for.
inline constexpr const char* kPdfFont = "DejaVu Sans Mono";

}  // namespace kivo::report
