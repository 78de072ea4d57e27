#include "runtime/report/printer.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/base/cp437.h"
#include "runtime/base/error.h"

namespace kivo::report {
namespace {

using Clock = std::chrono::steady_clock;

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

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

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

// Each value of an attribute, comma-separated.
std::string joined(ipp_attribute_t* a) {
  std::string out;
  for (int i = 0; a && i < ippGetCount(a); ++i) {
    if (i) out += ',';
    const char* s = ippGetString(a, i, nullptr);
    out += s ? s : "";
  }
  return out;
}

}  // namespace

// One connection to the print server, every wait on it bounded by the
// limit (counted afresh for each exchange) and by KeepWaiting.
struct PrintJob::Link {
  http_t* http = nullptr;
  KeepWaiting keep;
  int limitMs = kServerLimitMs;
  Clock::time_point deadline;
  bool stopped = false;  // KeepWaiting said stop
  bool late = false;     // the limit passed

  Link(KeepWaiting k, int limit) : keep(std::move(k)), limitMs(limit) {}
  ~Link() {
    if (http) httpClose(http);
  }

  void arm() { deadline = Clock::now() + std::chrono::milliseconds(limitMs); }
  bool waiting() const { return !stopped && !late; }

  static int onWait(http_t*, void* me) {
    Link* l = static_cast<Link*>(me);
    if (l->keep && !l->keep()) l->stopped = true;
    else if (Clock::now() >= l->deadline) l->late = true;
    return l->waiting() ? 1 : 0;
  }

  // Connects within a limit of its own.
  bool connect() {
    arm();
    return reach();
  }

  // Connects in a helper thread so that the wait for a slow server still
  // asks KeepWaiting (libcups gives up when `cancel` is set), within what
  // is left of the limit.
  bool reach() {
    if (http) httpClose(http);
    http = nullptr;
    cupsSetServer(nullptr);  // the server as the environment names it now
    const std::string host = cupsServer();
    const int port = ippPort();
    const http_encryption_t enc = cupsEncryption();
    std::atomic<bool> done{false};
    int cancel = 0;
    http_t* got = nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int connectMs = int(std::max<long long>(1, left));
    std::thread t([&] {
      got = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, enc, 1, connectMs, &cancel);
      done = true;
    });
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done && waiting()) onWait(nullptr, this);
      if (!waiting()) reinterpret_cast<volatile int&>(cancel) = 1;
    }
    t.join();
    http = got;
    if (!http) return false;
    if (!waiting()) {
      httpClose(http);
      http = nullptr;
      return false;
    }
    // The step is also how long libcups waits, without asking onWait, for
    // the rest of an answer whose header has come: a server slowed by a
    // loaded machine may take that long between the two.
    httpSetTimeout(http, kWaitStep, &Link::onWait, this);
    return true;
  }

  // Asks a question that may be asked again: an answer that failed for
  // want of the server (it came in part, or the server said it was busy)
  // is asked again on a fresh connection, within the same limit.
  template <class Ask>
  auto again(Ask ask) -> decltype(ask()) {
    arm();
    for (int tries = 1;; ++tries) {
      auto got = ask();
      if (got || !waiting() || tries == kTries || !serverFailed()) return got;
      if (!reach()) return got;
    }
  }

  static bool serverFailed() {
    const ipp_status_t st = cupsLastError();
    return st == IPP_STATUS_ERROR_INTERNAL || st == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
           st == IPP_STATUS_ERROR_BUSY;
  }

  static constexpr double kWaitStep = 0.1;  // seconds between two asks of KeepWaiting
  static constexpr int kTries = 4;

  // The error for an exchange that failed: no answer, cancelled, or what
  // the server said.
  void fail(const std::string& what) const {
    if (late) setError(kPrinterNoAnswer, "The print server does not answer");
    else if (stopped) setError(kPrinterError, "CANCELLED");
    else setError(kPrinterError, what + cupsLastErrorString());
  }
};

PrinterStatus classifyPrinter(int state, bool accepting, const std::string& reasons) {
  if (hasReason(reasons, "media-empty") || hasReason(reasons, "media-needed") || hasReason(reasons, "media-jam"))
    return PrinterStatus::OutOfPaper;
  if (state == IPP_PSTATE_STOPPED || !accepting) return PrinterStatus::Busy;
  if (hasErrorReason(reasons)) return PrinterStatus::IoError;
  return PrinterStatus::Ready;
}

DocFormat chooseFormat(const std::string& makeAndModel, const std::string& formats) {
  // CUPS names a queue without a driver so; it passes every byte on.
  if (lower(makeAndModel) == "local raw printer") return DocFormat::Raw;
  auto takes = [&](const char* type) {
    for (size_t start = 0; start <= formats.size();) {
      size_t end = formats.find(',', start);
      if (end == std::string::npos) end = formats.size();
      if (lower(formats.substr(start, end - start)) == type) return true;
      start = end + 1;
    }
    return false;
  };
  if (takes("application/pdf")) return DocFormat::Pdf;
  if (takes("text/plain")) return DocFormat::Text;
  return DocFormat::Raw;  // a printer of its own language only: the bytes as they are
}

namespace {

// The destination's name for `printer`: the default as CUPS finds it
// (LPDEST, PRINTER, lpoptions, then the server's) for a port name, else the
// name itself; "" when there is none.
std::string destName(PrintJob::Link& l, std::string_view printer) {
  if (!isPortName(printer)) return trimmed(printer);
  const char* name = l.again([&] { return cupsGetDefault2(l.http); });
  return name ? name : "";
}

// The destination's attributes for a program, or nullptr (no such queue,
// or no answer: see the link).  The first question a print asks, so that a
// server that has stopped answering is found here, within the limit.
ipp_t* askAttributes(PrintJob::Link& l, const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   name.c_str());
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
                                        "printer-make-and-model", "document-format-supported", "copies-supported"};
  return l.again([&]() -> ipp_t* {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);  // the request goes with the asking
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6, nullptr, kWanted);
    ipp_t* answer = cupsDoRequest(l.http, request, "/");
    if (answer && ippGetStatusCode(answer) > IPP_STATUS_OK_CONFLICTING) {
      ippDelete(answer);
      return nullptr;
    }
    return answer;
  });
}

const char* stateWords(int state, bool accepting, PrinterStatus s) {
  if (s == PrinterStatus::OutOfPaper) return "out of paper";
  if (state == IPP_PSTATE_STOPPED) return "stopped";
  if (!accepting) return "not accepting jobs";
  if (s == PrinterStatus::IoError) return "error";
  return state == IPP_PSTATE_PROCESSING ? "printing" : "idle";
}

}  // namespace

PrinterInfo describePrinter(std::string_view printer, const KeepWaiting& keep, int limitMs) {
  PrinterInfo info;
  PrintJob::Link l(keep, limitMs);
  auto unanswered = [&] {
    if (l.late) info.status = PrinterStatus::NoAnswer;
    info.cancelled = l.stopped;
    return info;
  };
  if (!l.connect()) return unanswered();
  const std::string name = destName(l, printer);
  if (name.empty()) return unanswered();
  ipp_t* answer = askAttributes(l, name);
  if (!answer) return unanswered();  // a queue of that name was not found
  info.queue = name;
  const int state = ippGetInteger(ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM), 0);
  ipp_attribute_t* acc = ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  const bool accepting = !acc || ippGetBoolean(acc, 0);
  const std::string reasons = joined(ippFindAttribute(answer, "printer-state-reasons", IPP_TAG_KEYWORD));
  const char* model = ippGetString(ippFindAttribute(answer, "printer-make-and-model", IPP_TAG_TEXT), 0, nullptr);
  info.format = chooseFormat(model ? model : "",
                             joined(ippFindAttribute(answer, "document-format-supported", IPP_TAG_MIMETYPE)));
  int upper = 1;
  ippGetRange(ippFindAttribute(answer, "copies-supported", IPP_TAG_RANGE), 0, &upper);
  info.maxCopies = std::max(1, upper);
  info.status = classifyPrinter(state, accepting, reasons);
  info.state = stateWords(state, accepting, info.status);
  ippDelete(answer);
  return info;
}

PrintJob::~PrintJob() {
  if (open_) cancel();
}

bool PrintJob::open(std::string_view printer, const std::string& title, DocFormat format, int copies,
                    const KeepWaiting& keep, int limitMs) {
  clearError();
  link_ = std::make_shared<Link>(keep, limitMs);
  Link& l = *link_;
  if (!l.connect()) {
    if (l.late || l.stopped) l.fail("");
    else setError(kPrinterError, "NO PRINTER " + trimmed(printer));
    return false;
  }
  const std::string name = destName(l, printer);
  ipp_t* known = name.empty() ? nullptr : askAttributes(l, name);
  ippDelete(known);
  // The destination with the user's own options (lpoptions), once the
  // server has answered for it.
  cups_dest_t* dest = known ? l.again([&] { return cupsGetNamedDest(l.http, name.c_str(), nullptr); }) : nullptr;
  if (!dest) {
    if (l.late || l.stopped) l.fail("");
    else setError(kPrinterError, "NO PRINTER " + trimmed(printer));
    return false;
  }
  dest_ = dest->name;
  // The destination's own options (lpoptions) go with the job, as lp does.
  cups_option_t* options = nullptr;
  int n = 0;
  for (int i = 0; i < dest->num_options; ++i) {
    const char* name = dest->options[i].name;
    if (std::strncmp(name, "printer-", 8) == 0 || std::strncmp(name, "marker-", 7) == 0 ||
        std::strcmp(name, "device-uri") == 0 || std::strcmp(name, "copies") == 0)
      continue;
    n = cupsAddOption(name, dest->options[i].value, n, &options);
  }
  cupsFreeDests(1, dest);
  if (copies > 1) n = cupsAddIntegerOption("copies", copies, n, &options);
  l.arm();
  id_ = cupsCreateJob(l.http, dest_.c_str(), title.c_str(), n, options);
  cupsFreeOptions(n, options);
  if (id_ <= 0) {
    l.fail("PRINTER REFUSED THE JOB: ");
    return false;
  }
  const char* type = format == DocFormat::Pdf    ? CUPS_FORMAT_PDF
                     : format == DocFormat::Text ? "text/plain;charset=utf-8"
                                                 : CUPS_FORMAT_RAW;
  l.arm();
  if (cupsStartDocument(l.http, dest_.c_str(), id_, title.c_str(), type, 1) != HTTP_STATUS_CONTINUE) {
    l.fail("PRINTER REFUSED THE JOB: ");
    open_ = true;
    cancel();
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
  link_->arm();
  if (cupsWriteRequestData(link_->http, data, n) != HTTP_STATUS_CONTINUE) {
    link_->fail("PRINTER WRITE FAILED: ");
    return false;
  }
  return true;
}

bool PrintJob::close() {
  clearError();
  if (!open_) return true;
  open_ = false;
  link_->arm();
  const ipp_status_t st = cupsFinishDocument(link_->http, dest_.c_str());
  if (st > IPP_STATUS_OK_CONFLICTING) {
    link_->fail("PRINTER FAILED: ");
    link_.reset();
    return false;
  }
  link_.reset();
  return true;
}

void PrintJob::cancel() {
  if (!open_ && !link_) return;
  open_ = false;
  const std::string keepError = ERROR();
  const int keepCode = ERRORCODE();
  // The document's own connection is dropped (the server ends a document
  // cut short); the cancel goes on a fresh one, briefly waited for.
  link_.reset();
  if (id_ > 0) {
    Link c({}, 2000);
    if (c.connect())
      c.again([&] { return cupsCancelJob2(c.http, dest_.c_str(), id_, 0) <= IPP_STATUS_OK_CONFLICTING; });
  }
  if (keepCode != 0) setError(keepCode, keepError);
  else clearError();
}

std::string reportAsUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char c : bytes) {
    if (c == 255) out += ' ';
    else if (c < 128) out += char(c);
    else cp437::appendUtf8(out, cp437::toUnicode(c));
  }
  return out;
}

}  // namespace kivo::report
