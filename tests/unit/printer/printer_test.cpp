// The printer through CUPS: a private server with a raw queue that writes
// its jobs to a file, and a server of the test's own that answers as a
// busy one does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/base/error.h"
#include "runtime/report/pdf.h"
#include "runtime/report/printer.h"
#include "support/cupsd.h"
#include "support/ippserver.h"

namespace kivo::report {
namespace {

// The state is the IPP printer state: 3 idle, 4 processing, 5 stopped. A reason of weight goes
// before the state, so a stopped printer with a paper jam is OutOfPaper and not Busy. Reasons
// ending in -report or -warning do not count, while those ending in -error do, and so does one
// with no ending, such as media-needed. In a list, one reason that counts is enough.
TEST(PrinterConditions, StateAndReasonsMapOntoTheFourConditions) {
  struct Case { int state; bool accepting; const char* reasons; PrinterStatus want; } cases[] = {
      {3, true, "none", PrinterStatus::Ready},
      {4, true, "", PrinterStatus::Ready},
      {5, true, "paused", PrinterStatus::Busy},
      {3, false, "none", PrinterStatus::Busy},
      {3, true, "media-empty-error", PrinterStatus::OutOfPaper},
      {3, true, "media-needed", PrinterStatus::OutOfPaper},
      {5, true, "paused,media-jam-error", PrinterStatus::OutOfPaper},
      {3, true, "media-empty-report", PrinterStatus::Ready},
      {3, true, "toner-low-warning", PrinterStatus::Ready},
      {3, true, "door-open-error", PrinterStatus::IoError},
      {4, true, "toner-low-report,cover-open-error", PrinterStatus::IoError},
      {3, true, "input-media-empty-warning", PrinterStatus::Ready},  // not the media-empty keyword
  };
  for (const auto& c : cases)
    EXPECT_EQ(classifyPrinter(c.state, c.accepting, c.reasons), c.want) << c.state << " " << c.reasons;
}

// googletest builds this anew for each test, so every test has a server of its own and a queue
// stopped in one is not stopped in the next. When the ASSERT in SetUp fails, the test's body is
// not run.
struct Cups : ::testing::Test {
  test::PrivateCups cups;
  void SetUp() override { ASSERT_TRUE(cups.ready()) << "the private CUPS server did not start: " << cups.why(); }
};

// LPT1, in either case, stands for the default destination, which is the queue kivotest here; a
// queue can also be asked for by its own name.
TEST_F(Cups, DefaultDestinationPrintsTheBytesUnchanged) {
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Ready);
  EXPECT_EQ(printerStatus("lpt1"), PrinterStatus::Ready);
  EXPECT_EQ(printerStatus("kivotest"), PrinterStatus::Ready);
  // All 256 byte values and then CR LF FF, 259 bytes in all: a zero byte that ended the text, or a
  // line end that was translated, would show in the comparison.
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += char(c);
  bytes += "\r\n\f";
  PrintJob job;
  ASSERT_TRUE(job.open("LPT1", "test")) << ERROR();
  // Written in two pieces, of 100 and 159 bytes, which must come out joined with nothing between
  // them.
  ASSERT_TRUE(job.write(bytes.data(), 100));
  ASSERT_TRUE(job.write(bytes.data() + 100, bytes.size() - 100));
  ASSERT_TRUE(job.close()) << ERROR();
  EXPECT_EQ(cups.printed(bytes.size()), bytes);
}

// CUPS has two switches: cupsdisable stops the printing while jobs are still taken, and cupsreject
// refuses new jobs. Each is undone before the other is tried, so that each is seen to give Busy
// alone.
TEST_F(Cups, StoppedOrRejectingIsBusyUntilEnabled) {
  ASSERT_TRUE(cups.admin("cupsdisable", "kivotest"));
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Busy);
  ASSERT_TRUE(cups.admin("cupsenable", "kivotest"));
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Ready);
  ASSERT_TRUE(cups.admin("cupsreject", "kivotest"));
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Busy);
  ASSERT_TRUE(cups.admin("cupsaccept", "kivotest"));
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Ready);
}

TEST_F(Cups, OutOfPaperWhileTheQueueSaysSo) {
  PrintJob job;
  ASSERT_TRUE(job.open("LPT1", "paper"));
  ASSERT_TRUE(job.write("MEDIA-EMPTY\r\n", 13));
  ASSERT_TRUE(job.close());
  PrinterStatus seen = PrinterStatus::Ready;
  // The job is printed after close() has returned, so the condition is asked for until it shows,
  // up to 100 times with 20 ms between. The loop stops at the first sight of it, since it may pass
  // again.
  for (int i = 0; i < 100 && seen != PrinterStatus::OutOfPaper; ++i) {
    seen = printerStatus("LPT1");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen, PrinterStatus::OutOfPaper);
  // The job that met the condition still comes out whole, all 13 bytes.
  EXPECT_EQ(cups.printed(13), "MEDIA-EMPTY\r\n");
}

TEST_F(Cups, LpdestNamesTheDefault) {
  // A second queue, stopped at once, so that the two queues differ in status: Busy for LPT1 can
  // then only come from the queue LPDEST names.
  ASSERT_TRUE(cups.admin("lpadmin", "-p other -E -v kivotest:" + (cups.dir() / "other-jobs").string()));
  ASSERT_TRUE(cups.admin("cupsdisable", "other"));
  ::setenv("LPDEST", "other", 1);
  // An EXPECT and not an ASSERT, so that a failure still reaches unsetenv; otherwise LPDEST would
  // stay set for the later tests of the process.
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Busy);
  ::unsetenv("LPDEST");
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::Ready);
}

// A queue the server does not know and a server that is not there at all give the same status, and
// in both cases open() fails.
TEST_F(Cups, NoServerOrNoDestinationIsATimeOut) {
  EXPECT_EQ(printerStatus("nosuchqueue"), PrinterStatus::TimeOut);
  PrintJob job;
  EXPECT_FALSE(job.open("nosuchqueue", "test"));
  EXPECT_NE(ERROR(), "");
  ::setenv("CUPS_SERVER", (cups.dir() / "no.sock").c_str(), 1);
  // The server's address is now a socket path that does not exist, so the connection itself fails.
  EXPECT_EQ(printerStatus("LPT1"), PrinterStatus::TimeOut);
  EXPECT_FALSE(job.open("LPT1", "test"));
}

// The first two cases offer the same formats, so there the model name alone decides for Raw.
// Otherwise PDF is taken when offered, in any case of letters, then plain text, even when
// octet-stream is offered beside it, and Raw when neither is there.
TEST(PrinterFormats, RawQueueKeepsBytesDriverQueueTakesPdfTextOnlyTakesText) {
  struct Case { const char* model; const char* formats; DocFormat want; } cases[] = {
      {"Local Raw Printer", "application/octet-stream,application/pdf,text/plain", DocFormat::Raw},
      {"Generic PDF Printer", "application/octet-stream,application/pdf,text/plain", DocFormat::Pdf},
      {"HP LaserJet 4200", "application/vnd.cups-raw,APPLICATION/PDF", DocFormat::Pdf},
      {"Old line printer", "application/octet-stream,text/plain", DocFormat::Text},
      {"Label maker", "application/vnd.zebra-zpl", DocFormat::Raw},
      {"Tricky", "application/pdfx,text/plainish", DocFormat::Raw},  // whole types only
  };
  for (const auto& c : cases) EXPECT_EQ(chooseFormat(c.model, c.formats), c.want) << c.model;
}

TEST(PrinterFormats, TextForATextQueueIsUtf8WithTheParagraphMarkBlank) {
  // The report's text is in code page 437, where A3 is ú and A1 is í; FF, the paragraph mark,
  // becomes a blank and the control characters stay. The literal is split after \xA1 because the
  // letter a that follows would be read as another hex digit.
  EXPECT_EQ(reportAsUtf8("Jes\xA3s Garc\xA1" "a\xFF\r\n\f"), "Jesús García \r\n\f");
  EXPECT_EQ(reportAsUtf8("\x81" "ber \xE1"), "über ß");
}

TEST_F(Cups, DriverQueueIsDescribedAsTakingPdf) {
  // The PDF queue needs a driver that not every machine has, so without it the test is skipped and
  // does not fail.
  if (!cups.hasDriverQueue()) GTEST_SKIP() << "no generic PDF driver (cups-filters) installed";
  const PrinterInfo raw = describePrinter("LPT1");
  EXPECT_EQ(raw.queue, "kivotest");
  EXPECT_EQ(raw.format, DocFormat::Raw);
  EXPECT_EQ(raw.state, "idle");
  const PrinterInfo pdf = describePrinter("kivopdf");
  EXPECT_EQ(pdf.status, PrinterStatus::Ready);
  EXPECT_EQ(pdf.format, DocFormat::Pdf);
  EXPECT_GE(pdf.maxCopies, 9);
  ASSERT_TRUE(cups.admin("cupsdisable", "kivopdf"));
  // The state is asked for again on each call: the same queue was Ready a moment ago.
  EXPECT_EQ(describePrinter("kivopdf").state, "stopped");
}

// A printer of plain text only: described as taking text, and the report's
// text goes to it as UTF-8, unchanged.
TEST_F(Cups, TextOnlyQueueTakesTheReportAsUtf8Text) {
  // When the queue is missing, the server's own error log is shown as the reason.
  ASSERT_TRUE(cups.hasTextQueue()) << test::PrivateCups::read(cups.dir() / "log/error_log");
  const PrinterInfo info = describePrinter("kivotext");
  EXPECT_EQ(info.status, PrinterStatus::Ready);
  EXPECT_EQ(info.format, DocFormat::Text);
  // Each accented letter is one byte in the report and two in UTF-8, so the lengths below are
  // taken from the converted text.
  const std::string text = reportAsUtf8("Dear Se\xA4or Garc\xA1" "a,\r\n\f");
  PrintJob job;
  // The format that describePrinter() found is handed on to open(), as it does not choose one for
  // itself here.
  ASSERT_TRUE(job.open("kivotext", "text", info.format)) << ERROR();
  ASSERT_TRUE(job.write(text.data(), text.size()));
  ASSERT_TRUE(job.close()) << ERROR();
  EXPECT_EQ(cups.printedOn(cups.textJobs(), text.size()), "Dear Señor García,\r\n\f");
}

// Esc while printing on a queue with a driver: the job is cancelled on the
// server, and nothing of it comes out.
TEST_F(Cups, CancelledJobPrintsNothing) {
  if (!cups.hasDriverQueue()) GTEST_SKIP() << "no generic PDF driver (cups-filters) installed";
  std::string pdf;
  ASSERT_TRUE(renderReportPdf("Dear friend,\r\n\f", pdf));
  PrintJob job;
  ASSERT_TRUE(job.open("kivopdf", "cancelled", DocFormat::Pdf)) << ERROR();
  // Taken while the job is open, because lpstat names a job by queue and number and the number is
  // needed after the cancel.
  const int id = job.id();
  ASSERT_TRUE(job.write(pdf.data(), pdf.size()));  // the whole document, but not ended
  job.cancel();
  EXPECT_FALSE(job.isOpen());
  std::string state;
  // The server ends the job in its own time, so its list of completed jobs, which for CUPS
  // includes the cancelled ones, is read up to 100 times with 50 ms between.
  for (int i = 0; i < 100 && state.find("kivopdf-" + std::to_string(id)) == std::string::npos; ++i) {
    state = cups.output("lpstat", "-W completed -o kivopdf");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(state.find("kivopdf-" + std::to_string(id)), std::string::npos) << state;  // ended, as cancelled
  EXPECT_EQ(cups.output("lpstat", "-o kivopdf"), "");  // nothing left to print
  // That nothing comes out cannot be waited for, so late output gets 300 ms to appear before the
  // file is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(test::PrivateCups::read(cups.pdfJobs()), "");
}

// The server takes the connection and never answers: each question and the
// print end within the limit, as not answering; Esc ends a wait at once
// (libcups itself waits up to a second for a first reply to a request).
TEST(StalledPrintServer, CheckAndPrintEndWithinTheLimitAndEscEndsThemAtOnce) {
  test::StalledServer stalled;
  ASSERT_TRUE(stalled.ready());
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
  auto t = Clock::now();
  // No callback and a limit of 500 ms, so only the limit can end this. The status is NoAnswer,
  // apart from the TimeOut given when no server can be reached. The 5 seconds allowed below leave
  // room for a slow machine.
  const PrinterInfo info = describePrinter("LPT1", {}, 500);
  EXPECT_EQ(info.status, PrinterStatus::NoAnswer);
  EXPECT_FALSE(info.cancelled);
  EXPECT_LT(seconds(t), 5.0);
  t = Clock::now();
  PrintJob job;
  EXPECT_FALSE(job.open("LPT1", "stalled", DocFormat::Pdf, 1, {}, 500));
  EXPECT_EQ(ERRORCODE(), kPrinterNoAnswer);
  EXPECT_EQ(ERROR(), "The print server does not answer");
  EXPECT_LT(seconds(t), 5.0);
  // Esc pressed after 100 ms, with a limit of a minute.
  t = Clock::now();
  // The callback returns true as long as the wait may go on. It holds t by reference, so setting t
  // again before open() below starts a new 100 ms for the second wait.
  const KeepWaiting esc = [&] { return seconds(t) < 0.1; };
  const PrinterInfo stopped = describePrinter("LPT1", esc, 60000);
  EXPECT_TRUE(stopped.cancelled);
  // Two seconds is more than the one second libcups may take, yet far below the limit of 60, so
  // only Esc can have ended the wait.
  EXPECT_LT(seconds(t), 2.0);
  t = Clock::now();
  EXPECT_FALSE(job.open("LPT1", "stalled", DocFormat::Pdf, 1, esc, 60000));
  EXPECT_EQ(ERROR(), "CANCELLED");
  EXPECT_LT(seconds(t), 2.0);
}

// The server takes the job, then stops reading its document: Esc ends the
// write that waits for it, long before the limit.
TEST(StalledPrintServer, EscEndsAWriteTheServerNoLongerTakes) {
  using Answer = test::FakePrintServer::Answer;
  // Every request is answered whole but Send-Document, so open() succeeds and only the write meets
  // the stall.
  test::FakePrintServer server(
      [](ipp_op_t op, int) { return op == IPP_OP_SEND_DOCUMENT ? Answer::Stall : Answer::Whole; });
  ASSERT_TRUE(server.ready());
  using Clock = std::chrono::steady_clock;
  bool writing = false;
  Clock::time_point held{};  // when a write first waited
  const KeepWaiting esc = [&] {
    // While the job is being opened the callback says to go on and notes no time, so held marks
    // the first wait within a write.
    if (!writing) return true;
    if (held == Clock::time_point{}) held = Clock::now();
    return Clock::now() - held < std::chrono::milliseconds(100);  // Esc 100 ms into the wait
  };
  PrintJob job;
  ASSERT_TRUE(job.open("LPT1", "stalled", DocFormat::Raw, 1, esc, 60000)) << ERROR();
  writing = true;
  // Blocks of 64 KB, up to 1000 of them or some 65 MB: the first ones may vanish into the socket's
  // buffers, and a write only has to wait once those are full.
  const std::string block(64 * 1024, 'x');
  bool wrote = true;
  for (int i = 0; i < 1000 && wrote; ++i) wrote = job.write(block.data(), block.size());
  EXPECT_FALSE(wrote);
  EXPECT_EQ(ERROR(), "CANCELLED");
  // If held were still unset, the callback was never asked during a write, and the time measured
  // below would mean nothing.
  ASSERT_NE(held, Clock::time_point{});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - held).count(), 5.0);
}

// A server slowed by a loaded machine: the header of an answer comes well
// before its body, or one answer comes cut short or says the server is busy.
TEST(BusyPrintServer, AnswerWhoseBodyComesLateIsRead) {
  test::FakePrintServer server([](ipp_op_t, int) { return test::FakePrintServer::Answer::LateBody; });
  ASSERT_TRUE(server.ready());
  const PrinterInfo info = describePrinter("LPT1");
  EXPECT_EQ(info.status, PrinterStatus::Ready);
  // The name comes out of the answer's body, so this shows that the late body was read and not
  // just its header.
  EXPECT_EQ(info.queue, "fake");
  EXPECT_EQ(info.state, "idle");
}

TEST(BusyPrintServer, QuestionCutShortOrBusyOnceIsAskedAgain) {
  using Answer = test::FakePrintServer::Answer;
  // Two kinds of spoiled answer for each of two questions make four rounds, each with a new
  // server, so that its counts start afresh.
  for (Answer once : {Answer::CutShort, Answer::Busy})
    for (ipp_op_t op : {IPP_OP_CUPS_GET_DEFAULT, IPP_OP_GET_PRINTER_ATTRIBUTES}) {
      // Only the first request of the chosen kind is spoiled; the one that repeats it is answered
      // whole.
      test::FakePrintServer server([&](ipp_op_t o, int n) { return o == op && n == 1 ? once : Answer::Whole; });
      ASSERT_TRUE(server.ready());
      const PrinterInfo info = describePrinter("LPT1");
      EXPECT_EQ(info.status, PrinterStatus::Ready) << int(once) << " " << ippOpString(op);
      EXPECT_EQ(info.queue, "fake") << int(once) << " " << ippOpString(op);
      // Exactly two: the spoiled one and one repeat. A good answer must not be asked for again.
      EXPECT_EQ(server.asked(op), 2) << int(once) << " " << ippOpString(op);
    }
}

TEST(BusyPrintServer, ServerThatStaysBusyIsAskedAFewTimesOnly) {
  using Answer = test::FakePrintServer::Answer;
  // The question for the default destination is answered, so the failure lies only in the
  // printer's attributes; even so the queue name in the result is empty.
  test::FakePrintServer server(
      [](ipp_op_t op, int) { return op == IPP_OP_GET_PRINTER_ATTRIBUTES ? Answer::Busy : Answer::Whole; });
  ASSERT_TRUE(server.ready());
  const PrinterInfo info = describePrinter("LPT1");
  EXPECT_EQ(info.status, PrinterStatus::TimeOut);
  EXPECT_EQ(info.queue, "");
  // Bounds and not an exact number: it must ask again at least once and must give up by ten, and
  // the number of tries may change between these.
  EXPECT_GE(server.asked(IPP_OP_GET_PRINTER_ATTRIBUTES), 2);
  EXPECT_LE(server.asked(IPP_OP_GET_PRINTER_ATTRIBUTES), 10);
}

}  // namespace
}  // namespace kivo::report
