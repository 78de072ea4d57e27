// The printer: a CUPS destination, reached through libcups only.
//
// A printer name of the old parallel-port kind ("LPT1", any case) stands for
// the system's default destination, found as CUPS finds it (LPDEST, PRINTER,
// lpoptions, the server's default); any other name is a destination name.
// The server is the one libcups is set to use (CUPS_SERVER, client.conf).
#pragma once
#include <cstddef>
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
};

// Asks the server about the destination now.
PrinterStatus printerStatus(std::string_view printer);

// The condition for a destination's IPP state (3 idle, 4 processing,
// 5 stopped), whether it accepts jobs, and its state reasons (the keywords,
// comma-separated, each perhaps with a -report, -warning or -error suffix).
PrinterStatus classifyPrinter(int state, bool accepting, const std::string& reasons);

// One print job: its document is everything written until close().
// Document format text/plain: the destination's filters lay out the pages;
// a raw queue receives the bytes as written.
class PrintJob {
 public:
  PrintJob() = default;
  ~PrintJob();  // a job still open is cancelled
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // False with ERROR() set when the job cannot be started.
  bool open(std::string_view printer, const std::string& title);
  bool write(const char* data, size_t n);
  // Ends the document; the job is then the server's to print.
  bool close();
  bool isOpen() const { return open_; }
  int id() const { return id_; }

 private:
  std::string dest_;
  int id_ = 0;
  bool open_ = false;
};

enum : int { kPrinterError = 58 };

}  // namespace kivo::report
