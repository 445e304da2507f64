// The pause menu's equipment screen "H_CampSoubi1Draw": the four categories with what the member
// wears, the bag's candidates of a category with their values compared to the worn piece, and
// the change of equipment with HP and SP rescaled to the new maxima.
#include <cstring>
#include <initializer_list>

#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/qsort.h"
#include "platform/runtime/bindings.h"

namespace {

// Fills in a sprite, draws it once and frees it at once, so callers hold no handle. If none can be
// made the draw is skipped.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth, uint8_t red,
                uint8_t green, uint8_t blue, float angle) {
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  s->x = x, s->y = y, s->fade = static_cast<uint8_t>(fade), s->depth = depth;
  s->red = red, s->green = green, s->blue = blue, s->angle = angle;
  campD8SetSprite(a, 1);
  maestroSpriteFree(a);
}
int32_t own_help(int32_t x, int32_t y, int32_t depth, uint32_t colour, int32_t word) {
  return nmHelpMessageDraw(x, y, depth, colour, 1, 10, 1, word);
}
// Filled by position, so the order must follow the fields of CampEquipServices.
const CampEquipServices kOwn = {sdkSndStartStream,
                                H_Cdvd_Request,
                                H_Cdvd_IsFileLoaded,
                                H_Cdvd_ArchiveGetFile,
                                H_Cdvd_Destroy,
                                func_00112420,
                                H_Maestro_00111f30,
                                func_001124b0,
                                H_Maestro_001120a0,
                                own_sprite,
                                frFontDrawText,
                                frFontDrawTextWidthScaled,
                                own_help,
                                func_001712d0,
                                datGetItemName,
                                datGetMaxHp,
                                datGetHp,
                                datSetHp,
                                datGetMaxSp,
                                datGetSp,
                                datSetSp};
const CampEquipServices* sv = &kOwn;

using W = CampEquipWork;

constexpr float kDepth = 100.0f;
// kEnd is the length of each slide in frames and kRows the number of candidates visible at once.
constexpr int32_t kCurve = 2, kFadeNone = 0, kFadeIn = 1, kFadeOut = 2, kEnd = 10, kRows = 5;
// Values, names and types of bag entries are read through the hero's id, whoever wears the piece.
constexpr int32_t kHero = 1, kBagEntries = 300;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueBack = 2, kCueEquip = 7;
constexpr uint8_t kDimRed = 32, kDimGreen = 67, kDimBlue = 120;

W* work_of(KwlnTask* task) { return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr; }
// Address 0 stands for nothing and becomes a null pointer, which the callers test for.
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
MixTransition* slots_at(GuestAddress a) { return a ? qz_guest_ptr<MixTransition>(a) : nullptr; }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
uint32_t white(int32_t fade) { return 0xFFFFFF00u | static_cast<uint8_t>(255 - fade); }

// A null slot is skipped, so a failed allocation costs the animation but does not stop the screen.
void slide(MixTransition* s, int32_t fade, MixVec2 from, MixVec2 to) {
  if (s) h_sbnmixefcStartTransition(s, 0, kCurve, fade, from, to, 0, 0, kDepth, 0, kEnd);
}
// A slide whose two ends are the same changes the fade without moving.
void fade_at(MixTransition* s, int32_t fade, MixVec2 at) { slide(s, fade, at, at); }

// The menu animation task's request of a screen, made here with the screen's own table.
bool request_screen(int32_t screen) {
  KwlnTask* menu = task_at(sCampMenuTask);
  auto* m = menu ? static_cast<CampMenuAnimWork*>(kwlnTaskGetWorkData(menu)) : nullptr;
  // False means the menu animation is missing or still busy. Nothing has been changed then, so the
  // caller can stay in its state and ask again in the next frame.
  if (!m || m->state != 0) return false;
  m->shown = 0;
  // The animation depends on where the menu comes from: 45 from the root, 49 back from the detail,
  // 47 from the equipment screen to another. From elsewhere only the screen number changes.
  if (screen == kCampScreenEquipment) {
    if (m->screen == kCampScreenRoot) m->state = 45;
    if (m->screen == kCampScreenEquipmentDetail) m->state = 49;
  } else if (m->screen == kCampScreenEquipment) {
    m->state = 47;
  }
  m->screen = screen;
  return true;
}

// The bag index the member wears in a category; -1 for none.
int32_t worn(const W* w, int32_t category) {
  const int32_t i = datGetEquipmentIdx(w->member, category);
  return i >= 0 && i < kBagEntries ? i : -1;  // Mend: an empty slot (0xFFFF) reads no bag entry
}
// The compared values of a bag entry: attack and accuracy, defense, evasion, or none.
int32_t values_of(int32_t category, int32_t index, int32_t out[2]) {
  // Returns how many values were written. The rest of out stays unset, so callers must not read
  // past that count.
  switch (category) {
    case 0:
      out[0] = datGetEquipmentAttack(kHero, index), out[1] = datGetEquipmentAccuracy(kHero, index);
      return 2;
    case 1:
      out[0] = datGetEquipmentDefense(kHero, index);
      return 1;
    case 2:
      out[0] = datGetEquipmentEvasion(kHero, index);
      return 1;
    default:
      return 0;
  }
}
const char* name_of(int32_t index) {
  return sv->item_name(datGetEquipmentId(kHero, index), datGetEquipmentRank(kHero, index));
}
void icon(int32_t index, float x, float y, int32_t fade, float depth, bool bright) {
  // The icon frames come in pairs, dim then bright: icon 3 uses frame 6 or 7. The dim one is also
  // tinted.
  const int32_t i = h_campGetEquipmentTypeIconIndex(datGetEquipmentType(kHero, index));
  if (bright)
    sv->sprite(h_sbnefect2GetCampResource(0), 2 * i + 1, x, y, fade, depth, 255, 255, 255, 0.0f);
  else
    sv->sprite(h_sbnefect2GetCampResource(0), 2 * i, x, y, fade, depth, kDimRed, kDimGreen, kDimBlue, 0.0f);
}
void help(int32_t index, float x, float y, int32_t fade, float depth) {
  // -1 means no piece worn or no candidate, and then no help is drawn.
  if (index < 0) return;
  // The effect goes into bits 16 to 23 and the id below it: effect 0x12 with id 0x34 gives
  // 0x120034. The mask drops effect bits above the eighth.
  const int32_t word = ((datGetEquipmentEffect(kHero, index) << 16) & 0xFFFFFF) | datGetEquipmentId(kHero, index);
  sv->help(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(depth), white(fade), word);
}
void number(int32_t font, float x, float y, float depth, int32_t fade, int32_t value, uint8_t r = 255, uint8_t g = 255,
            uint8_t b = 255) {
  // Frame 11 of the font set is the digit 0, and layout 3 gives three columns.
  h_campDrawSpriteNumber(sv->font_set(font), 11, x, y, static_cast<int32_t>(depth), r, g, b, static_cast<uint8_t>(fade),
                         value, 3);
}

// ---- Views ----

void category_positions_leave(W* w) {
  MixTransition* c = slots_at(w->categorySlots);
  if (!c) return;
  // Each row leaves from where it is now and keeps its height, so there is no jump at the start.
  for (int32_t i = 0; i < 4; ++i) slide(&c[i], kFadeOut, c[i].pos, {-600.0f, c[i].pos.y});
  slide(&c[5], kFadeOut, {487.0f, 234.0f}, {787.0f, 234.0f});
  slide(&c[4], kFadeOut, c[4].pos, {-418.0f, 242.0f});
  slide(&c[6], kFadeOut, c[6].pos, {-572.0f, 415.0f});
}

int32_t candidate(const W* w) {
  // cursorRow counts from the first visible row, so the two add up to the place in the list;
  // outside the list the answer is -1.
  const int32_t i = w->top + w->cursorRow;
  return i >= 0 && i < w->count ? w->candidates[i] : -1;
}

void equip(W* w) {
  const int32_t index = candidate(w);
  if (index < 0) return;  // Choice: cross on an empty list equips nothing
  const int32_t m = w->member;
  // The old maxima must be read before the piece is changed, since the new one may alter them.
  const int32_t oldMaxHp = sv->max_hp(m), hp = sv->hp(m), oldMaxSp = sv->max_sp(m), sp = sv->sp(m);
  datSetEquipmentIdx(m, w->category, index);
  // HP keeps its share of the maximum: 50 of 100 becomes 60 when the maximum rises to 120. The
  // division drops the fraction, so 33 of 100 becomes 39.
  const int32_t maxHp = sv->max_hp(m), maxSp = sv->max_sp(m);
  // Mend: an old maximum of 0 leaves the value as it is (the rescale divides by it).
  if (maxHp != oldMaxHp && oldMaxHp != 0) sv->set_hp(m, hp * maxHp / oldMaxHp);
  // SP follows the same rule: 30 of 40 with a new maximum of 50 gives 1500 / 40 = 37.
  if (maxSp != oldMaxSp && oldMaxSp != 0) sv->set_sp(m, maxSp * sp / oldMaxSp);
}

// The sort callback gets just two elements and no context, so the owner has to be kept outside it.
int32_t sCompareOwner = kHero;
int32_t compare(const void* a, const void* b) {
  return h_campCompareEquipmentIds(*static_cast<const uint16_t*>(a), *static_cast<const uint16_t*>(b));
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use; null restores the built-in one.
void h_campUseEquipServices(const CampEquipServices* services) { sv = services ? services : &kOwn; }

// Takes two bag indices and orders them by the equipment ids stored there, not by the indices;
// equal ids give 0.
int32_t h_campCompareEquipmentIds(int32_t a, int32_t b) {
  const int32_t x = datGetEquipmentId(sCompareOwner, a), y = datGetEquipmentId(sCompareOwner, b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Collects the bag indices of the pieces this owner can wear in a category, sorted by equipment
// id, and returns their number. The list needs room for as many as 300 entries.
int32_t h_campBuildEquipCategoryList(uint16_t* list, int32_t, int32_t owner, int32_t category) {
  uint16_t found[kBagEntries];
  int32_t n = 0;
  // Each owner has one bit in the mask of who can equip: owner 1 is 0x20, owner 3 is 0x80. Owners
  // count from 1, as a 0 would shift by -1.
  const int32_t bit = 0x20 << (owner - 1);
  for (int32_t j = 0; j < kBagEntries; ++j) {
    const int32_t id = datGetEquipmentId(owner, j);
    // Id 0 marks an empty bag entry; it is tested first so that no lookup is made with it.
    if (id != 0 && (sv->can_equip(id) & bit) && datGetItemCategory(id) == category)
      found[n++] = static_cast<uint16_t>(j);
  }
  if (n > 1) func_005225f8(found, n, sizeof(uint16_t), compare);
  std::memcpy(list, found, sizeof(uint16_t) * n);
  return n;
}

int32_t h_campGetEquipmentTypeIconIndex(uint32_t type) {
  // The lowest set bit decides. Bits 0 to 15 map to icons 0 to 7 twice over, so bits 3 and 11 both
  // give 3; bits 16 to 18 give 9 to 11, and 19 and 20 give 13.
  for (int32_t bit = 0; bit <= 20; ++bit) {
    if (!(type & (1u << bit))) continue;
    if (bit < 16) return bit & 7;
    if (bit <= 18) return bit - 7;
    return 13;
  }
  return 0;  // no bit below 21 set
}

void h_campDrawSpriteNumber(GuestAddress set, int32_t first, float x, float y, int32_t depth, uint8_t red,
                            uint8_t green, uint8_t blue, uint8_t fade, int32_t value, int32_t layout) {
  auto digit = [&](int32_t d, float at) {
    sv->sprite(set, first + d, at, y, fade, static_cast<float>(depth), red, green, blue, 0.0f);
  };
  // Digits are aligned to the right in columns of 16 pixels without leading zeros: 47 puts 4 at x
  // + 16 and 7 at x + 32. Only the last three digits show, so 1234 reads 234.
  if (layout == 3) {
    if (value >= 100) digit(value / 100 % 10, x);
    if (value > 9) digit(value / 10 % 10, x + 16.0f);
    digit(value % 10, x + 32.0f);
  } else if (layout == 2) {
    if (value > 9) digit(value / 10 % 10, x);
    digit(value % 10, x + 16.0f);
  } else {
    digit(value % 10, x);
  }
}

void h_campEquipDrawBanner(CampEquipWork* w) {
  MixTransition* s = w ? slots_at(w->bannerSlot) : nullptr;
  if (!s || !h_sbnmixefcStepTransition(s)) return;
  const float x = s->pos.x, y = s->pos.y;
  // Two copies 700 apart keep the strip covered while it scrolls.
  sv->sprite(w->sets[0], 29, x + 268.0f, y, s->fadeLevel, s->depth, 255, 255, 255, 0.0f);
  sv->sprite(w->sets[0], 29, x + 968.0f, y, s->fadeLevel, s->depth, 255, 255, 255, 0.0f);
  s->to.x -= 1.0f;
  // Shifting by exactly the distance between the copies hides the wrap: from -700 the next step
  // gives -701, which becomes -1.
  if (s->to.x < -700.0f) s->to.x += 700.0f;  // the banner scrolls left one pixel a frame
}

void h_campEquipDrawCategoryRecord(CampEquipWork* w, int32_t index, MixTransition* slot) {
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  auto s = [&](int32_t set, int32_t frame, float px, float py, float angle = 0.0f) {
    sv->sprite(w->sets[set], frame, px, py, fade, z, 255, 255, 255, angle);
  };
  // Slots 0 to 3 are the category rows, 4 the help text, 5 a tilted sprite and 6 the footer. The
  // numbers must match the slots the task starts.
  if (index < 4) {
    const bool under = index == w->category;
    const int32_t e = worn(w, index);
    if (under) {
      s(0, 24, x, y);
      // Each category has two neighbouring frames, lit then plain: category 2 uses 4 under the
      // cursor and 5 otherwise.
      s(0, 2 * index, x + 28.0f, y + 6.0f);
    } else {
      s(0, 2 * index + 1, x + 28.0f, y + 6.0f);
    }
    // With nothing worn, the icon, name and values are left out, but the row and its labels stay.
    if (e >= 0) {
      icon(e, x + 139.0f, y + 1.0f, fade, z, under);
      if (const char* name = name_of(e))
        sv->text_scaled(x + 179.0f, y + 10.0f, z, white(fade), under ? 6 : 10, 1, name, 0x10, 120);
    }
    // Lit frames of the value labels, the plain one following each. Only category 0 has a second
    // label, so the zeros are not read; category 3 has no values and no row here.
    static constexpr int32_t kLabels[3][2] = {{9, 15}, {11, 0}, {13, 0}};
    if (index < 3) {
      s(0, kLabels[index][0] + (under ? 0 : 1), x + 406.0f, y + 8.0f);
      if (index == 0) s(0, kLabels[0][1] + (under ? 0 : 1), x + 507.0f, y + 8.0f);
      int32_t v[2];
      const int32_t n = e >= 0 ? values_of(index, e, v) : 0;
      if (n > 0) number(under ? 1 : 2, x + 443.0f, y + 15.0f, z, fade, v[0]);
      if (n > 1) number(under ? 1 : 2, x + 544.0f, y + 15.0f, z, fade, v[1]);
    }
  } else if (index == 4) {
    // Shows the piece worn in the category under the cursor, so the text changes as the cursor
    // moves.
    help(worn(w, w->category), x, y, fade, z);
  } else if (index == 5) {
    s(0, 26, x, y, -45.0f);
  } else if (index == 6) {
    s(1, 0, x, y);
    s(1, 5, x + 16.0f, y);
    const GuestAddress guide = h_sbnefect2GetCampResource(12);
    sv->sprite(guide, 0, x + 458.0f, y, fade, z, 255, 255, 255, 0.0f);
    sv->sprite(guide, 1, x + 533.0f, y, fade, z, 255, 255, 255, 0.0f);
  }
}

void h_campEquipDrawItemRecord(CampEquipWork* w, int32_t index, MixTransition* slot) {
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel, category = w->category;
  auto s = [&](int32_t set, int32_t frame, float px, float py, float angle = 0.0f) {
    sv->sprite(w->sets[set], frame, px, py, fade, z, 255, 255, 255, angle);
  };
  // The worn piece is looked up again at each draw, so after a change of equipment the comparisons
  // below are right in the next draw.
  const int32_t e = worn(w, category);
  int32_t ref[2] = {0, 0};
  const int32_t n = e >= 0 ? values_of(category, e, ref) : 0;
  switch (index) {
    case 0:
      s(0, 23, x, y);
      break;
    case 1:
      if (category == 0) s(0, 18, x, y), s(0, 21, x + 89.0f, y);
      if (category == 1) s(0, 19, x + 4.0f, y);
      if (category == 2) s(0, 20, x + 4.0f, y);
      break;
    case 2:
      s(0, 24, x, y);
      s(0, 2 * category, x + 19.0f, y + 6.0f);
      // With no piece worn, the heading row is drawn without icon, name and values.
      if (e < 0) break;
      icon(e, x + 130.0f, y + 1.0f, fade, z, true);
      if (const char* name = name_of(e)) sv->text(x + 170.0f, y + 13.0f, z, white(fade), 6, 1, name, 0x10);
      if (n > 0) number(1, x + 434.0f, y + 15.0f, z, fade, ref[0]);
      if (n > 1) number(1, x + 525.0f, y + 15.0f, z, fade, ref[1]);
      break;
    case 3: {
      s(0, 39, x + 483.0f, y + 1.0f);
      // The thumb travels 90 pixels over count - 5 steps: with 11 candidates, top 3 gives 270 / 6
      // = 45 and the last top, 6, gives 90. Lists of five or fewer keep it at 0 and avoid dividing
      // by zero.
      const int32_t t = w->count >= 6 ? w->top * 90 / (w->count - 5) : 0;
      s(0, 40, x + 483.0f, y + 3.0f + static_cast<float>(t));
      // Both limits are needed: no more than five rows, and none past the end of a short list.
      for (int32_t r = 0; r < kRows && w->top + r < w->count; ++r) {
        const int32_t c = w->candidates[w->top + r];
        const float o = static_cast<float>(26 * r);
        const bool under = r == w->cursorRow;
        if (under) s(0, 37, x, y + o), s(0, 38, x + 470.0f, y + o);
        icon(c, x + 13.0f, y - 5.0f + o, fade, z, under);
        if (const char* name = name_of(c))
          sv->text(x + 53.0f, y + 7.0f + o, z, white(fade), under ? 6 : 10, 1, name, 0x10);
        int32_t v[2];
        const int32_t m = values_of(category, c, v);
        const float vx[2] = {x + 317.0f, x + 408.0f};
        for (int32_t k = 0; k < m; ++k) {
          const float vy = y + 9.0f + o;
          // With nothing worn the comparison is against 0, so any positive value counts as better.
          const int32_t against = k < n ? ref[k] : 0;
          // Against a worn 50, a candidate's 62 gets the better mark and, under the cursor, a
          // tinted number; 41 gets the lower mark, and 50 gets none.
          if (v[k] > against) {
            s(0, under ? 30 : 31, vx[k] + 49.0f, vy - 3.0f);
            if (under)
              number(1, vx[k], vy, z, fade, v[k], 243, 179, 189);
            else
              number(2, vx[k], vy, z, fade, v[k]);
          } else {
            if (v[k] < against) s(0, under ? 32 : 33, vx[k] + 49.0f, vy - 3.0f);
            number(under ? 1 : 2, vx[k], vy, z, fade, v[k]);
          }
        }
      }
      break;
    }
    case 4:
      s(0, 27, x, y, -45.0f);
      break;
    case 6:
      // An empty list gives candidate -1, for which help() draws nothing.
      help(candidate(w), x, y, fade, z);
      break;
    case 7: {
      s(1, 0, x, y);
      s(1, 6, x + 16.0f, y);
      const GuestAddress guide = h_sbnefect2GetCampResource(12);
      sv->sprite(guide, 2, x + 428.0f, y, fade, z, 255, 255, 255, 0.0f);
      sv->sprite(guide, 1, x + 533.0f, y, fade, z, 255, 255, 255, 0.0f);
      break;
    }
    default:
      break;
  }
}

namespace {
// Steps each active slot by one frame, draws those whose step allows it and returns 1 once all
// have reached their end frame. Slots never started are skipped, and a missing array counts as
// settled so that the task can go on.
template <class Draw>
int32_t step_all(MixTransition* slots, Draw draw) {
  if (!slots) return 1;
  int32_t settled = 1;
  // Matches the ten slots allocated for each array in state 0; change both together.
  for (int32_t i = 0; i < 10; ++i) {
    MixTransition* s = &slots[i];
    if (!s->active) continue;
    if (h_sbnmixefcStepTransition(s)) draw(i, s);
    if (s->counter < s->endFrame) settled = 0;
  }
  return settled;
}
}  // namespace

// Drawing and stepping are one action, so calling this twice in a frame would double the speed of
// the slides.
int32_t h_campEquipUpdateCategoryRecords(CampEquipWork* w) {
  return step_all(slots_at(w->categorySlots),
                  [&](int32_t i, MixTransition* s) { h_campEquipDrawCategoryRecord(w, i, s); });
}
int32_t h_campEquipUpdateItemRecords(CampEquipWork* w) {
  return step_all(slots_at(w->itemSlots), [&](int32_t i, MixTransition* s) { h_campEquipDrawItemRecord(w, i, s); });
}

// States 0 to 3 ask for the screen, load the art and start the slides. State 4 is the category
// input; 5 and 6 leave and end the task. 7 to 9 open the candidates, 10 is their input, and 11 and
// 12 lead back to 4.
GuestAddress h_campStatusUpdateSoubi1DrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  // The banner needs the sprite sets, which are ready only after state 2.
  if (w->state >= 4) h_campEquipDrawBanner(w);
  MixTransition* cat = slots_at(w->categorySlots);
  MixTransition* item = slots_at(w->itemSlots);
  switch (w->state) {
    case 0: {
      // As long as the menu is busy the state stays 0 and the request is made again in the next
      // frame; nothing is allocated before it succeeds.
      if (!request_screen(kCampScreenEquipment)) break;
      MixTransition* c = h_sbnmixefcAllocTransitions(10);
      MixTransition* i = h_sbnmixefcAllocTransitions(10);
      MixTransition* b = h_sbnmixefcAllocTransitions(1);
      w->categorySlots = c ? qz_h2g(c) : 0;
      w->itemSlots = i ? qz_h2g(i) : 0;
      w->bannerSlot = b ? qz_h2g(b) : 0;
      HCdvdRequest* r = sv->request("camp/camp_equip.pak", 1);
      w->request = r ? qz_h2g(r) : 0;
      w->state = 1;
      break;
    }
    case 1: {
      HCdvdRequest* r = w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
      if (!r || cdvd::loaded_or_stop(r, sv->is_loaded(r)) != 1) break;
      // Started here, but neither stepped nor drawn before state 4, so its fade begins together
      // with the rows.
      fade_at(slots_at(w->bannerSlot), kFadeIn, {0.0f, 382.0f});
      for (int32_t i = 0; i < 2; ++i) {
        uint32_t size = 0;
        void* member = sv->member(r, i, &size);
        w->sets[i] = member ? sv->make_set(qz_h2g(member)) : 0;  // a missing member leaves its set empty
      }
      w->state = 2;
      break;
    }
    case 2:
      // A set left empty counts as loaded, or the screen would wait for it without end.
      if ((!w->sets[0] || sv->set_loaded(w->sets[0])) && (!w->sets[1] || sv->set_loaded(w->sets[1]))) w->state = 3;
      break;
    case 3:
      if (cat) {
        for (int32_t c = 0; c < 4; ++c) {
          // Rows are 30 apart from 60, so category 2 lies at 120. States 8 and 11 rely on the same
          // spacing.
          const float y = static_cast<float>(60 + 30 * c);
          slide(&cat[c], kFadeIn, {-600.0f, y}, {0.0f, y});
        }
        slide(&cat[5], kFadeIn, {787.0f, -66.0f}, {487.0f, 234.0f});
        slide(&cat[4], kFadeIn, {-418.0f, 242.0f}, {182.0f, 242.0f});
        slide(&cat[6], kFadeIn, {-572.0f, 415.0f}, {28.0f, 415.0f});
      }
      w->state = 4;
      break;
    case 4: {
      // Input waits for the slides: the flag comes from the update at the end of the previous
      // frame, so a press during a slide is ignored.
      if (w->settled) {
        const HPadRecord& p = pad();
        // The direction repeat is merged in for up and down only; cross and circle are read from
        // the plain repeat bits. One action is taken a frame, with cross first.
        const uint16_t repeat = p.repeat, dir = p.repeat | p.dirRepeat;
        if (repeat & kPadCross) {
          cue(kCueDecide);
          w->state = 7;
        } else if (repeat & kPadCircle) {
          cue(kCueBack);
          w->state = 5;
        } else if ((dir & kPadUp) && w->category > 0) {
          cue(kCueCursor);
          --w->category;
        } else if ((dir & kPadDown) && w->category < 3) {
          cue(kCueCursor);
          ++w->category;
        }
      }
      // Comes after the input, so a moved cursor is drawn in the same frame.
      w->settled = h_campEquipUpdateCategoryRecords(w);
      break;
    }
    case 5: {
      category_positions_leave(w);
      if (MixTransition* b = slots_at(w->bannerSlot)) fade_at(b, kFadeOut, b->pos);
      w->state = 6;
      break;
    }
    case 6:
      // The task ends only when the last slide out has finished, so the rows are not cut off.
      if (h_campEquipUpdateCategoryRecords(w)) return kKwlnTaskEnd;
      break;
    case 7:
      if (request_screen(kCampScreenEquipmentDetail)) {
        // The cursor must return to the top with each new list, since the old position may lie
        // past the end of a shorter one.
        w->top = w->cursorRow = 0;
        w->count = h_campBuildEquipCategoryList(w->candidates, 0, w->member, w->category);
        w->state = 8;
      }
      // Runs whether or not the menu has answered, so the rows stay on screen during the wait.
      h_campEquipUpdateCategoryRecords(w);
      break;
    case 8: {
      // The category rows leave while the candidate slots come in, so both arrays are updated in
      // this state and the next.
      category_positions_leave(w);
      if (item) {
        slide(&item[0], kFadeIn, {-281.0f, 36.0f}, {19.0f, 36.0f});
        slide(&item[1], kFadeIn, {719.0f, 37.0f}, {419.0f, 37.0f});
        // The heading starts without a fade at the chosen row's own place and moves up to 60, so
        // the row seems to rise: category 3 starts at 150. Slot 5 is not started.
        slide(&item[2], kFadeNone, {0.0f, static_cast<float>(30 * w->category + 60)}, {0.0f, 60.0f});
        slide(&item[3], kFadeIn, {217.0f, 108.0f}, {117.0f, 108.0f});
        slide(&item[4], kFadeIn, {587.0f, 265.0f}, {487.0f, 365.0f});
        slide(&item[6], kFadeIn, {-431.0f, 242.0f}, {169.0f, 242.0f});
        slide(&item[7], kFadeIn, {-572.0f, 415.0f}, {28.0f, 415.0f});
      }
      h_campEquipUpdateCategoryRecords(w);
      h_campEquipUpdateItemRecords(w);
      w->state = 9;
      break;
    }
    case 9:
      h_campEquipUpdateCategoryRecords(w);
      // Only the candidate slots decide when input begins.
      if (h_campEquipUpdateItemRecords(w)) w->state = 10;
      break;
    case 10: {
      const HPadRecord& p = pad();
      // Uses fresh presses, not repeats, so holding cross does not equip again and again. The
      // state stays 10, and another piece can be picked at once.
      if (p.pressed & kPadCross) {
        cue(kCueEquip);
        equip(w);
      } else if (p.pressed & kPadCircle) {
        cue(kCueBack);
        w->state = 11;
      } else {
        // Moves top and cursorRow through the pointers, and only in a frame without cross or
        // circle.
        h_campUpdatePagedCursor(w->count, kRows, &w->top, &w->cursorRow);
      }
      h_campEquipUpdateItemRecords(w);
      break;
    }
    case 11:
      if (request_screen(kCampScreenEquipment)) {
        if (cat) {
          // On the way back the rows fade in at their resting places instead of sliding in.
          for (int32_t c = 0; c < 4; ++c) fade_at(&cat[c], kFadeIn, {0.0f, static_cast<float>(60 + 30 * c)});
          fade_at(&cat[5], kFadeIn, {487.0f, 234.0f});
          fade_at(&cat[4], kFadeIn, {182.0f, 242.0f});
          fade_at(&cat[6], kFadeIn, {28.0f, 415.0f});
        }
        if (item) {
          // The resting places must equal the slide ends of state 8, or the slots would jump as
          // they fade out. Entry 5 only fills the gap for the unused slot.
          const MixVec2 rest[8] = {{19.0f, 36.0f},   {419.0f, 37.0f}, {0.0f, 60.0f},    {117.0f, 108.0f},
                                   {487.0f, 365.0f}, {0.0f, 0.0f},    {169.0f, 242.0f}, {28.0f, 415.0f}};
          for (int32_t i = 0; i < 8; ++i)
            if (i != 5) fade_at(&item[i], kFadeOut, rest[i]);
        }
        w->state = 12;
      }
      // Keeps the candidates on screen while the menu has not yet accepted the request.
      h_campEquipUpdateItemRecords(w);
      break;
    case 12: {
      // Both updates run before the test. Written inside the &&, the second would be skipped, and
      // not drawn, whenever the first was still moving.
      const int32_t a = h_campEquipUpdateCategoryRecords(w), b = h_campEquipUpdateItemRecords(w);
      if (a && b) w->state = 4;
      break;
    }
    default:
      break;
  }
  return 0;
}

void h_campEquipDestroySoubi1DrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return;
  // Each address is cleared after it is freed, and an address of 0 is passed over, so a screen
  // closed before everything was loaded ends the same way.
  for (GuestAddress* a : {&w->categorySlots, &w->itemSlots, &w->bannerSlot}) {
    if (*a) kwln::sg_free(qz_g2h(*a));
    *a = 0;
  }
  // The sets were made from members of the archive, so they go before its request is dropped.
  for (GuestAddress& s : w->sets) {
    if (s) sv->destroy_set(s);
    s = 0;
  }
  if (w->request) sv->drop(qz_guest_ptr<HCdvdRequest>(w->request));
  w->request = 0;
  // The work block goes last, since the addresses freed above are read from it; w must not be used
  // after this.
  kwln::sg_free(w);
}

QZ_HOSTFN(h_campStatusUpdateSoubi1DrawTask, "ip");
QZ_HOSTFN(h_campEquipDestroySoubi1DrawTask, "vp");
