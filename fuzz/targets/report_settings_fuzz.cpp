// Fuzzes the crash report's settings filter (qzreport_filter_settings) and its redaction
// (qzreport_redact) with arbitrary settings-file bytes, at the output sizes the report gives them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../fuzz_target.h"
#include "platform/settings/qzreport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qzreport_redact_identity("/home/player", "player"), true);
  (void)ready;
  const char* text = reinterpret_cast<const char*>(data);
  std::vector<char> filtered(25 * size + 25);
  const size_t n = qzreport_filter_settings(text, size, filtered.data(), filtered.data() + filtered.size());
  if (n > filtered.size()) abort();
  std::vector<char> redacted(2 * n + 64);
  const size_t m = qzreport_redact(filtered.data(), n, redacted.data(), redacted.size());
  if (m + 8 > redacted.size() && n > 0) abort();
  // A small output stops at its end.
  char small[16];
  if (qzreport_filter_settings(text, size, small, small + sizeof small) > sizeof small) abort();
  return 0;
}
