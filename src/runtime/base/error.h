// The run time's error state (ERROR(), ERRORCODE()) and the halting error.
//
// Ordinary outcomes of a statement (missing file or record, end of file,
// duplicate key) only set the error state; the caller reads it.  A statement
// that cannot be carried out at all (file not open, damaged file, bad key)
// throws Halt, which the program's top level shows like STOP before it ends.
#pragma once
#include <stdexcept>
#include <string>

namespace kivo {

// Error numbers the procedures test for, with their texts.
enum ErrorCode : int {
  kFileNotFound = 2,          // "FILE NOT FOUND"
  kEntryNotFound = 30,        // "ENTRY NOT FOUND"
  kEntryNotAvailable = 31,    // "ENTRY NOT AVAILABLE"
  kRecordNotAvailable = 33,   // "RECORD NOT AVAILABLE"
  kRecordNotFound = 35,       // "RECORD NOT FOUND"
  kCreatesDuplicateKey = 40,  // "CREATES DUPLICATE KEY"
  kKeyFileMustBeRebuilt = 46, // "KEY FILE MUST BE REBUILT"
  kNotEnoughMemory = 8,       // "NOT ENOUGH MEMORY"
  kInvalidData = 13,          // "INVALID DATA"
};

// The standard text of a code (empty for 0, a generic text for unknown codes).
std::string errorText(int code);

void setError(int code);                          // standard text
void setError(int code, const std::string& text); // own text
void clearError();
int ERRORCODE();
const std::string& ERROR();

// A statement that could not be carried out: statement is e.g. "ERROR IN NEXT",
// text the error text.
struct Halt : std::runtime_error {
  std::string statement, text;
  Halt(std::string st, std::string tx)
      : std::runtime_error(st + ": " + tx), statement(std::move(st)), text(std::move(tx)) {}
};

}  // namespace kivo
