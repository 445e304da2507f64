// The mini-map's mask "w_smap mask draw " and stair icon "w_staire_disp_proc": two child tasks of
// the mini-map draw task. The mask frames the map box with four invisible box fills drawn before
// the room tiles, so that the tiles, which overflow the box, do not show outside it; the stair icon
// draws the stair room's icon where the draw task places it (StaireDisp, w_misc_smap_draw.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The mask's work (128 bytes).
struct SmapMaskDraw {
  uint8_t built;  // 1 once the rectangles exist
  uint8_t unused1[3];
  GuestAddress rectangles[4];  // the box-fill tasks
  float boxX, boxY;            // the map box's top-left corner
  int32_t sizes[4][4];         // per rectangle: 0, 0, width, height
  float positions[4][2];       // per rectangle: its top-left corner
  int8_t halfView;             // view size / 2; kept, not used
  uint8_t mode;                // 0 the mini-map, 1 the floor map
  uint8_t unused126[2];
};
static_assert(sizeof(SmapMaskDraw) == 128 && offsetof(SmapMaskDraw, rectangles) == 4 &&
              offsetof(SmapMaskDraw, boxX) == 20 && offsetof(SmapMaskDraw, sizes) == 28 &&
              offsetof(SmapMaskDraw, positions) == 92 && offsetof(SmapMaskDraw, halfView) == 124 &&
              offsetof(SmapMaskDraw, mode) == 125);

inline constexpr char kSmapMaskTaskName[] = "w_smap mask draw ";  // the name ends in a blank
inline constexpr char kStaireDispTaskName[] = "w_staire_disp_proc";
constexpr uint32_t kSmapMaskPriority = 6310, kStaireDispPriority = 6311;
constexpr int32_t kStaireFrame = 4;  // of the mini-map sprite set

// The box position packed as two f32, x in the low half.
KwlnTask* W_Misc_CreateSmapMaskDrawTask(KwlnTask* parent, uint64_t box, int8_t viewSize, uint8_t mode);
GuestAddress W_Misc_UpdateSmapMaskDrawTask(KwlnTask* task);  // always 0
void W_Misc_DestroySmapMaskDrawTask(KwlnTask* task);

KwlnTask* W_Misc_CreateStaireDispProcTask(KwlnTask* parent);
GuestAddress W_Misc_UpdateStaireDispProcTask(KwlnTask* task);  // always 0
void W_Misc_DestroyStaireDispProcTask(KwlnTask* task);
void FUN_004302a0(KwlnTask* task);  // hides the stair icon
