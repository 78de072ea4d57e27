/*
 * Keeps the latest error as one code and one text shared by the whole process, each setter
 * replacing both, so a caller has to read them before another statement sets or clears them.
 */
#include "runtime/base/error.h"

namespace kivo {
namespace {
int g_code = 0;
std::string g_text;
}  // namespace

std::string errorText(int code) {
  switch (code) {
    case 0: return "";
    case 2: return "FILE NOT FOUND";
    case 8: return "NOT ENOUGH MEMORY";
    case 13: return "INVALID DATA";
    case 30: return "ENTRY NOT FOUND";
    case 31: return "ENTRY NOT AVAILABLE";
    case 33: return "RECORD NOT AVAILABLE";
    case 35: return "RECORD NOT FOUND";
    case 40: return "CREATES DUPLICATE KEY";
    case 46: return "KEY FILE MUST BE REBUILT";
    // An unlisted code still gets a text: 57 gives "ERROR 57".
    default: return "ERROR " + std::to_string(code);
  }
}

void setError(int code) { g_code = code; g_text = errorText(code); }
void setError(int code, const std::string& text) { g_code = code; g_text = text; }
void clearError() { g_code = 0; g_text.clear(); }
int ERRORCODE() { return g_code; }
const std::string& ERROR() { return g_text; }

}  // namespace kivo
