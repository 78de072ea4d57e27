// The printer: a CUPS destination, reached through libcups only.
//
// A printer name of the old parallel-port kind ("LPT1", any case) stands for
// the system's default destination, found as CUPS finds it (LPDEST, PRINTER,
// lpoptions, the server's default); any other name is a destination name.
// The server is the one libcups is set to use (CUPS_SERVER, client.conf).
//
// Every exchange with the server (the connection, each request, each write)
// has a time limit, and while it waits the caller's `KeepWaiting` is asked
// every tenth of a second whether to go on (a program reads Esc there), so
// a server that stops answering never holds a program up.  A question (the
// default destination, a destination's attributes, a cancel) whose answer
// came in part or said the server was busy is asked again on a fresh
// connection within the same limit.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kivo::report {

// The printer conditions a program can show.
enum class PrinterStatus {
  Ready,
  Busy,        // stopped, or not accepting jobs
  OutOfPaper,  // media empty, needed or jammed
  TimeOut,     // no server, or no such destination
  IoError,     // any other error the destination reports
  NoAnswer,    // the server took the connection but did not answer in time
};

// What a destination is given: a raw queue the report's bytes as they are;
// a queue with a driver a PDF; one that takes text only but no PDF, the text
// as UTF-8.
enum class DocFormat { Raw, Pdf, Text };

// Asked every tenth of a second while the server is waited for: false stops
// the wait (the exchange then fails as cancelled).
using KeepWaiting = std::function<bool()>;

// How long one exchange with the server may take.
inline constexpr int kServerLimitMs = 8000;

// The destination as the server describes it now.
struct PrinterInfo {
  PrinterStatus status = PrinterStatus::TimeOut;
  std::string queue;   // the CUPS destination's name ("" when none was found)
  std::string state;   // its state in words: "idle", "printing", "stopped", ...
  DocFormat format = DocFormat::Raw;
  int maxCopies = 1;   // the largest `copies` the destination takes
  bool cancelled = false;  // KeepWaiting stopped the question
};

// Asks the server about the destination now.
PrinterInfo describePrinter(std::string_view printer, const KeepWaiting& keep = {}, int limitMs = kServerLimitMs);
inline PrinterStatus printerStatus(std::string_view printer) { return describePrinter(printer).status; }

// The condition for a destination's IPP state (3 idle, 4 processing,
// 5 stopped), whether it accepts jobs, and its state reasons (the keywords,
// comma-separated, each perhaps with a -report, -warning or -error suffix).
PrinterStatus classifyPrinter(int state, bool accepting, const std::string& reasons);

// The format for a destination's make and model and the document formats
// it lists (comma-separated MIME types).
DocFormat chooseFormat(const std::string& makeAndModel, const std::string& formats);

// One print job: its document is everything written until close().
class PrintJob {
 public:
  PrintJob() = default;
  ~PrintJob();  // a job still open is cancelled
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Starts a job of one document in `format` on the destination; `copies`
  // above 1 goes as the job's copies attribute.  False with ERROR() set
  // when the job cannot be started (ERRORCODE() kPrinterNoAnswer when the
  // server did not answer in time).
  bool open(std::string_view printer, const std::string& title, DocFormat format = DocFormat::Raw,
            int copies = 1, const KeepWaiting& keep = {}, int limitMs = kServerLimitMs);
  bool write(const char* data, size_t n);
  // Ends the document; the job is then the server's to print.
  bool close();
  // Cancels the job on the server (what the printer already took is out).
  void cancel();
  bool isOpen() const { return open_; }
  int id() const { return id_; }
  const std::string& queue() const { return dest_; }

  struct Link;  // a connection to the server with its time limit

 private:
  std::string dest_;
  int id_ = 0;
  bool open_ = false;
  std::shared_ptr<Link> link_;
};

// The report's bytes as UTF-8 text for a queue that takes only text: the
// PC characters as Unicode, the paragraph mark (255) as a blank, line ends
// and form feeds kept.
std::string reportAsUtf8(std::string_view bytes);

enum : int { kPrinterError = 58, kPrinterNoAnswer = 60 };

}  // namespace kivo::report
