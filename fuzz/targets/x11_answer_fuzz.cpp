// Fuzzes the display check's reading of what answered at a display's port over the network
// (qz_sdl_x11_answer_kind, qz_sdl_x11_answer_shown) with arbitrary bytes; byte 0's low bit says
// whether the peer ended the connection after the rest. The same bytes are read as what a failed
// attempt wrote during the connection's set-up, a server's reason among it (qz_sdl_x11_refusal_kind,
// qz_sdl_x11_refusal_shown).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "platform/sdl/x11_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool ended = (data[0] & 1) != 0;
  const unsigned char* got = data + 1;
  const size_t n = size - 1;
  const QzX11Answer kind = qz_sdl_x11_answer_kind(got, n, ended);
  // An X server only on a whole head that begins as one; a close only with nothing said; an
  // answer undecided only while the connection is open and the head not whole.
  if (kind == QzX11Answer::kXServer && (n < kQzX11AnswerHeadBytes || got[0] > 2)) abort();
  if (kind == QzX11Answer::kClosed && (n != 0 || !ended)) abort();
  if (kind == QzX11Answer::kUndecided && (ended || n >= kQzX11AnswerHeadBytes)) abort();
  // Each prefix of an answer that is decided is decided alike.
  for (size_t k = 0; k <= n; ++k) {
    const QzX11Answer first = qz_sdl_x11_answer_kind(got, k, false);
    if (first != QzX11Answer::kUndecided && first != qz_sdl_x11_answer_kind(got, n, ended)) abort();
  }
  // What a line shows of it: one line of printable ASCII, at most four bytes for each.
  const std::string shown = qz_sdl_x11_answer_shown(got, n);
  if (shown.size() > 4 * n) abort();
  for (const char c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) abort();
  // What a refusal's words show: one line with no control character, at most four bytes for each;
  // nothing only when nothing but spaces was said, or Xlib's mark alone.
  const std::string said(reinterpret_cast<const char*>(got), n);
  const QzX11Refusal refusal = qz_sdl_x11_refusal_kind(said);
  const std::string words = qz_sdl_x11_refusal_shown(said);
  if (words.size() > 4 * n) abort();
  for (const char c : words)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) abort();
  if (refusal == QzX11Refusal::kNone && !words.empty()) abort();
  if ((refusal == QzX11Refusal::kAuthority || refusal == QzX11Refusal::kOther) && words.empty()) abort();
  return 0;
}
