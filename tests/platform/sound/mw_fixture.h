// Shared pieces of the audio middleware tests: every case runs in a fresh process (the switch,
// the joints' handle block and the kernel are process-global), and error reports are caught by
// test callbacks registered as guest functions. The console's own error texts lie in its data,
// which the tests do not have: they check the texts this program reports and plant their own.
#pragma once
#include <string>
#include <vector>

#include "../runtime/kernel_test_helpers.h"
#include "platform/runtime/registry.h"
#include "platform/sound/sj.h"

namespace mw {

inline std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
inline std::vector<int>& codes() {
  static std::vector<int> c;
  return c;
}
// An error callback {function, object}: records the guest text it is given.
inline void record_text(uint32_t, uint32_t text) { messages().push_back(static_cast<const char*>(qz_g2h(text))); }
inline GuestAddress text_recorder() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_text), "vii"); }
// A joint error callback: records the code.
inline void record_code(uint32_t, int32_t code) { codes().push_back(code); }
inline GuestAddress code_recorder() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&record_code), "vii"); }

// The ring joints' interface table, as the console's data holds it (the tests have no such data).
inline void plant_ring_table() {
  auto slot = [](uint32_t at, const void* fn, const char* sig) { qz_guest_write32(kSjRingTable + at, qz_fn_h2g_sig(fn, sig)); };
  slot(kSjSlotBytes, reinterpret_cast<const void*>(&func_00562630), "iii");
  slot(kSjSlotGet, reinterpret_cast<const void*>(&func_005626e0), "viiip");
  slot(kSjSlotPut, reinterpret_cast<const void*>(&func_005628d0), "viip");
  slot(kSjSlotUnget, reinterpret_cast<const void*>(&func_00562aa0), "viip");
}

// The memory joints' interface table, likewise.
inline void plant_mem_table() {
  auto slot = [](uint32_t at, const void* fn, const char* sig) { qz_guest_write32(kSjMemTable + at, qz_fn_h2g_sig(fn, sig)); };
  slot(kSjSlotBytes, reinterpret_cast<const void*>(&func_00562140), "iiiip");
  slot(kSjSlotGet, reinterpret_cast<const void*>(&func_00561db8), "viiip");
  slot(kSjSlotPut, reinterpret_cast<const void*>(&func_00561ee8), "viip");
  slot(kSjSlotUnget, reinterpret_cast<const void*>(&func_00561fd8), "viip");
}

}  // namespace mw
