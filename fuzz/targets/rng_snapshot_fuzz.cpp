// Roll snapshot text on any input: byte 0 picks lines parsed into a fresh snapshot and applied
// (0), a snapshot file loaded from a scratch file (1), or lines parsed into the route snapshot and
// applied by a file-less load (2). Each input ends in a load or a die line (which the harness
// turns into an exception), and guest memory changes only in the words a snapshot sets.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/roll_inject.h"
#include "sg/sg_base.h"

namespace {

struct Died : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_die(const char* message) { throw Died(message); }

constexpr GuestAddress kWindow = 0x7C0000;  // every word a snapshot sets lies in this window
constexpr uint32_t kWindowSize = 0x1C0000;
constexpr GuestAddress kPatternFrom = 0x900000;
constexpr uint32_t kOffset = 0x40;
constexpr GuestAddress kGlobals = kSgEngineGlobals + kOffset;
constexpr GuestAddress kTable = 0x970000;

std::vector<uint8_t> sBaseline;

// The engine generator as its plug-in leaves it, and the window's bytes as they then stand.
bool set_up() {
  fuzz::guest_library();
  qzpc_input_script_set_die_for_test(throw_die);
  uint8_t* w = static_cast<uint8_t*>(qz_g2h(kWindow));
  // A pattern over the engine's part of the window, so that a stray write of zeros shows too (the
  // lower part holds the guest library's records).
  for (uint32_t i = kPatternFrom - kWindow; i < kWindowSize; ++i) w[i] = uint8_t(i * 131 + 7);
  qz_guest_write32(kSgRandomOffsetWord, kOffset);
  qz_guest_write32(kGlobals, kTable);
  qz_guest_write32(kGlobals + 4, kTable);
  qz_guest_write32(kGlobals + 8, kTable + 12);
  qz_guest_write32(kGlobals + 12, kTable + 124);
  sBaseline.assign(w, w + kWindowSize);
  return true;
}

bool settable(GuestAddress a) {
  auto in = [a](GuestAddress from, uint32_t bytes) { return a >= from && a < from + bytes; };
  return in(kTable, 124) || in(kGlobals + 4, 8) || in(kSgRandomMTState, kSgRandomMTWords * 4) ||
         in(kSgRandomMTPosition, 4) || in(kQzpcEffRandState, 16) || in(kQzpcLastPercentRoll, 4);
}

void parse_lines(QzpcRollSnapshot* s, std::string text) {
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    rngParseLine(s, line.data(), "fuzz");
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  (void)ready;
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  rngEmpty(qzpc_rng_route());
  try {
    if (mode == 0) {
      auto s = std::make_unique<QzpcRollSnapshot>();
      rngEmpty(s.get());
      parse_lines(s.get(), text);
      if (s->mt_count < 0 || s->mt_count > int(kSgRandomMTWords) || s->roll_count < 0 ||
          s->roll_count > kQzpcRollTableMax)
        abort();
      rngApply(s.get(), "fuzz", 1);
    } else if (mode == 1) {
      rngLoadFile(fuzz::scratch_file(data + 1, size - 1).c_str(), 1);
    } else {
      parse_lines(qzpc_rng_route(), text);
      rngLoadFile("", 1);
    }
  } catch (const Died& e) {
    if (!*e.what()) abort();  // every die has a message
  }
  const QzpcRollInjection inj = qzpc_rng_injection();
  if (inj.count < 0 || inj.count > kQzpcRollTableMax || inj.position != 0) abort();
  uint8_t* w = static_cast<uint8_t*>(qz_g2h(kWindow));
  if (memcmp(w, sBaseline.data(), kWindowSize) != 0) {
    for (uint32_t i = 0; i < kWindowSize; ++i)
      if (w[i] != sBaseline[i] && !settable(kWindow + i)) abort();
    memcpy(w, sBaseline.data(), kWindowSize);
  }
  return 0;
}
