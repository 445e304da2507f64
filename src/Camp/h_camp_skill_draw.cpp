// The skill screen's elements: titles and marks, the scrolling banner, the skill list with its
// costs, help line and scroll bar, and the target rows with name, gauges, level and condition.
#include <cstring>

#include "Camp/camp_target_row.h"
#include "Camp/h_camp_skill.h"
#include "Presentation/mix_transition.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Draws the skill screen one element at a time, each at the position, depth and fade of its
// transition slot. h_campSkillDrawRecord picks the drawing by element number: 10 to 49 go to the
// shared target row code, 0 to the banner, 4 to the skill list, and a few others are plain
// sprites. Drawing goes through the service table, and fade counts from 0 (fully shown) up to 255
// (gone). The banner also moves its stored scroll by one on each draw, so it must be drawn once
// per frame to keep its speed.
constexpr int32_t kSkillSet0 = 4, kSkillSet2 = 6, kIcons = 76, kGuides = 88;
constexpr int32_t kBrightDigits = 1, kPlainDigits = 2;
using camp_row::kDigit0, camp_row::kNameFormat, camp_row::kWhite, camp_row::trunc;

const CampSkillServices& sv() { return h_campSkillServices(); }
GuestAddress set(int32_t slot) { return sv().font_set(slot); }

// Sprites take a fade but text takes an alpha in the colour's low byte, hence the 255 - fade: a
// fade of 40 becomes alpha 215. A null name is drawn as an empty one.
void text(const char* value, float x, float y, float depth, int32_t fade, int32_t style) {
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  qzpf_sprintf(buffer, qz_guest_ptr<const char>(kNameFormat), 0, value ? value : "");
  sv().text(x, y, depth, kWhite | static_cast<uint8_t>(255 - fade), style, 1, buffer, 16, 120);
}

}  // namespace

// The scroll lives in guest memory, and the returned reference writes straight to it.
int32_t& h_campSkillBannerScroll() { return *qz_guest_ptr<int32_t>(kCampSkillBannerScroll); }

void h_campSkillDrawRecord(MixTransition* slot, uint32_t element, CampSkillWork* work) {
  if (!slot || !work) return;
  const float x = slot->pos.x, y = slot->pos.y, depth = slot->depth;
  const int32_t fade = slot->fadeLevel;
  auto plain = [&](int32_t s, int32_t frame, float px, float py) { sv().sprite(set(s), frame, px, py, fade, depth); };
  if (element >= 10 && element < 50) {
    // Element 34 gives k = 2 and part 4, the plate of the third target row. The low 16 bits of the
    // target entry are passed on as the character.
    const int32_t k = static_cast<int32_t>(element / 10) - 1;
    camp_row::target_row(sv(), static_cast<int32_t>(element % 10), work->targets[k] & 0xFFFF, x, y, depth, fade);
    return;
  }
  switch (element) {
    case 0:
      h_campSkillDrawBanner(x, y, depth, fade);
      break;
    case 1:
      plain(kSkillSet0, 0, x, y);
      break;
    case 2:
      plain(kSkillSet0, 1, x, y);
      break;
    case 3:
      sv().queued(set(kSkillSet0), 14, x, y, fade, depth, -45.0f);
      break;
    case 4:
      h_campSkillDrawList(x, y, depth, work->list ? qz_guest_ptr<CampSkillList>(work->list) : nullptr, fade);
      break;
    case 50:
      // Elements 50 and 51 differ only in their second sprite, so the first one seems to stay
      // while the two fade across each other.
      plain(kSkillSet2, 0, x, y);
      plain(kSkillSet2, 1, x + 16.0f, y);
      break;
    case 51:
      plain(kSkillSet2, 0, x, y);
      plain(kSkillSet2, 2, x + 16.0f, y);
      break;
    case 52:
      plain(kGuides, 3, x, y);
      plain(kGuides, 1, x + 73.0f, y);
      break;
    default:
      break;
  }
}

void h_campSkillDrawList(float x, float y, float depth, const CampSkillList* list, int32_t fade) {
  if (!list) return;
  // The count is held to the 100 rows of the array, so a bad value cannot make the loop read
  // beyond it.
  const int32_t count = list->count < 0 ? 0 : list->count > kCampSkillRows ? kCampSkillRows : list->count;
  const int32_t w = list->cursorRow, top = list->topRow;
  auto plain = [&](int32_t s, int32_t frame, float px, float py) { sv().sprite(set(s), frame, px, py, fade, depth); };
  if (count != 0) {
    // cursorRow counts within the window, not within the list: with cursorRow 3 the bar lies at y
    // + 6 + 78.
    const float bar = (y + 6.0f) + static_cast<float>(26 * w);
    plain(kSkillSet0, 6, x + 2.0f, bar);
    plain(kSkillSet0, 7, x + 317.0f, bar);
  }
  for (int32_t r = 0; r < 5 && top + r < count; ++r) {
    // A negative topRow leaves the upper window lines empty instead of reading before the array.
    if (top + r < 0) continue;
    const CampSkillListEntry& e = list->rows[top + r];
    const bool under = r == w;
    const float o = static_cast<float>(26 * r);
    const int32_t icon = sv().skill_icon(e.skill);
    if (under)
      plain(kIcons, icon + 32, x + 15.0f, (y + 2.0f) + o);
    else
      sv().tinted(set(kIcons), icon + 47, x + 15.0f, (y + 2.0f) + o, fade, depth);
    // The name's height is built from y cut to a whole number, unlike the icon and cost: y = 24.5
    // and r = 2 give 24 + 1 + 52 + 14 = 91.
    const int32_t ny = static_cast<int32_t>(trunc(y)) + 1 + 26 * r + 14;
    text(sv().skill_name(e.skill), trunc(x) + 55.0f, static_cast<float>(ny), depth, fade, under ? 6 : 10);
    // The SP cost wins when a row has both costs. With neither, one sprite stands in for the
    // digits and the unit mark.
    const bool sp = e.spCost != 0;
    const int32_t cost = sp ? e.spCost : e.hpCost;
    if (cost != 0) {
      const int32_t digits = under ? kBrightDigits : kPlainDigits;
      camp_row::cells(cost, x + 240.0f, [&](int32_t d, float at) { plain(digits, kDigit0 + d, at, (y + 16.0f) + o); });
      plain(kSkillSet0, sp ? (under ? 4 : 5) : (under ? 2 : 3), x + 288.0f, (y + 17.0f) + o);
    } else {
      plain(kSkillSet0, under ? 17 : 16, x + 249.0f, (y + 19.0f) + o);
    }
  }
  const int32_t cursor = top + w;
  // Skill 0 means no skill, so an empty row or a cursor outside the array shows no help line.
  const int32_t skill = cursor >= 0 && cursor < kCampSkillRows ? list->rows[cursor].skill : 0;
  if (skill != 0)
    sv().help(static_cast<int32_t>(x + 54.0f), static_cast<int32_t>(((y + 210.0f) - 30.0f) - 20.0f),
              static_cast<int32_t>(depth), 0xFFFFFFFFu, 1, 10, 3, skill);
  if (count != 0) {
    // The knob travels 89 pixels over the count - 5 possible top rows: 12 skills with topRow 3
    // give 3 * 89 / 7 = 38. Up to five skills fit the window, and the test also keeps the divisor
    // above zero.
    const float h = count >= 6 ? static_cast<float>(top * 89 / (count - 5)) : 0.0f;
    plain(kSkillSet0, 8, (x + 588.0f) - 247.0f, (y + 30.0f) - 24.0f);
    plain(kSkillSet0, 13, (x + 588.0f) - 247.0f, ((y + 34.0f) + h) - 24.0f);
  }
}

void h_campSkillDrawBanner(float x, float y, float depth, int32_t fade) {
  int32_t& scroll = h_campSkillBannerScroll();
  int32_t s = scroll;
  const float at = (x + 218.0f) + static_cast<float>(s);
  sv().queued(set(kSkillSet0), 12, at, y + 382.0f, fade, depth, 0.0f);
  // The second copy follows 640 pixels behind and is drawn from the point where the first has
  // moved to x + 17.
  if (s <= -201) sv().queued(set(kSkillSet0), 12, at + 640.0f, y + 382.0f, fade, depth, 0.0f);
  s -= 1;
  // Wraps without a visible jump: at -641 the second copy would lie at x + 217, which is where the
  // first one lies at -1.
  if (s <= -641) s += 640;
  scroll = s;
}

namespace {
// The drawers as guest functions: the position pair arrives as one 64-bit word, x in its low half.
int32_t draw_record(MixTransition* slot, int32_t element, CampSkillWork* work) {
  h_campSkillDrawRecord(slot, static_cast<uint32_t>(element), work);
  return 0;
}
int32_t draw_list(uint64_t xy, float depth, CampSkillList* list, int32_t fade) {
  const MixVec2 p = camp_row::xy_pair(xy);
  h_campSkillDrawList(p.x, p.y, depth, list, fade);
  return 0;
}
int32_t draw_banner(uint64_t xy, float depth, int32_t fade) {
  const MixVec2 p = camp_row::xy_pair(xy);
  h_campSkillDrawBanner(p.x, p.y, depth, fade);
  return 0;
}
}  // namespace

// The letters give the result and then the parameters: i for integers, including the 64-bit
// position pair, p for pointers and x for floats.
QZ_NATIVE(0x15FA90, draw_record, "ipip");
QZ_NATIVE(0x15CE50, draw_list, "iixpi");
QZ_NATIVE(0x15D8E0, draw_banner, "iixi");
