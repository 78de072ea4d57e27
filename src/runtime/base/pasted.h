// Pasted text as the files can hold it, handed from the terminal back end
// to whoever reads a key::Paste.
#pragma once
#include <string>

namespace kivo {

// CP437 bytes, with Tab kept as '\t' and each line end (CR LF, CR or LF) as
// one '\n'; a non-breaking blank is a blank.  Characters the code page does
// not have, control characters and broken UTF-8 (as U+FFFD) are left out
// and named in `refused`, in order.
struct PastedText {
  std::string text;
  std::u32string refused;
};

}  // namespace kivo
