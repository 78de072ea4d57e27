#include "runtime/report/printer.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/base/error.h"

namespace kivo::report {
namespace {

bool isPortName(std::string_view p) {
  std::string u;
  for (char c : p)
    if (c != ' ') u += char(std::toupper(static_cast<unsigned char>(c)));
  return u.size() == 4 && u.compare(0, 3, "LPT") == 0 && u[3] >= '1' && u[3] <= '4';
}

std::string trimmed(std::string_view p) {
  std::string s(p);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The destinations libcups knows, freed on scope exit.
struct Dests {
  cups_dest_t* list = nullptr;
  int count = 0;
  Dests() {
    cupsSetServer(nullptr);  // the server as the environment names it now
    count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list);
  }
  ~Dests() { cupsFreeDests(count, list); }
  cups_dest_t* find(std::string_view printer) {
    if (isPortName(printer)) return cupsGetDest(nullptr, nullptr, count, list);
    const std::string name = trimmed(printer);
    return cupsGetDest(name.c_str(), nullptr, count, list);
  }
};

bool hasReason(const std::string& reasons, const char* stem) {
  // A reason is a keyword with an optional -report/-warning/-error suffix;
  // a mere report is no condition.
  size_t at = 0;
  while ((at = reasons.find(stem, at)) != std::string::npos) {
    const bool startsWord = at == 0 || reasons[at - 1] == ',';
    size_t end = reasons.find(',', at);
    std::string word = reasons.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (startsWord && word.find("-report") == std::string::npos) return true;
    at += std::strlen(stem);
  }
  return false;
}

bool hasErrorReason(const std::string& reasons) {
  size_t start = 0;
  while (start < reasons.size()) {
    size_t end = reasons.find(',', start);
    if (end == std::string::npos) end = reasons.size();
    std::string word = reasons.substr(start, end - start);
    if (word.size() > 6 && word.compare(word.size() - 6, 6, "-error") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

PrinterStatus classifyPrinter(int state, bool accepting, const std::string& reasons) {
  if (hasReason(reasons, "media-empty") || hasReason(reasons, "media-needed") || hasReason(reasons, "media-jam"))
    return PrinterStatus::OutOfPaper;
  if (state == IPP_PSTATE_STOPPED || !accepting) return PrinterStatus::Busy;
  if (hasErrorReason(reasons)) return PrinterStatus::IoError;
  return PrinterStatus::Ready;
}

PrinterStatus printerStatus(std::string_view printer) {
  Dests d;
  cups_dest_t* dest = d.find(printer);
  if (!dest) return PrinterStatus::TimeOut;
  auto opt = [&](const char* name) {
    const char* v = cupsGetOption(name, dest->num_options, dest->options);
    return std::string(v ? v : "");
  };
  const std::string accepting = opt("printer-is-accepting-jobs");
  return classifyPrinter(std::atoi(opt("printer-state").c_str()), accepting != "false" && accepting != "0",
                         opt("printer-state-reasons"));
}

PrintJob::~PrintJob() {
  if (open_) {
    cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_.c_str(), id_, 0);
  }
}

bool PrintJob::open(std::string_view printer, const std::string& title) {
  clearError();
  Dests d;
  cups_dest_t* dest = d.find(printer);
  if (!dest) {
    setError(kPrinterError, "NO PRINTER " + trimmed(printer));
    return false;
  }
  dest_ = dest->name;
  // The destination's own options (lpoptions) go with the job, as lp does.
  cups_option_t* options = nullptr;
  int n = 0;
  for (int i = 0; i < dest->num_options; ++i) {
    const char* name = dest->options[i].name;
    if (std::strncmp(name, "printer-", 8) == 0 || std::strncmp(name, "marker-", 7) == 0 ||
        std::strcmp(name, "device-uri") == 0)
      continue;
    n = cupsAddOption(name, dest->options[i].value, n, &options);
  }
  id_ = cupsCreateJob(CUPS_HTTP_DEFAULT, dest_.c_str(), title.c_str(), n, options);
  cupsFreeOptions(n, options);
  if (id_ <= 0) {
    setError(kPrinterError, std::string("PRINTER REFUSED THE JOB: ") + cupsLastErrorString());
    return false;
  }
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest_.c_str(), id_, title.c_str(), CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE) {
    setError(kPrinterError, std::string("PRINTER REFUSED THE JOB: ") + cupsLastErrorString());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_.c_str(), id_, 0);
    return false;
  }
  open_ = true;
  return true;
}

bool PrintJob::write(const char* data, size_t n) {
  clearError();
  if (!open_) {
    setError(kPrinterError, "PRINTER NOT OPEN");
    return false;
  }
  if (n == 0) return true;
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, n) != HTTP_STATUS_CONTINUE) {
    setError(kPrinterError, std::string("PRINTER WRITE FAILED: ") + cupsLastErrorString());
    return false;
  }
  return true;
}

bool PrintJob::close() {
  clearError();
  if (!open_) return true;
  open_ = false;
  const ipp_status_t st = cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str());
  if (st > IPP_STATUS_OK_CONFLICTING) {
    setError(kPrinterError, std::string("PRINTER FAILED: ") + cupsLastErrorString());
    return false;
  }
  return true;
}

}  // namespace kivo::report
