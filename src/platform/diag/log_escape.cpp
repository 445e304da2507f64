// The one escape of the log's texts from outside: paths, names, values and reasons that another
// program, the player or the disc chose. Only the program writes a line of its own.
#include <string>

#include "platform/diag/diag.h"

// Mend: such texts went into the log as they are, so that one holding "\nqzdiag: clean exit\n" (an
// environment value, a folder's name) put that line into the log, where the rotation took it for a
// clean run's end. Their control characters are escaped ("\n", "\r", "\t", else "\xNN") and their
// backslashes doubled.
std::string qzdiag_escaped(const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    else out += char(c);
  }
  return out;
}
