// The facilities' message windows: placement of an assist window from the arguments of the
// message's last argument-reading tag.
#include "Event/Fcl/fcl.h"

#include "Text/fr_tag_table.h"
#include "Text/itf_mes_parts.h"

void FUN_003c9570(int32_t handle) {
  const uint32_t w = static_cast<uint32_t>(frTagTableGetArgument2()) & 0xFFFF;
  const int32_t n = frTagTableGetArgument3();
  if (w == 0xFFFF) {
    // A preset layout by argument 3; presets beyond 2 take the first (the table has three rows).
    static constexpr int32_t kHeights[3] = {128, 78, 178};
    const int32_t h = kHeights[n >= 0 && n < 3 ? n : 0];
    itfMesMngSetRowPosition(handle, 1232, 1248);
    itfMesMngSetFramePosition(handle, 0, 1032, 0, 10240, 8 * h);
    itfMesMngSetMarkerPosition(handle, 596, h + 113);
    return;
  }
  // A window w pixels wide with n rows of 25 pixels, centred on the 640 x 448 screen by default.
  const int32_t a0 = frTagTableGetArgument0(), a1 = frTagTableGetArgument1();
  const int32_t x = (a0 & 0xFFFF) == 0xFFFF ? 320 - static_cast<int32_t>(w >> 1) : a0;
  const int32_t y = (a1 & 0xFFFF) == 0xFFFF ? 224 - static_cast<int32_t>(static_cast<uint32_t>(25 * n) >> 1) : a1;
  itfMesMngSetRowPosition(handle, x * 16, y * 8);
  itfMesMngSetFramePosition(handle, x * 16, y * 8, 0, static_cast<int32_t>(w) * 16, n * 200);
}
