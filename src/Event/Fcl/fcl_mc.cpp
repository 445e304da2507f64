// The memory-card windows' panel presets, started on the screen's panel stream by window part and
// phase, and the glyph function that draws the slot rows' digits from the current sprite pack.
#include <cstddef>

#include "Event/Fcl/fcl.h"
#include "Kernel/mc.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int16_t K = kFclKeep;

void start(GuestAddress stream, const FclPanelRecord& r) {
  const GuestAddress panel = fclPanelStreamStartPanel(stream, r.kind, r.extra);
  if (panel) fclPanelStreamApplyRecord(panel, &r);
}

// Open (0) and close (1) of one id: x 0 and angle 0 throughout, delay 0.
FclPanelRecord preset(int32_t id, int32_t extra, int32_t phase, int16_t open_y0, int16_t close_y1, int16_t open_frames,
                      int16_t close_frames) {
  if (phase == 0)
    return {static_cast<uint32_t>(id), static_cast<uint32_t>(extra), 0, open_y0, 0, 0, 0, 0, 0, 255, 0, open_frames};
  return {static_cast<uint32_t>(id), static_cast<uint32_t>(extra), 0, 0, 0, close_y1, 0, 0, K, 0, 0, close_frames};
}

}  // namespace

void FUN_0041c180(GuestAddress work, int32_t part, int32_t phase) {
  if (phase != 0 && phase != 1) return;
  const GuestAddress stream = qz_guest_read32(work + offsetof(McProcWork, screenStream));
  switch (part) {
    case 0:
      start(stream, preset(0, 0, phase, 0, 0, 10, 10));
      break;
    case 4:
      start(stream, preset(4, 8, phase, -250, 100, 4, 7));
      break;
    case 5: {
      const FclPanelRecord r = preset(5, 8, phase, -100, 150, 8, 7);
      start(stream, r);
      if (const GuestAddress p = fclPanelStreamFind(stream, 5))
        *qz_guest_ptr<int16_t>(qz_guest_ptr<FclPanel>(p)->extra) = 0;
      break;
    }
    case 6:
      start(stream, preset(1, 0, phase, 0, 0, 10, 10));
      start(stream, preset(2, 0, phase, 0, 0, 10, 10));
      start(stream, preset(3, 8, phase, 0, 0, 10, 10));
      break;
    default:
      break;  // parts 1 to 3 have no panels
  }
}

void FUN_0041c140(float x, float y, float depth, uint32_t alpha, int32_t variant, int32_t glyph, int32_t, int32_t,
                  GuestAddress) {
  static constexpr int32_t kEntry[2] = {28, 29};
  fclDrawPackSprite(x, y, depth, static_cast<int32_t>(alpha), kEntry[variant], glyph);
}
QZ_NATIVE_NOSIG(0x41C140, FUN_0041c140);
