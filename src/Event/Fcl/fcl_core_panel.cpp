// The fusion facility's fixed screen panels: each move between screens starts panels of the
// facility's panel stream from a fixed table of records, in or out; the stream animates them.
#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int16_t K = kFclKeep;

// [2 x key + direction]: y and the angle stay 0, no delay, no extra bytes.
constexpr FclPanelRecord rec(uint32_t key, int16_t x0, int16_t x1, int16_t a0, int16_t a1, int16_t frames) {
  return {key, 0, x0, 0, x1, 0, 0, 0, a0, a1, 0, frames};
}
constexpr FclPanelRecord kScreenPanels[20] = {
    rec(0, 0, 0, 0, 255, 10),   rec(0, 0, 0, K, 0, 10),  rec(1, 32, 0, 0, 255, 10),  rec(1, 0, 0, K, 0, 5),
    rec(2, -200, 0, 0, 255, 10), rec(2, 0, 0, K, 0, 5),  rec(3, 100, 0, 0, 255, 10), rec(3, 0, 100, K, 0, 5),
    rec(4, 200, 0, 0, 255, 10), rec(4, 0, -30, K, 0, 4), rec(5, 200, 0, 0, 255, 10), rec(5, 0, -30, K, 0, 4),
    rec(6, 200, 0, 0, 255, 10), rec(6, 0, -30, K, 0, 4), rec(7, 200, 0, 0, 255, 10), rec(7, 0, -30, K, 0, 4),
    rec(8, 200, 0, 0, 255, 10), rec(8, 0, -30, K, 0, 4), rec(9, 200, 0, 0, 255, 10), rec(9, 0, -30, K, 0, 4),
};

void play_key(GuestAddress stream, int32_t key, int32_t direction) {
  const FclPanelRecord& r = kScreenPanels[2 * key + direction];
  if (const GuestAddress panel = fclPanelStreamStartPanel(stream, static_cast<uint32_t>(key), 0))
    fclPanelStreamApplyRecord(panel, &r);
}

}  // namespace

int32_t fclCombinePlayScreenPanel(void* ctx, int32_t type, int32_t direction) {
  if (!ctx || (direction != 0 && direction != 1)) return 0;
  const GuestAddress stream = static_cast<const FclCombineContext*>(ctx)->panelStream;
  if (!stream) return 0;
  if (type == 10) {
    play_key(stream, 2, direction);
    play_key(stream, 3, direction);
  } else if (type == 0 || type == 1 || (type >= 4 && type <= 9)) {
    play_key(stream, type, direction);
  }
  return 0;
}
QZ_NATIVE(0x3D06D0, fclCombinePlayScreenPanel, "ipii");
