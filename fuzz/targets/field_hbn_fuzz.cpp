// The field's hit file (.HBN) and map file (.MAP): the bytes (their guest copy fenced behind) are
// checked as the hit reader checks them and, when taken, every record is walked as the resource
// creation walks them; the same bytes are offered as a map file's cell grid.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_vpad.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kInput = 0x1C00000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x40000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size > kInputMax) size = kInputMax;
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  const auto* image = static_cast<const uint8_t*>(qz_g2h(kInput));
  uint32_t sum = 0;
  if (Q_VPad_CheckHbn(image, static_cast<uint32_t>(size), "fuzz")) {
    Q_VPad_ForEachHbnRecord(
        image,
        [](const FldHbnRecord& r, void* out) {
          uint32_t bits;
          std::memcpy(&bits, &r.angle, 4);
          *static_cast<uint32_t*>(out) += r.id + r.value + r.attribute + bits;
        },
        &sum);
  }
  Q_VPad_CopyMapCells(image, static_cast<uint32_t>(size));
  volatile uint32_t sink = sum;
  return static_cast<int>(sink & 0);
}
