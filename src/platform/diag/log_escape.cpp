// The one escape of the log's texts from outside: paths, names, values and reasons that another
// program, the player or the disc chose. Only the program writes a line of its own.
#include <string>

#include "platform/diag/diag.h"

// Mend: such texts went into the log as they are, so that one holding "\nqzdiag: clean exit\n" (an
// environment value, a folder's name) put that line into the log, where the rotation took it for a
// clean run's end. Their control characters are escaped ("\n", "\r", "\t", else "\xNN") and their
// backslashes doubled.
namespace {

// The escape of one byte into `out` (at most 4 bytes, no terminator); its length.
size_t escape_byte(unsigned char c, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  const char* named = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
  if (named) {
    out[0] = named[0];
    out[1] = named[1];
    return 2;
  }
  if (c < 0x20 || c == 0x7F) {
    out[0] = '\\';
    out[1] = 'x';
    out[2] = kHex[c >> 4];
    out[3] = kHex[c & 15];
    return 4;
  }
  out[0] = char(c);
  return 1;
}

}  // namespace

std::string qzdiag_escaped(const char* text) {
  std::string out;
  char piece[4];
  for (const char* p = text ? text : ""; *p; ++p) out.append(piece, escape_byte(static_cast<unsigned char>(*p), piece));
  return out;
}

void qzdiag_escape_into(const char* text, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t n = 0;
  char piece[4];
  for (const char* p = text ? text : ""; *p; ++p) {
    const size_t len = escape_byte(static_cast<unsigned char>(*p), piece);
    if (n + len >= size) break;
    for (size_t i = 0; i < len; ++i) out[n++] = piece[i];
  }
  out[n] = 0;
}
