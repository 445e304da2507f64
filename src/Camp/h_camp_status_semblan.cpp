// A Semblan's status in its one layout: the nine attribute icons with the
// affinity marks, the five stats as values and bars, the eight skill slots, the
// next skill to learn and the experience still needed; and the status screen's
// Semblan page, which composes the same elements in four phases.
#include <cstdio>

#include "Battle/dat_calc.h"
#include "Camp/camp_card_draw.h"
#include "Camp/h_camp.h"
#include "Event/Fcl/fcl.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/dat.h"
#include "Main/dat_record.h"

namespace {

using camp_card::digit;
using camp_card::sprite;

int32_t own_stat_with_equipment(const DatSemblan* s, int32_t i) { return datSemblanGetStatWithEquipment(s, i); }
int32_t own_total_stat(const DatSemblan* s, int32_t i) { return datSemblanGetTotalStat(s, i); }
uint32_t own_affinity(const DatSemblan* s, int32_t a) { return datSemblanGetAffinity(s, a); }
uint32_t own_exp(const DatSemblan* s) { return datSemblanGetExp(s); }
uint32_t own_exp_next(const DatSemblan* s) { return datSemblanGetExpForNextLevel(s); }

// Positional like the struct it fills. The drawing code reads stats, names and numbers through sv,
// which h_campUseStatServices never leaves null.
const CampStatServices kOwn = {
    own_stat_with_equipment, own_total_stat, own_affinity,        own_exp,      own_exp_next, func_001fc230,
    func_001fc3c0,           func_001fb1f0,  datCalcGetSkillName, fclDrawNumber};
const CampStatServices* sv = &kOwn;

constexpr int32_t kIcons = 10, kSkills = 8, kCard = 8, kGuideA = 1, kGuideB = 12;
constexpr int32_t kAttributes[9] = {0, 1, 2, 3, 4, 5, 6, 8, 9};  // attribute 7 has no place in the row
constexpr int32_t kIconX[9] = {29, 69, 109, 159, 199, 239, 279, 319, 359};
constexpr uint32_t kNewSkillColour = 0x77FFCF00u, kSkillColour = 0x95B9FF00u;

float f(int32_t v) { return static_cast<float>(v); }
// Fade runs opposite to alpha: 0 is opaque and 255 invisible. The result fits one byte, so it can
// be ORed into a colour whose low byte is zero.
uint32_t alpha_of(int32_t fade) { return static_cast<uint8_t>(255 - fade); }
// A stat of 99 fills 227 units; 50 gives 11350 / 99 = 114, rounded down. The value is not clamped,
// so more than 99 makes a wider bar.
int32_t bar_width(int32_t v) { return v * 227 / 99; }

using StatFn = int32_t (*)(const DatSemblan*, int32_t);

// The caller picks the stat source, with equipment or total. The pointer s must not be null here;
// the public functions test it first.
void values(float x, float y, float depth, const CampStatPreview* preview, const DatSemblan* s, int32_t fade,
            StatFn stat) {
  for (int32_t i = 0; i < 5; ++i) {
    // The stat is cut to its low byte before the gain is added, so the gain itself is not masked.
    const int32_t v = (stat(s, i) & 0xFF) + (preview ? preview->gains[i] : 0);
    const float row = y + 106.0f + f(19 * i);
    // A value below 10 has no tens digit rather than a zero: 57 draws 5 and 7, 7 draws only the
    // right-hand digit.
    if (v > 9) digit(v / 10, x + 69.0f, row, fade,
                     depth);  // 100 or more shows the frame after 9
    digit(v % 10, x + 85.0f, row, fade, depth);
  }
}

void headings(float x, float y, float depth, int32_t fade) {
  sprite(kIcons, 18, x + 30.0f, y + 100.0f, fade, depth);
  sprite(kIcons, 19, x + 30.0f, y + 159.0f, fade, depth);
}

void icons(float x, float y, float depth, int32_t fade) {
  for (int32_t i = 0; i < 9; ++i) h_campStatusRenderStatIcon(x, y, depth, i, fade);
}

// The five bars with the stat (scaled by `grow` fifths, 5 the whole) and the
// preview's gains.
void bars(float x, float y, float depth, const CampStatPreview* preview, const DatSemblan* s, int32_t fade, StatFn stat,
          int32_t grow = 5) {
  // With grow at 2 a stat of 40 is drawn as 40 * 2 / 5 = 16. The gain is passed on whole, not
  // scaled.
  for (int32_t i = 0; i < 5; ++i)
    h_campStatusDrawRankValue(x, y, depth, i, stat(s, i) * grow / 5, preview ? preview->gains[i] : 0, fade);
}

void experience(float x, float y, float depth, const DatSemblan* s, int32_t fade) {
  sprite(kCard, 17, x + 33.0f, y + 278.0f, fade, depth);
  sprite(kCard, 34, x + 287.0f, y + 278.0f, fade, depth);
  char text[32] = "0";
  // At level 99 the text stays "0". Below it the need is the next level's total minus the
  // experience held: 1500 against 1200 prints 300.
  if (s->level != 99)
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(sv->exp_for_next_level(s) - sv->exp(s)));
  // The position is cut to whole units, and the number call takes an alpha, hence 255 - fade.
  camp_card::number(f(static_cast<int32_t>(x + 287.0f)), f(static_cast<int32_t>(y + 280.0f)), depth, 255 - fade, text);
}

// Takes no origin: the row stands at fixed screen places and does not move with a sliding page.
void guide_row(int32_t fade) {
  constexpr float kY = 415.0f, kDepth = 100.0f;
  sprite(kGuideA, 0, 34.0f, kY, fade, kDepth);
  sprite(kGuideA, 10, 50.0f, kY, fade, kDepth);
  sprite(kGuideA, 11, 212.0f, kY, fade, kDepth);
  sprite(kGuideB, 1, 561.0f, kY, fade, kDepth);
  sprite(kGuideB, 5, 361.0f, kY, fade, kDepth);
}

// The whole page at one offset and one fade, without a preview. It reads s directly, so callers
// must have ruled out null.
void steady(float x, float y, float depth, DatSemblan* s, int32_t fade, bool guide) {
  icons(x, y, depth, fade);
  if (guide) guide_row(fade);
  h_campStatusDrawStatLabels(x, y, depth, s, fade);
  headings(x, y, depth, fade);
  h_campStatusDrawStatValues(x, y, depth, nullptr, s, fade);
  bars(x, y, depth, nullptr, s, fade, sv->stat_with_equipment);
  h_campStatusDrawEquipment(x, y, depth, nullptr, s, fade);
  experience(x, y, depth, s, fade);
}

// The same stat source feeds both digits and bars, so the two agree in the equipment panel and in
// the total panel.
void panel(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s, int32_t fade, StatFn stat) {
  icons(x, y, depth, fade);
  h_campStatusDrawStatLabels(x, y, depth, s, fade);
  headings(x, y, depth, fade);
  values(x, y, depth, preview, s, fade, stat);
  bars(x, y, depth, preview, s, fade, stat);
  h_campStatusDrawEquipment(x, y, depth, preview, s, fade);
  experience(x, y, depth, s, fade);
}

}  // namespace

void h_campUseStatServices(const CampStatServices* services) { sv = services ? services : &kOwn; }

// Goes through the service table as well, so a replaced table also takes over the numbers drawn
// with this helper.
void camp_card::number(float x, float y, float depth, int32_t alpha, const char* text) {
  sv->number(x, y, depth, alpha, 4, text, 1);
}

// ---- Elements ----

void h_campStatusRenderStatIcon(float x, float y, float depth, int32_t index, int32_t fade) {
  // The range test also guards the kIconX lookup; an index outside the row draws nothing.
  if (index < 0 || index > 8) return;
  sprite(kIcons, index, x + f(kIconX[index]), y + 44.0f, fade, depth);
}

void h_campStatusDrawStatLabels(float x, float y, float depth, DatSemblan* s, int32_t fade) {
  if (!s) return;
  // The order is the priority, as the first bit found wins: a word with both 0x4000000 and
  // 0x1000000 set shows frame 13. With none of the five set, frame 15 remains.
  static const struct {
    uint32_t bit;
    int32_t frame;
  } kMarks[5] = {{0x4000000, 13}, {0x2000000, 14}, {0x1000000, 12}, {0x10000000, 11}, {0x8000000, 10}};
  for (int32_t k = 0; k < 9; ++k) {
    // The place in the row and the attribute number differ from place 7 on: place 7 asks for
    // attribute 8, place 8 for attribute 9.
    const uint32_t a = sv->affinity(s, kAttributes[k]);
    int32_t frame = 15;
    for (const auto& m : kMarks)
      if (a & m.bit) {
        frame = m.frame;
        break;
      }
    sprite(kIcons, frame, x + f(kIconX[k] + 3), y + 72.0f, fade, depth);
  }
}

void h_campStatusDrawStatValues(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s,
                                int32_t fade) {
  if (s) values(x, y, depth, preview, s, fade, sv->stat_with_equipment);
}
void h_campStatusDrawSkillValues(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s,
                                 int32_t fade) {
  if (s) values(x, y, depth, preview, s, fade, sv->total_stat);
}

void h_campStatusDrawRankValue(float x, float y, float depth, int32_t row, int32_t value, int32_t gain, int32_t fade) {
  const float top = y + 104.0f + f(19 * row);
  sprite(kIcons, 20, x + 104.0f, top, fade, depth);
  sprite(kIcons, 21, x + 333.0f, top, fade, depth);
  // The gain starts 2 units after the value's end, each width rounded down by itself. For value 50
  // and gain 10 the first bar is 114 wide, and the second starts at x + 108 + 116 and is 22 wide.
  const int32_t w = bar_width(value);
  sprite(kIcons, 24, x + 108.0f, top + 1.0f, fade, depth, 0, 0, 1, static_cast<int16_t>(w));
  if (gain != 0)
    sprite(kIcons, 16, x + 108.0f + f(w + 2), top + 1.0f, fade, depth, 0, 0, 1, static_cast<int16_t>(bar_width(gain)));
}

void h_campStatusDrawEquipment(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s,
                               int32_t fade) {
  if (!s) return;
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t r = 0; r < 4; ++r) {
      const float cx = f(190 * c), ry = f(24 * r);
      sprite(kCard, 18, x + 34.0f + cx, y + 316.0f + ry, fade, depth);
      // Slots run down the first column, then the second: column 1, row 2 is slot 6. The backing
      // sprite comes before the empty test, so an empty slot still shows its frame.
      const int32_t slot = 4 * c + r;
      const int32_t skill = s->skills[slot];
      if (skill == 0) continue;
      // Without a preview no slot counts as new, and the names keep the usual colour.
      const bool fresh = preview && preview->newSkill[slot] != 0;
      if (fresh) sprite(kCard, 25, x + 39.0f + cx, y + 332.0f + ry, fade, depth);
      camp_card::text(sv->skill_name(skill), "%s", x + 44.0f + cx, y + 323.0f + ry, depth,
                      (fresh ? kNewSkillColour : kSkillColour) | alpha_of(fade), 6, 120);
    }
  if (sv->skills_to_learn(s) != 0) {
    sprite(kCard, 21, x + 411.0f, y + 326.0f, fade, depth);
    sprite(kCard, 23, x + 557.0f, y + 326.0f, fade, depth);
    const int32_t v = sv->next_skill_value(s);
    // A single digit stands at 534, between the two places 526 and 541 used from 10 on.
    if (v < 10) {
      digit(v, x + 534.0f, y + 328.0f, fade, depth);
    } else {
      digit(v / 10, x + 526.0f, y + 328.0f, fade, depth);
      digit(v % 10, x + 541.0f, y + 328.0f, fade, depth);
    }
  }
  // Both start at zero, so nothing below is drawn if the call reports no skill. The array holds
  // kSkills ids, and the callee must not write more.
  uint16_t ids[kSkills] = {};
  int32_t n = 0;
  sv->upcoming(s, ids, &n);
  if (n > 0 && ids[0] != 0) {
    sprite(kCard, 19, x + 414.0f, y + 340.0f, fade, depth);
    camp_card::text(sv->skill_name(ids[0]), "%s", x + 424.0f, y + 347.0f, depth, kSkillColour | alpha_of(fade), 6, 120);
    // Only the first coming skill is named; the others become sprites in columns of two, at most
    // six. With n = 5 four are drawn, at offsets (0, 0), (0, 24), (62, 0) and (62, 24).
    const int32_t m = n < 7 ? n : 7;
    for (int32_t j = 0; j < m - 1; ++j)
      sprite(kCard, 20, x + 414.0f + f(62 * (j / 2)), y + 366.0f + f(24 * (j % 2)), fade, depth);
  }
}

// ---- Panels ----

void h_campStatusDrawSemblanStatPanel(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s,
                                      int32_t fade) {
  if (s) panel(x, y, depth, preview, s, fade, sv->stat_with_equipment);
}
void FUN_0012bfb0(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s, int32_t fade) {
  if (s) panel(x, y, depth, preview, s, fade, sv->total_stat);
}
// The panel without stat digits, bars and skill slots. The unnamed pointer is ignored.
void h_campStatusDrawSemblanStatPanelNoValues(float x, float y, float depth, const void*, DatSemblan* s, int32_t fade) {
  if (!s) return;
  icons(x, y, depth, fade);
  h_campStatusDrawStatLabels(x, y, depth, s, fade);
  headings(x, y, depth, fade);
  experience(x, y, depth, s, fade);
}

// ---- The Semblan page's phases ----

void h_campStatusDrawSteady(float x, float y, float depth, DatSemblan* s, int32_t fade) {
  if (s) steady(x, y, depth, s, fade, true);
}

void h_campStatusDrawEntering(float x, float y, float depth, DatSemblan* s, int32_t b) {
  // The page moves right and fades out as b rises: b = 0 is in place and opaque, b = 4 is 240 to
  // the right with fade 204, and from 5 on nothing is drawn.
  if (!s || b > 4) return;
  steady(x + f(b * 300 / 5), y, depth, s, b * 255 / 5,
         true);  // the guide row keeps its absolute place
}

void h_campStatusDrawTransition(float x, float y, float depth, DatSemblan* s, int32_t step) {
  if (!s) return;
  // Icon i starts at step i, so the row arrives one after another. At step 12 icon 5 has d = 7 and
  // stands 150 to the right with fade 255 - 178 = 77. The last icon comes to rest at step 18.
  for (int32_t i = 0; i < 9 && i <= step; ++i) {
    const int32_t d = step - i;
    if (d < 10)
      h_campStatusRenderStatIcon(x + f(500 - 50 * d), y, depth, i, 255 - d * 255 / 10);
    else
      h_campStatusRenderStatIcon(x, y, depth, i, 0);
  }
  // Stays 255 before step 3, so the skill slots and the experience drawn at the end are invisible
  // until then.
  int32_t fade = 255;
  if (step >= 3) {
    const bool sliding = step <= 7;
    // Step 3 gives fade 255 and an offset of 300, step 7 gives 51 and 60, and step 8 is at rest.
    // The bars grow along with it, from nothing at step 3 to four fifths at step 7.
    fade = sliding ? 255 - 51 * (step - 3) : 0;
    const float xs = sliding ? x + f(480 - 60 * step) : x;
    guide_row(fade);
    h_campStatusDrawStatLabels(x, y, depth, s, fade);
    headings(xs, y, depth, fade);
    // The digits begin two steps after the headings and catch up with fades 255, 170 and 85, so
    // both are opaque at step 8.
    if (step >= 5) h_campStatusDrawStatValues(x, y, depth, nullptr, s, step <= 7 ? 255 - 85 * (step - 5) : 0);
    bars(xs, y, depth, nullptr, s, fade, sv->stat_with_equipment, sliding ? step - 3 : 5);
  }
  h_campStatusDrawEquipment(x, y, depth, nullptr, s, fade);
  experience(x, y, depth, s, fade);
}

// Modes 0 and 1 read step, modes 2 and 3 read fade; other modes draw nothing. Mode 3 is the steady
// page without the guide row and tests s here because steady() does not.
void h_campStatusRenderMode(float x, float y, float depth, DatSemblan* s, int32_t mode, int32_t step, int32_t fade) {
  switch (mode) {
    case 0:
      h_campStatusDrawTransition(x, y, depth, s, step);
      break;
    case 1:
      h_campStatusDrawEntering(x, y, depth, s, step);
      break;
    case 2:
      h_campStatusDrawSteady(x, y, depth, s, fade);
      break;
    case 3:
      if (s) steady(x, y, depth, s, fade, false);
      break;
    default:
      break;
  }
}
