// The shops' date box (time of day, month, day and weekday) and the styled number drawer it
// shares with the request counter's panels.
#include "Calendar/calendar.h"
#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Main/dat.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/ee_float.h"

namespace {

// Draws through the call table from fclShopListDrawCalls, with the date box's pieces all at depth
// 0. A number is formatted into text first, then fclShopDrawNumberTextStyled picks the glyph
// spacing by font and passes the glyph drawer on as a guest address. fclShopDrawDateBox reads the
// time and calendar anew on each call and keeps no state.
constexpr int32_t kFontSpacing[5] = {16, 13, 13, 15, 15};
constexpr int32_t kTimeOfDayFirst = 4, kHolidayDaytime = 12;

void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry, int32_t frame = 0) {
  fclShopListDrawCalls().sprite(x, y, 0.0f, alpha, entry, frame, qz_guest_read32(kFclCurrentPackWord));
}
void number(int32_t x, int32_t y, uint32_t colour, int32_t value) {
  char text[32];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(kFclIntegerFormat), 0, value);
  fclShopDrawNumberTextStyled(static_cast<float>(x), static_cast<float>(y), 0.0f, colour, 3, text, 2);
}

}  // namespace

int32_t fclShopDrawNumberTextStyled(float x, float y, float depth, uint32_t colour, int32_t font, const char* text,
                                    int32_t flags) {
  // Choice: a font outside 0-4 takes font 0's spacing (the console read past the table).
  const int32_t spacing = kFontSpacing[font >= 0 && font < 5 ? font : 0];
  return fclShopListDrawCalls().number(x, y, depth, colour, font, text, flags, spacing,
                                       qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph)), 0);
}

void fclShopDrawDateBox(int32_t x, int32_t y, int32_t alpha) {
  int32_t t = datGetTime();
  // Times 8 and 0 borrow the pictures of 9 and 1. Left alone, 8 would give 4 + 8 = 12, the holiday
  // entry.
  if (t == 8) t = 9;
  if (t == 0) t = 1;
  sprite(x, y, alpha, 3);
  // On Sundays and holidays times 2 to 5 share one picture; otherwise time 3 gives entry 7.
  sprite(x, y, alpha, t >= 2 && t <= 5 && clndIsHolidayOrSunday() ? kHolidayDaytime : kTimeOfDayFirst + t);
  const float dim = *qz_guest_ptr<const float>(kFclCombineRowDimFactor);
  // Alpha is the lowest byte, below white: alpha 128 with a factor of 0.5 gives 0xFFFFFF40.
  const uint32_t colour = 0xFFFFFF00u | (static_cast<uint32_t>(qzpc_ee_ftoi(static_cast<float>(alpha) * dim)) & 0xFF);
  number(x + 530, y + 27, colour, clndGetCurrentMonth());
  sprite(x + 96, y, alpha, 14);
  number(x + 572, y + 27, colour, clndGetCurrentDay());
  sprite(x + 96, y + 1, alpha, 15, clndGetCurrentWeekDay());
}
