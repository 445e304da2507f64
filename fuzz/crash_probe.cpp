// The fuzzing tree's check of its own crash reports (fuzz/artifact_test.sh): a libFuzzer program
// set up as the script targets are (the trap policy's set-up among it, as every target that traps
// has it), which on every input that is not empty meets what VANTREL_CRASH_PROBE names: "abort"
// an abort(), "fault" a write to an unmapped page, "unbound" a call through a guest code address
// without a body (a trap that goes on, not a crash).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "platform/runtime/registry.h"
#include "script_standins.h"

namespace {

constexpr GuestAddress kNoBody = 0x00C8FF00;
constexpr FnSignature kNoArgs = qz_fn_sig_parse("i");

bool set_up() {
  script_standins::set_up();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  static const char* const mode = getenv("VANTREL_CRASH_PROBE");
  (void)ready;
  if (size == 0 || !mode) return 0;
  if (strcmp(mode, "abort") == 0) abort();
  if (strcmp(mode, "fault") == 0) {
    // The first page is never mapped; the address comes from the input so that nothing folds it.
    *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(16 + (data[0] & 0x0F))) = data[0];
  }
  if (strcmp(mode, "unbound") == 0) (void)qz_fn_call_target<int32_t()>(kNoBody, kNoArgs)();
  return 0;
}
