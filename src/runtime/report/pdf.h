// A report laid out as a PDF: one US Letter page per printed page, each
// character at its printed line and column (10 characters per inch, 6 lines
// per inch, line 1 at the paper's top edge, so the report's own blank lines
// are its top margin), in a monospaced font embedded in the file.  The
// columns the report uses are centred across the page, the same for every
// page.  A page whose last printed line would come within half an inch of
// the paper's bottom edge, where printers cannot print, is set closer to
// keep that half inch.  Characters are the PC character set shown as
// Unicode; the byte 255 is shown as a blank.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kivo::report {

enum : int { kPdfFailed = 59 };

// Writes the report file `report` as the PDF `pdf` (created or replaced;
// written beside it and renamed, so a failure leaves no cut-short file).
// False with ERROR() set on failure.
bool writeReportPdf(const std::filesystem::path& report, const std::filesystem::path& pdf);

// The report's bytes as a PDF document in memory, its pages `copies` times
// over (one whole copy after the other), as a printer is sent it.
bool renderReportPdf(std::string_view bytes, std::string& pdf, int copies = 1);

// The font family the PDF asks for.
inline constexpr const char* kPdfFont = "DejaVu Sans Mono";

}  // namespace kivo::report
