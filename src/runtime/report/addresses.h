// Envelopes and address labels for a run, as PDF files: the same cairo
// writer and font as the letters' PDF.
//
//   envelopes  one #10 envelope (9.5 x 4.125 in) a page: the sender's lines
//              top left, the address block centred
//   labels     Avery 5160 sheets (US Letter, 3 x 10 labels of 2.625 x 1 in,
//              0.5 in from the top, 0.1875 in from the left, 0.125 in
//              between the columns), one address a label; a line too long
//              for the label is set smaller, never cut
//
// The lines are UTF-8.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::report {

using AddressLines = std::vector<std::string>;

// The file name endings that ask for them ("march.envelopes.pdf"), in any case.
bool isEnvelopesName(const std::string& name);
bool isLabelsName(const std::string& name);

// False with ERROR() set when the file cannot be written.
bool writeEnvelopesPdf(const std::filesystem::path& pdf, const AddressLines& sender,
                       const std::vector<AddressLines>& addresses);
bool writeLabelsPdf(const std::filesystem::path& pdf, const std::vector<AddressLines>& addresses);

// Avery 5160's measures, in points.
inline constexpr double kLabelW = 189, kLabelH = 72, kLabelTop = 36, kLabelLeft = 13.5, kLabelPitchX = 198;
inline constexpr int kLabelsPerSheet = 30;

}  // namespace kivo::report
