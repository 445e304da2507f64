// The pad tooling's environment texts on any input: byte 0 even reads the rest as a
// QZPC_AUTOPRESS timetable (then applied at a few times), odd as a QZPC_PAD_VIRTUAL pattern. A
// timetable keeps to its capacity and names only button bits; a pattern read keeps its ranges.
#include <cstdlib>
#include <string>

#include "../fuzz_target.h"
#include "platform/pad/pad_tooling.h"

namespace {

constexpr uint16_t kButtons = 0xFFFF;

bool one_button(uint16_t b) { return b != 0 && (b & (b - 1)) == 0; }

void timetable(const std::string& text) {
  QzpcAutopressEntry entries[kQzpcAutopressCapacity + 1];
  entries[kQzpcAutopressCapacity].button = 0xAAAA;  // a fence past the capacity
  const int n = qzpc_pad_autopress_parse(text.c_str(), entries, kQzpcAutopressCapacity);
  if (n < -1 || n > kQzpcAutopressCapacity || entries[kQzpcAutopressCapacity].button != 0xAAAA) abort();
  if (n < 1) return;
  uint16_t any = 0;
  for (int i = 0; i < n; ++i) {
    if (!one_button(entries[i].button) || entries[i].start < 0 || entries[i].hold <= 0 || entries[i].period < 0)
      abort();
    any |= entries[i].button;
  }
  for (double t : {0.0, 0.5, 1.0, 7.25, 1e6, 1e300}) {
    QzpcPadSnapshot s;
    qzpc_pad_snapshot_neutral(&s);
    qzpc_pad_autopress_apply(entries, n, t, &s);
    if ((s.buttons & ~any & kButtons) != 0) abort();
  }
}

void pattern(const std::string& text) {
  QzpcVirtualPattern p{1, 2, 3, 4, 5, 6};
  if (!qzpc_pad_virtual_parse(text.c_str(), &p)) {
    if (p.start != 1 || p.x != 2 || p.hz != 6) abort();  // a refused text leaves the record
    return;
  }
  if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767 || p.jitter < 0 || p.jitter > 32767 ||
      p.hz < 0 || p.hz > 1000)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // the C text ends at a NUL
  if (data[0] % 2 == 0) timetable(text);
  else pattern(text);
  return 0;
}
