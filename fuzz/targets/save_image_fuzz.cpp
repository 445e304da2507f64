// Fuzzes the save image's verify and apply (datVerifySaveImage, datApplySaveImage) with arbitrary
// save-file bytes: the version word, then the rest as the loaded data. The apply runs in both
// modes, into the game state record and into the four carry-over buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Main/dat.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kBag = 0x1D00000;
constexpr GuestAddress kCounts = 0x1D02000;
constexpr GuestAddress kBuffers = 0x1E80000;  // 80, 13,312, 704 and 44 bytes

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the console lines ask the input-script layer
    qzpc_trap_configure();
    if (qz_guest_init() != 0) __builtin_trap();
    std::strcpy(qz_guest_ptr<char>(kDatNameFormatText), "%s %s");
    qz_guest_write32(kDatCarryOverUnitWord, kBuffers);
    qz_guest_write32(kDatCarryOverCompendiumWord, kBuffers + 0x1000);
    qz_guest_write32(kDatCarryOverFlagsWord, kBuffers + 0x5000);
    qz_guest_write32(kDatCarryOverCharIdBitsWord, kBuffers + 0x6000);
    return true;
  }();
  (void)ready;
  if (size < 4 || size > 0x7FFFFFFF) return 0;
  datGameData().heroBag = kBag;
  datGameData().heroCounts = kCounts;
  uint32_t version;
  std::memcpy(&version, data, 4);
  const auto length = static_cast<int32_t>(size - 4);
  datVerifySaveImage(version, data + 4, length);
  qz_guest_write32(kDatCarryOverModeWord, 0);
  datApplySaveImage(version, data + 4, length);
  qz_guest_write32(kDatCarryOverModeWord, 1);
  datApplySaveImage(version, data + 4, length);
  qz_guest_write32(kDatCarryOverModeWord, 0);
  return 0;
}
