// The skill screen's elements: titles and marks, the scrolling banner, the skill list with its
// costs, help line and scroll bar, and the target rows with name, gauges, level and condition.
#include <cstring>

#include "Camp/h_camp_skill.h"
#include "Presentation/mix_transition.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int32_t kSkillSet0 = 4, kSkillSet1 = 5, kSkillSet2 = 6, kIcons = 76, kGuides = 88;
constexpr int32_t kBrightDigits = 1, kPlainDigits = 2, kDigit0 = 11;
constexpr GuestAddress kNameFormat = 0x7CB66C;  // the game data's format of one name
constexpr uint32_t kWhite = 0xFFFFFF00u;

const CampSkillServices& sv() { return h_campSkillServices(); }
GuestAddress set(int32_t slot) { return sv().font_set(slot); }
float trunc(float v) { return static_cast<float>(static_cast<int32_t>(v)); }

void text(const char* value, float x, float y, float depth, int32_t fade, int32_t style) {
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  qzpf_sprintf(buffer, qz_guest_ptr<const char>(kNameFormat), 0, value ? value : "");
  sv().text(x, y, depth, kWhite | static_cast<uint8_t>(255 - fade), style, 1, buffer, 16, 120);
}

// A value right-aligned in three digit cells without leading zeros.
template <class Draw>
void cells(int32_t v, float x, Draw digit) {
  if (v > 999) v = 999;  // Choice: the three cells show at most 999
  if (v < 0) v = 0;
  if (v >= 100) {
    digit(v / 100, x);
    v %= 100;
    digit(v / 10, x + 16.0f);
  } else if (v >= 10) {
    digit(v / 10, x + 16.0f);
  }
  digit(v % 10, x + 32.0f);
}

void gauge(float x, float y, float depth, int32_t fade, int32_t v, int32_t max, int32_t fill, int32_t cover) {
  const int32_t m = max > 0 ? v * 76 / max : 0;  // Choice: a maximum of 0 shows an empty gauge
  const GuestAddress s = set(kSkillSet1);
  sv().sprite(s, 13, x + 50.0f, y + 2.0f, fade, depth);
  sv().sprite(s, fill, x + 55.0f, (y + 2.0f) - 1.0f, fade, depth);
  if (m != 76)
    sv().rect(depth - 1.0f, 0xFFFFFF00u, (x + 56.0f) + static_cast<float>(m), (y + 2.0f) - 1.0f,
              static_cast<float>(76 - m), 10.0f);
  sv().sprite(s, cover, x + 55.0f, (y + 2.0f) - 1.0f, fade, depth);
}

void condition(int32_t c, float x, float y, float depth, int32_t fade) {
  const uint32_t bad = sv().bad_status(c);
  int32_t frame = -1;
  if (bad & 0x80000) {
    frame = 14;
  } else if (bad & 0x80) {
    frame = 15;
  } else {
    switch (sv().condition(c)) {
      case 3:
        frame = 2;
        break;
      case 4:
        frame = 0;
        break;
      case 5:
        frame = 1;
        break;
      default:
        break;
    }
  }
  if (frame >= 0) sv().sprite(set(kSkillSet1), frame, x + 44.0f, y - 6.0f, fade, depth);
}

void target_row(int32_t element, int32_t c, float x, float y, float depth, int32_t fade) {
  auto dimmed = [&](int32_t d, float at) { sv().dimmed(set(kPlainDigits), kDigit0 + d, at, y, fade, depth); };
  switch (element) {
    case 0:
      text(sv().given_name(c), trunc(x), trunc(y) + 3.0f, depth, fade, 10);
      break;
    case 1: {
      const int32_t v = sv().hp(c);
      cells(v, x, dimmed);
      gauge(x, y, depth, fade, v, sv().max_hp(c), 11, 9);
      break;
    }
    case 2: {
      const int32_t v = sv().sp(c);
      cells(v, x, dimmed);
      gauge(x, y, depth, fade, v, sv().max_sp(c), 12, 10);
      break;
    }
    case 3: {
      const int32_t level = sv().level(c);
      if (level >= 10) dimmed(level / 10 % 10, x);
      dimmed(level % 10, x + 16.0f);
      condition(c, x, y, depth, fade);
      break;
    }
    case 4:
    case 5:
      sv().sprite(set(kSkillSet1), 3, x, y, fade, depth);
      break;
    case 6:
      sv().sprite(set(kSkillSet1), 4, x, y, fade, depth);
      break;
    default:
      break;
  }
}

}  // namespace

int32_t& h_campSkillBannerScroll() { return *qz_guest_ptr<int32_t>(kCampSkillBannerScroll); }

void h_campSkillDrawRecord(MixTransition* slot, uint32_t element, CampSkillWork* work) {
  if (!slot || !work) return;
  const float x = slot->pos.x, y = slot->pos.y, depth = slot->depth;
  const int32_t fade = slot->fadeLevel;
  auto plain = [&](int32_t s, int32_t frame, float px, float py) { sv().sprite(set(s), frame, px, py, fade, depth); };
  if (element >= 10 && element < 50) {
    const int32_t k = static_cast<int32_t>(element / 10) - 1;
    target_row(static_cast<int32_t>(element % 10), work->targets[k] & 0xFFFF, x, y, depth, fade);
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
  const int32_t count = list->count < 0 ? 0 : list->count > kCampSkillRows ? kCampSkillRows : list->count;
  const int32_t w = list->cursorRow, top = list->topRow;
  auto plain = [&](int32_t s, int32_t frame, float px, float py) { sv().sprite(set(s), frame, px, py, fade, depth); };
  if (count != 0) {
    const float bar = (y + 6.0f) + static_cast<float>(26 * w);
    plain(kSkillSet0, 6, x + 2.0f, bar);
    plain(kSkillSet0, 7, x + 317.0f, bar);
  }
  for (int32_t r = 0; r < 5 && top + r < count; ++r) {
    if (top + r < 0) continue;
    const CampSkillListEntry& e = list->rows[top + r];
    const bool under = r == w;
    const float o = static_cast<float>(26 * r);
    const int32_t icon = sv().skill_icon(e.skill);
    if (under)
      plain(kIcons, icon + 32, x + 15.0f, (y + 2.0f) + o);
    else
      sv().tinted(set(kIcons), icon + 47, x + 15.0f, (y + 2.0f) + o, fade, depth);
    const int32_t ny = static_cast<int32_t>(trunc(y)) + 1 + 26 * r + 14;
    text(sv().skill_name(e.skill), trunc(x) + 55.0f, static_cast<float>(ny), depth, fade, under ? 6 : 10);
    const bool sp = e.spCost != 0;
    const int32_t cost = sp ? e.spCost : e.hpCost;
    if (cost != 0) {
      const int32_t digits = under ? kBrightDigits : kPlainDigits;
      cells(cost, x + 240.0f, [&](int32_t d, float at) { plain(digits, kDigit0 + d, at, (y + 16.0f) + o); });
      plain(kSkillSet0, sp ? (under ? 4 : 5) : (under ? 2 : 3), x + 288.0f, (y + 17.0f) + o);
    } else {
      plain(kSkillSet0, under ? 17 : 16, x + 249.0f, (y + 19.0f) + o);
    }
  }
  const int32_t cursor = top + w;
  const int32_t skill = cursor >= 0 && cursor < kCampSkillRows ? list->rows[cursor].skill : 0;
  if (skill != 0)
    sv().help(static_cast<int32_t>(x + 54.0f), static_cast<int32_t>(((y + 210.0f) - 30.0f) - 20.0f),
              static_cast<int32_t>(depth), 0xFFFFFFFFu, 1, 10, 3, skill);
  if (count != 0) {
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
  if (s <= -201) sv().queued(set(kSkillSet0), 12, at + 640.0f, y + 382.0f, fade, depth, 0.0f);
  s -= 1;
  if (s <= -641) s += 640;
  scroll = s;
}

namespace {
// The drawers as guest functions: the position pair arrives as one 64-bit word, x in its low half.
int32_t draw_record(MixTransition* slot, int32_t element, CampSkillWork* work) {
  h_campSkillDrawRecord(slot, static_cast<uint32_t>(element), work);
  return 0;
}
MixVec2 pair(uint64_t xy) {
  MixVec2 v;
  const uint32_t lo = static_cast<uint32_t>(xy), hi = static_cast<uint32_t>(xy >> 32);
  std::memcpy(&v.x, &lo, 4);
  std::memcpy(&v.y, &hi, 4);
  return v;
}
int32_t draw_list(uint64_t xy, float depth, CampSkillList* list, int32_t fade) {
  const MixVec2 p = pair(xy);
  h_campSkillDrawList(p.x, p.y, depth, list, fade);
  return 0;
}
int32_t draw_banner(uint64_t xy, float depth, int32_t fade) {
  const MixVec2 p = pair(xy);
  h_campSkillDrawBanner(p.x, p.y, depth, fade);
  return 0;
}
}  // namespace

QZ_NATIVE(0x15FA90, draw_record, "ipip");
QZ_NATIVE(0x15CE50, draw_list, "iixpi");
QZ_NATIVE(0x15D8E0, draw_banner, "iixi");
