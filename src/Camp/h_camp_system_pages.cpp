// The system page's fusion-spell, request and calendar pages: each element's drawing at its slot's
// place and fade, and the step-and-draw loops of their page slots.
#include <cstring>

#include "Battle/dat_calc.h"
#include "Calendar/calendar.h"
#include "Calendar/comu_table.h"
#include "Camp/camp_status.h"
#include "Camp/camp_target_row.h"
#include "Camp/h_camp_system.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Draws three pages whose elements each follow one transition slot. An update function passes its
// slots to step_and_draw, which steps them, calls the page's draw function with the slot index as
// element number, and returns 1 once no active slot is short of its end frame. The draw function
// copies the slot into an At and picks the element by switch, leaving the longer ones to helpers.
// Request, discovery and calendar data are read afresh on each draw, so nothing is cached between
// frames. The two grid helpers, cell_x and cell_y, keep the calendar layers aligned.
const CampSystemServices& sv() { return h_campSystemServices(); }
float f(int32_t v) { return static_cast<float>(v); }
float add(float a, int32_t b) { return qzpc_ee_add(a, f(b)); }
float sub(float a, int32_t b) { return qzpc_ee_sub(a, f(b)); }
int32_t whole(float v) { return qzpc_ee_ftoi(v); }
// Fade runs opposite to opacity: fade 55 leaves 200 in the low byte, under full white.
uint32_t white(int32_t fade) { return 0xFFFFFF00u | static_cast<uint8_t>(255 - fade); }

constexpr int32_t kFontSize = 1, kTextFlags = 16, kStyleLit = 6, kStylePlain = 10;
constexpr int32_t kRows = 8, kSpellCount = 18, kFirstSpellFlag = 5072;
constexpr int32_t kSpellHelpKind = 8;
constexpr int32_t kDatedEntries = 9999, kInvitations = 256, kQuestSlots = 3;

// The element's slot: place, depth and fade.
struct At {
  // A copy taken once per draw, so helpers can shift coordinates freely without disturbing the
  // slot's own animation state.
  float x, y, z;
  int32_t fade;
};
At at(const MixTransition* s) { return {s->pos.x, s->pos.y, s->depth, s->fadeLevel}; }
void sprite(const At& a, GuestAddress set, int32_t frame, float x, float y) { sv().sprite(set, frame, x, y, a.fade, a.z); }
void tinted(const At& a, GuestAddress set, int32_t frame, float x, float y, int32_t r, int32_t g, int32_t b) {
  sv().tinted(set, frame, x, y, a.fade, r, g, b, a.z);
}
// A name copied into a cleared 256-byte buffer and drawn at the integer parts of (x, y).
void name_text(const At& a, const char* name, float x, float y, float depth, int32_t style) {
  char text[256];
  std::memset(text, 0, sizeof text);
  // A null name prints as an empty string, and a name longer than the buffer is cut off at its
  // size.
  qzpf_snprintf(text, sizeof text, "%s", 0, name ? name : "");
  sv().plain_text(f(whole(x)), f(whole(y)), depth, white(a.fade), style, kFontSize, text, kTextFlags);
}

template <class Draw>
int32_t step_and_draw(MixTransition* slots, Draw draw) {
  // A null slot array reports completion, so a caller waiting for the animation does not wait
  // forever.
  if (!slots) return 1;
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k)
    if (slots[k].active && h_sbnmixefcStepTransition(&slots[k])) draw(&slots[k], k);
  // Completion is tested in a second pass because returning at the first unfinished slot inside
  // the first loop would leave the later slots unstepped and undrawn.
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k)
    if (slots[k].active && slots[k].counter != slots[k].endFrame) return 0;
  return 1;
}

// ---- Fusion spells ----

bool discovered(int32_t entry) { return datGetFlag(kFirstSpellFlag + entry) != 0; }
// List entries count from 0, and both the discovery flag and the skill number are offsets from
// them: entry 5 tests flag 5077 and takes skill kDatFirstFusionSpell + 5.
int32_t spell_of(int32_t entry) { return kDatFirstFusionSpell + entry; }

// ---- Requests ----

// The request in slot i, or -1 for a free slot.
int32_t request_in(int32_t i) {
  const DatRequestSlot* s = datGetRequestSlotValue(i);
  // A null slot record and a negative id both read as free, so callers need only test for a
  // negative result.
  return s && s->id >= 0 ? s->id : -1;
}
// Bright tinted digits on the selected row, plain dimmed digits on the others.
void quest_digit(const At& a, bool selected, int32_t d, float x, float y) {
  if (selected) {
    // Digit frames start at 11, so d must be a single digit from 0 to 9; callers split larger
    // numbers first.
    tinted(a, H_Maestro_001120a0(1), 11 + d, x, y, 255, 190, 95);
  } else {
    // The fade is turned into opacity, scaled to 60 percent and turned back, so the digits still
    // vanish fully with the page: fade 0 becomes 102 and fade 255 stays 255.
    const int32_t fade = qzpc_ee_ftoi(qzpc_ee_sub(255.0f, f(255 - a.fade) * 0.6f));
    sv().sprite(H_Maestro_001120a0(2), 11 + d, x, y, fade, a.z);
  }
}

void quest_rows(const At& a, GuestAddress set_a, int32_t c) {
  const float x = a.x, y = a.y;
  for (int32_t i = 0; i < kQuestSlots; ++i) {
    const int32_t r = 35 * i;
    const bool sel = i == c;
    const int32_t id = request_in(i);
    if (id < 0) {
      // The offsets net to 324 across and 1 down from the row's start. They are applied one at a
      // time, and each floating-point step rounds by itself. A free slot draws this sprite and
      // nothing else in its row.
      sprite(a, set_a, sel ? 164 : 29, sub(add(x, 384), 60), add(sub(add(y, 109), 108), r));
      continue;
    }
    const float row_y = add(y, r);
    const float dead_x = sub(add(x, 540), 60), dead_y = sub(add(add(y, 101), r), 108);
    const int32_t m = fclShopGetRequestEndMonth(id), d = fclShopGetRequestEndDay(id);
    // State 2 is tested first and replaces the end date whatever it is. Otherwise an end month of
    // 0 means there is no date to print, and only the remaining requests get month, separator and
    // day.
    if (fclShopGetRequestState(id) == 2) {
      sprite(a, set_a, 163, dead_x, dead_y);
    } else if (m == 0) {
      sprite(a, set_a, 167, dead_x, dead_y);
    } else {
      const float mx = sub(add(x, 544), 60);
      // The month is right-aligned: the units digit stays at mx + 16, and the tens digit appears
      // only from 10 up, so 7 leaves the first place blank.
      if (m > 9) quest_digit(a, sel, m / 10, mx, row_y);
      quest_digit(a, sel, m % 10, add(mx, 16), row_y);
      const float sx = sub(add(x, 575), 60);
      if (sel) tinted(a, set_a, 36, sx, row_y, 255, 190, 95);
      else sprite(a, set_a, 35, sx, row_y);
      const float dx = sub(add(x, 586), 60);
      // The day is left-aligned, unlike the month: a single digit takes the first place, right
      // after the separator.
      if (d < 10) {
        quest_digit(a, sel, d, dx, row_y);
      } else {
        quest_digit(a, sel, d / 10, dx, row_y);
        quest_digit(a, sel, d % 10, add(dx, 16), row_y);
      }
    }
    const int32_t n = FUN_00403740(id) & 0xFFFF;  // the request number is unsigned 16 bits
    // Shorter numbers are shifted right to sit near the middle of a three-digit field: one digit
    // at 14, two at 7 and 23, three at 0, 16 and 32. The last branch expects at most 999, since n
    // / 100 has to be one digit.
    if (n < 10) {
      quest_digit(a, sel, n, add(x, 14), row_y);
    } else if (n < 100) {
      quest_digit(a, sel, n / 10, add(x, 7), row_y);
      quest_digit(a, sel, n % 10, add(add(x, 7), 16), row_y);
    } else {
      quest_digit(a, sel, n / 100, x, row_y);
      quest_digit(a, sel, n % 100 / 10, add(x, 16), row_y);
      quest_digit(a, sel, n % 10, add(x, 32), row_y);
    }
    // The steps add up to 11 above the row's own y. The title call takes whole-number coordinates
    // and depth, hence the conversions.
    const float ty = sub(sub(add(sub(add(y, 102), 108), r), 3), 2);
    sv().quest_title(whole(sub(add(x, 120), 60)), whole(ty), whole(a.z), static_cast<int32_t>(white(a.fade)), kFontSize,
                     sel ? kStyleLit : kStylePlain, id);
  }
}

void rating(const At& a, GuestAddress set_a, int32_t lit) {
  // Five marks are drawn whatever the value, 23 pixels apart: lit 3 gives three of frame 161, then
  // two of frame 162. Values of 0 or less light none, and values above 5 light all five.
  for (int32_t k = 0; k < 5; ++k)
    sprite(a, set_a, k < lit ? 161 : 162, add(sub(add(a.x, 499), 119), 23 * k), sub(add(a.y, 340), 333));
}

void reward_line(const At& a, GuestAddress set_a, int32_t c) {
  const float x = a.x, y = a.y;
  const int32_t id = request_in(c);
  if (id < 0) {
    // With no request the five marks are still drawn, unlit, so the panel keeps its shape.
    rating(a, set_a, 0);
    return;
  }
  const GuestAddress reward = fclShopGetRequestReward(id);
  const uint8_t* r = reward ? qz_guest_ptr<const uint8_t>(reward) : nullptr;
  // Byte 6 of the reward record selects how the bytes from 8 on are read: a 32-bit amount for kind
  // 3, or a 16-bit item number for kind 0. Without a record the kind is -1, so both branches are
  // skipped and only the rating is drawn.
  const int32_t kind = r ? r[6] : -1;
  if (kind == 3) {
    int32_t amount;
    // Copying the bytes avoids assuming that the guest record is aligned for a 32-bit read.
    std::memcpy(&amount, r + 8, sizeof amount);
    char text[32];
    qzpf_snprintf(text, sizeof text, "%7d", 0, amount);
    // The returned value serves as the width of the printed amount, so the sprite after it starts
    // 3 pixels past its end.
    const int32_t w = sv().number(f(whole(sub(add(x, 119), 119))), f(whole(sub(add(y, 346), 333))), a.z,
                                  255 - a.fade, 3, text, 8);
    sprite(a, set_a, 53, add(add(x, w), 3), sub(add(y, 340), 333));
  } else if (kind == 0) {
    uint16_t item;
    std::memcpy(&item, r + 8, sizeof item);
    const int32_t count = r[7];
    // Only the low four bits of byte 10 are the rank passed to the name lookup; the high four are
    // masked off.
    const int32_t rank = r[10] & 0x0F;
    const GuestAddress icons = h_sbnefect2GetCampResource(0);
    int32_t category = 0;
    // Category 4 has one fixed icon and needs no item record. The other categories choose theirs
    // from a type word.
    if (datGetItemCategory(item) == 4) {
      sprite(a, icons, 27, x, y);
    } else {
      const auto* words = static_cast<const uint32_t*>(datGetItemRecord(item, &category));
      // The record lookup also fills in category, so it has to run before this line. Category 3
      // keeps its type in the first word and lower ones in the second; a null record or a category
      // above 3 falls back to type 0.
      const uint32_t type = !words || category > 3 ? 0 : category == 3 ? words[0] : words[1];
      // Equipment icons use the odd frames, so icon index 4 gives frame 9.
      sprite(a, icons, 2 * h_campGetEquipmentTypeIconIndex(type) + 1, x, y);
    }
    const char* name = datGetItemName(item, rank);
    char text[256];
    std::memset(text, 0, sizeof text);
    qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(camp_row::kNameFormat), 0, name ? name : "");
    const int32_t w = sv().plain_text(f(whole(sub(add(x, 154), 119))), f(whole(add(add(y, 9), 2))), a.z,
                                      white(a.fade), kStyleLit, kFontSize, text, 17);
    // Everything after the name is placed from its measured width, so the count follows directly
    // behind names of different length.
    const float nx = add(add(x, 35), w);
    sprite(a, set_a, 51, add(nx, 6), add(y, 7));
    const float dy = sub(add(y, 13), 1);
    // A count of 12 puts its 1 at nx + 37 and its 2 at nx + 53, while a single digit takes the
    // first place. Two digits suffice up to 99.
    if (count > 9) {
      sprite(a, H_Maestro_001120a0(1), 11 + count / 10, add(nx, 6 + 16 + 5 + 10), dy);
      sprite(a, H_Maestro_001120a0(1), 11 + count % 10, add(nx, 6 + 16 + 16 + 5 + 10), dy);
    } else {
      sprite(a, H_Maestro_001120a0(1), 11 + count, add(nx, 6 + 16 + 5 + 10), dy);
    }
  }
  rating(a, set_a, FUN_00403900(id));
}

// ---- Calendar ----

struct DatedEntry {
  // These fields overlay a guest table record, so their order and widths must match it. A month of
  // 0 ends the table, and a flag of 0 marks an entry that needs no flag.
  int16_t month, day;
  int32_t flag;
  int16_t name, word;
};
// The table is walked in steps of 12 bytes, so a struct of another size would no longer match that
// stride.
static_assert(sizeof(DatedEntry) == 12);

// A month outside 1 to 12 has length 0, which keeps the array index in range and makes loops over
// its days run zero times.
int32_t month_length(int32_t month) { return month >= 1 && month <= 12 ? gNumOfDaysInMonths[month - 1] : 0; }
int32_t first_weekday(int32_t month) { return clndGetWeekDay(clndGetDaysSinceStartFromDate(month, 1)); }
// The cell j's place from the slot's.
float cell_x(float x, int32_t j) { return add(x, 41 * (j % 7)); }
// Cells count from 0, left to right and then down, seven to a row. Cell 16 is column 2 of row 2,
// so it lies 82 right and 88 down. A day's cell is the weekday of the 1st plus the day minus 1.
float cell_y(float y, int32_t j) { return add(y, 44 * (j / 7)); }

// The selected date: month, day and weekday.
void selected_date(const At& a, GuestAddress set_a, int32_t m, int32_t b) {
  const float x = a.x, y = a.y;
  const GuestAddress bright = H_Maestro_001120a0(1);
  sprite(a, set_a, 57, sub(add(x, 278), 36), sub(add(y, 87), 98));
  if (m >= 10) sprite(a, bright, 11 + m / 10, x, y);
  sprite(a, bright, 11 + m % 10, add(x, 16), y);
  const float line_y = sub(add(y, 96), 98);
  sprite(a, set_a, 68, add(sub(add(x, 60), 36), 10), line_y);
  const float dx = sub(add(x, 88), 36);
  // A one-digit day takes the tens place at x + 52, whereas a one-digit month above stays in its
  // units place.
  if (b < 10) {
    sprite(a, bright, 11 + b, dx, y);
  } else {
    sprite(a, bright, 11 + b / 10, dx, y);
    sprite(a, bright, 11 + b % 10, add(x, 68), y);
  }
  sprite(a, set_a, 66, sub(sub(add(x, 147), 36), 18), line_y);
  const int32_t wd = clndGetWeekDay(clndGetDaysSinceStartFromDate(m, b));
  // Weekday 0 has its frame after the others: 1 to 6 map to 59 to 64, and 0 maps to 65.
  sprite(a, set_a, wd == 0 ? 65 : 58 + wd, sub(sub(add(x, 158), 36), 18), line_y);
  sprite(a, set_a, 67, sub(add(sub(add(x, 180), 36), 2), 18), line_y);
}

// The selected day's entries: its listed dated entries, then its invitations, 28 pixels apart.
void day_entries(const At& a, int32_t m, int32_t b) {
  // Both loops share this line counter through draw, so invitations continue right below the dated
  // entries. The lines start at y + 2, y + 30, y + 58 and so on.
  int32_t line = 0;
  auto draw = [&](const char* t) {
    // The text is given depth 0 here, not the slot's depth.
    sv().plain_text(f(whole(a.x)), f(whole(add(a.y, 28 * line + 2))), 0.0f, white(a.fade), kStylePlain, kFontSize, t,
                    kTextFlags);
    ++line;
  };
  if (const GuestAddress table = qz_guest_read32(kDatDatedEntryTableWord)) {
    for (int32_t i = 0; i < kDatedEntries; ++i) {
      const DatedEntry e = *qz_guest_ptr<DatedEntry>(table + 12u * static_cast<uint32_t>(i));
      // The zero month normally ends the walk; the 9999 limit only bounds a table that lacks one.
      if (e.month == 0) break;
      if (e.month != m || e.day != b) continue;
      // An entry is listed if it has no flag or its flag is set. March entries with name index 19
      // are listed regardless of their flag.
      if (!(e.flag == 0 || datGetFlag(e.flag) || (e.month == 3 && e.name == 19))) continue;
      // Mend: a name index outside the 35 names lists an empty line rather than reading past the table.
      const GuestAddress name =
          e.name >= 0 && e.name < 35 ? qz_guest_read32(kDatCalendarRecordWords + 4u * static_cast<uint32_t>(e.name)) : 0;
      char text[256];
      std::memset(text, 0, sizeof text);
      qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(camp_row::kNameFormat), 0,
                    name ? qz_guest_ptr<const char>(name) : "");
      draw(text);
    }
  }
  for (int32_t i = 0; i < kInvitations; ++i) {
    const uint8_t* e = FUN_0017ae30(i);
    // The first null or zero-month invitation ends the list, so invitations after a gap are not
    // reached.
    if (!e || e[0] == 0) break;
    if (e[0] != m || e[1] != b) continue;
    const GuestAddress prefix = h_campCalendarMeetPrefix();
    const char* who = comuGetLinkShortName(e[2]);
    char text[256];
    std::memset(text, 0, sizeof text);
    // The prefix and the short name are each replaced by an empty string when null, so a line is
    // still drawn and counted.
    qzpf_snprintf(text, sizeof text, "%s%s", 0, prefix ? qz_guest_ptr<const char>(prefix) : "", who ? who : "");
    draw(text);
  }
}

void year_and_month(const At& a, GuestAddress set_a, int32_t m) {
  // The year follows from the month alone: January to March belong to 2010 and April to December
  // to 2009, so the calendar covers April 2009 to March 2010.
  const char* year = m < 4 ? "2010" : "2009";
  for (int32_t i = 0; i < 4; ++i)
    tinted(a, set_a, 124 + (year[i] - '0'), add(a.x, 65 + 17 * i), sub(a.y, 1), 220, 243, 255);
  sprite(a, set_a, 76, add(a.x, 40), sub(sub(add(a.y, 49), 51), 1));
  if (m >= 10) sprite(a, set_a, 124 + m / 10, a.x, sub(a.y, 1));
  sprite(a, set_a, 124 + m % 10, add(a.x, 17), sub(a.y, 1));
}

void day_numbers(const At& a, GuestAddress set_a, int32_t m, int32_t b) {
  const int32_t w = first_weekday(m);
  for (int32_t d = 1; d <= month_length(m); ++d) {
    const int32_t c = clndGetDaysSinceStartFromDate(m, d), wd = clndGetWeekDay(c);
    const bool sel = d == b;
    int32_t r, g, bl;
    // Weekday 0 and holidays are tested before weekday 6, so a holiday falling on weekday 6 takes
    // the holiday colour. In each group the selected day gets the brighter variant.
    if (wd == 0 || clndIsHolidayOrSundayAt(c)) r = sel ? 248 : 148, g = sel ? 169 : 69, bl = sel ? 193 : 93;
    else if (wd == 6) r = sel ? 154 : 64, g = sel ? 200 : 110, bl = 255;
    else r = sel ? 224 : 104, g = sel ? 233 : 113, bl = sel ? 239 : 119;
    // In a month that begins on weekday 3, day 10 falls in cell 12, which is column 5 of row 1.
    const int32_t j = w + d - 1;
    const float x = cell_x(a.x, j), y = cell_y(a.y, j);
    if (d >= 10) {
      tinted(a, set_a, 91 + d / 10, x, y, r, g, bl);
      tinted(a, set_a, 91 + d % 10, add(x, 16), y, r, g, bl);
    } else {
      // A single digit goes in the units place, keeping the units of all days in a column aligned.
      tinted(a, set_a, 91 + d, add(x, 16), y, r, g, bl);
    }
  }
}

void moon_phases(const At& a, GuestAddress set_a, int32_t m) {
  const int32_t w = first_weekday(m);
  for (int32_t d = 1; d <= month_length(m); ++d) {
    const int32_t c = clndGetDaysSinceStartFromDate(m, d);
    // The first days of April lie before the moon table: no mark.
    const int32_t p = c < 0 ? -1 : clndGetMoonPhase(c);
    // Only four phase values carry a mark, one frame each. The other phases, and the -1 of days
    // before the table, give frame -1 and draw nothing.
    const int32_t frame = p == 29 ? 72 : p == 6 ? 70 : p == 14 ? 69 : p == 22 ? 71 : -1;
    if (frame >= 0) sprite(a, set_a, frame, cell_x(a.x, w + d - 1), cell_y(a.y, w + d - 1));
  }
}

}  // namespace

int32_t h_campSystemDrawFusionSpellRecord(MixTransition* slot, GuestAddress* sets, int32_t element, int32_t t,
                                          int32_t r) {
  if (!slot || !sets) return 0;
  const At a = at(slot);
  const float x = a.x, y = a.y;
  const GuestAddress set_a = sets[0], set_b = sets[1];
  const int32_t s = t + r;
  // The range test comes first, so the discovery flag is never queried for an index outside the 18
  // spells.
  const bool known = s >= 0 && s < kSpellCount && discovered(s);
  switch (element) {
    case 0:
      sprite(a, set_a, 27, x, y);
      break;
    case 1:
      sprite(a, set_a, 42, sub(x, 10), add(y, 30));
      sprite(a, set_a, 42, sub(x, 10), add(y, 59));
      sprite(a, set_a, 40, add(x, 239), y);
      if (known) {
        // The row may be null; both component names then print as empty text while the spell's own
        // name is still drawn.
        const DatFusionSpellRow* row = FUN_0030c220(spell_of(s));
        sprite(a, h_sbnefect2GetCampResource(0), 31, x, y);
        name_text(a, datCalcGetSkillName(spell_of(s)), add(x, 35), add(y, 11), a.z, kStyleLit);
        name_text(a, row ? datSemblanGetRow(row->semblanA) : nullptr, add(x, 35), add(y, 38), a.z, kStylePlain);
        name_text(a, row ? datSemblanGetRow(row->semblanB) : nullptr, add(x, 35), add(y, 67), a.z, kStylePlain);
      } else {
        sprite(a, set_a, 28, add(x, 94), add(y, 40));
        sprite(a, set_a, 28, add(x, 94), add(y, 68));
      }
      break;
    case 2:
      // The help text is selected by list entry s, not by the skill number used for the name.
      if (known) sv().help(whole(x), whole(y), whole(a.z), white(a.fade), kFontSize, kStylePlain, kSpellHelpKind, s);
      break;
    case 3:
      sv().turned(set_a, 18, x, y, a.fade, a.z);
      sv().turned(set_a, 168, x, sub(y, 235), a.fade, a.z);
      break;
    case 4:
      for (int32_t i = 0; i < kRows; ++i) sprite(a, set_a, 41, x, add(y, 35 * i));
      sprite(a, set_a, 33, add(x, 271), add(y, 175));
      // The divisor 10 is the number of scroll steps, 18 spells less 8 visible rows, and must
      // change with either. Top 5 puts the thumb at 211 and top 10 at 243, its lowest place.
      sprite(a, set_a, 34, add(x, 271), add(y, 179 + 64 * t / 10));
      break;
    case 5:
      sprite(a, set_a, 32, x, add(y, 35 * r));
      break;
    case 6:
      for (int32_t i = 0; i < kRows; ++i) {
        const int32_t e = t + i;
        const bool cur = i == r;
        // Undiscovered spells and rows beyond the list take the placeholder branch, so eight rows
        // always show something. The selected row has its own placeholder frame.
        if (e >= 0 && e < kSpellCount && discovered(e)) {
          const GuestAddress icons = h_sbnefect2GetCampResource(0);
          if (cur) tinted(a, icons, 31, x, add(y, 35 * i + 1), 255, 190, 95);
          else tinted(a, icons, 30, x, add(y, 35 * i + 1), 32, 67, 120);
          name_text(a, datCalcGetSkillName(spell_of(e)), add(x, 35), add(y, 35 * i + 12), a.z,
                    cur ? kStyleLit : kStylePlain);
        } else {
          sprite(a, set_a, cur ? 21 : 28, add(x, 99), add(y, 35 * i + 15));
        }
      }
      break;
    case 99:
      sprite(a, set_b, 0, x, y);
      sprite(a, set_b, 11, add(x, 16), y);
      sprite(a, h_sbnefect2GetCampResource(12), 1, add(x, 530), add(y, 30));
      break;
    default:
      break;
  }
  return 0;
}

int32_t h_campSystemDrawQuestRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t c) {
  if (!slot || !sets) return 0;
  const At a = at(slot);
  const float x = a.x, y = a.y;
  const GuestAddress set_a = sets[0], set_b = sets[1];
  switch (element) {
    case 0:
      sv().turned(set_a, 19, x, y, a.fade, a.z);
      break;
    case 1:
      sv().turned(set_a, 27, x, y, a.fade, a.z);
      break;
    case 2:
      sprite(a, set_a, 49, x, y);
      break;
    case 3:
    case 4:
    case 5:
      // Elements 3, 4 and 5 map to frames 46, 47 and 48, each placed by its own slot.
      sprite(a, set_a, 46 + static_cast<int32_t>(element) - 3, x, y);
      break;
    case 6:
      for (int32_t k = 0; k < kQuestSlots; ++k) {
        const float ry = add(y, 35 * k);
        sprite(a, set_a, 54, x, ry);
        sprite(a, set_a, 55, sub(add(x, 107), 50), ry);
        sprite(a, set_a, 55, sub(add(x, 533), 50), ry);
        sprite(a, set_a, 14, sub(add(x, 620), 50), add(y, 35 * k + 1));
      }
      break;
    case 7: {
      const float cy = add(y, 35 * c);
      sprite(a, set_a, 37, x, cy);
      sprite(a, set_a, 38, sub(add(x, 108), 51), cy);
      sprite(a, set_a, 39, sub(add(x, 534), 51), cy);
      break;
    }
    case 8:
      quest_rows(a, set_a, c);
      break;
    case 9:
      sprite(a, set_a, 45, x, y);
      break;
    case 10: {
      // The cursor is checked against the three slots before the lookup, and a free slot leaves
      // the text area empty.
      const int32_t id = c >= 0 && c < kQuestSlots ? request_in(c) : -1;
      if (id >= 0)
        sv().quest_text(whole(x), whole(sub(sub(y, 2), 3)), whole(a.z), static_cast<int32_t>(white(a.fade)), kFontSize,
                        kStylePlain, id);
      break;
    }
    case 11:
      sprite(a, set_a, 44, x, y);
      break;
    case 12:
      sprite(a, set_a, 50, x, y);
      sprite(a, set_a, 160, sub(add(x, 424), 59), y);
      break;
    case 13:
      reward_line(a, set_a, c >= 0 && c < kQuestSlots ? c : -1);
      break;
    case 99:
      sprite(a, set_b, 0, x, y);
      sprite(a, set_b, 10, sub(add(x, 47), 31), y);
      sprite(a, h_sbnefect2GetCampResource(12), 1, sub(add(x, 561), 31), sub(add(y, 415), 385));
      break;
    default:
      break;
  }
  return 0;
}

int32_t h_campSystemDrawCalendarRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t m,
                                       int32_t b) {
  if (!slot || !sets) return 0;
  const At a = at(slot);
  const float x = a.x, y = a.y;
  const GuestAddress set_a = sets[0], set_b = sets[1];
  // Mend: a month outside 1 to 12 draws no grid rather than reading outside the month lengths.
  const bool month_ok = m >= 1 && m <= 12;
  // Both values are prepared here because several grid elements below need them. For a month out
  // of range the date lookup is skipped and both are 0.
  const int32_t w = month_ok ? first_weekday(m) : 0, length = month_length(m);
  switch (element) {
    case 0:
      sv().turned(set_a, 16, x, y, a.fade, a.z);
      break;
    case 1:
      sprite(a, set_a, 26, x, y);
      break;
    case 2:
      for (int32_t j = 0; j < 5; ++j) sprite(a, set_a, 42, x, add(y, 28 * j));
      break;
    case 3:
      if (month_ok) selected_date(a, set_a, m, b);
      break;
    case 4:
      day_entries(a, m, b);
      break;
    case 5:
      sprite(a, set_a, 74, x, y);
      sprite(a, set_a, 75, sub(add(x, 574), 325), y);
      break;
    case 6:
      if (month_ok) year_and_month(a, set_a, m);
      break;
    case 7:
      sprite(a, set_a, 85, x, y);
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: {
      static constexpr int32_t kHeads[7] = {84, 78, 79, 80, 81, 82, 83};
      // The seven column heads are separate elements so that each can move on its own slot.
      // Element 8 takes frame 84 for weekday 0, and elements 9 to 14 take 78 to 83.
      sprite(a, set_a, kHeads[element - 8], x, y);
      break;
    }
    case 15:
      for (int32_t k = 0; k < 6; ++k) {
        sprite(a, set_a, 86, x, add(y, 44 * k));
        sprite(a, set_a, 86, sub(add(x, 613), 326), add(y, 44 * k));
      }
      // The background grid has 42 cells, six full weeks, because a 31-day month starting in the
      // last column reaches cell 36, in the sixth row.
      for (int32_t j = 0; j < 42; ++j)
        sprite(a, set_a, 88, sub(add(add(x, 41 * (j % 7)), 327), 326), sub(add(add(y, 44 * (j / 7)), 103), 102));
      break;
    case 16:
      if (!month_ok) break;
      for (int32_t j = w; j < w + length; ++j) sprite(a, set_a, 89, cell_x(x, j), cell_y(y, j));
      // A closing edge goes at the cell after the last day. When the month ends in the last
      // column, that cell is the first of the next row.
      sprite(a, set_a, 86, sub(cell_x(x, w + length), 1), sub(cell_y(y, w + length), 1));
      break;
    case 17:
      // The current day is marked only while its own month is shown; otherwise the same cell would
      // be marked in every month.
      if (month_ok && m == clndGetCurrentMonth()) {
        const int32_t j = w + clndGetCurrentDay() - 1;
        sprite(a, set_a, 90, cell_x(x, j), cell_y(y, j));
      }
      break;
    case 18:
      if (month_ok) sprite(a, set_a, 73, cell_x(x, w + b - 1), cell_y(y, w + b - 1));
      break;
    case 19:
      if (month_ok) day_numbers(a, set_a, m, b);
      break;
    case 20:
      if (month_ok) moon_phases(a, set_a, m);
      break;
    case 99:
      sprite(a, set_b, 0, x, y);
      sprite(a, set_b, 9, sub(add(x, 47), 31), y);
      sprite(a, h_sbnefect2GetCampResource(12), 1, sub(add(x, 561), 31), sub(add(y, 415), 385));
      break;
    default:
      // These 32 elements share one sprite and differ only in their slots' position, depth and
      // fade.
      if (element >= 21 && element <= 52) sprite(a, set_a, 87, x, y);
      break;
  }
  return 0;
}

int32_t h_campSystemUpdateFusionSpellRecords(MixTransition* slots, GuestAddress* sets, int32_t top, int32_t row) {
  return step_and_draw(slots, [&](MixTransition* s, int32_t k) { h_campSystemDrawFusionSpellRecord(s, sets, k, top, row); });
}
int32_t h_campSystemUpdateQuestRecords(MixTransition* slots, GuestAddress* sets, int32_t cursor) {
  return step_and_draw(slots, [&](MixTransition* s, int32_t k) {
    // The draw function takes an unsigned element number, so the loop's signed index is converted
    // here.
    h_campSystemDrawQuestRecord(s, sets, static_cast<uint32_t>(k), cursor);
  });
}
int32_t h_campSystemUpdateCalendarRecords(MixTransition* slots, GuestAddress* sets, int32_t month, int32_t day) {
  return step_and_draw(slots, [&](MixTransition* s, int32_t k) {
    h_campSystemDrawCalendarRecord(s, sets, static_cast<uint32_t>(k), month, day);
  });
}

// Each string lists the result and then the parameters, i for integers and p for pointers, and
// must stay in step with the function it registers.
QZ_NATIVE(0x156240, h_campSystemDrawFusionSpellRecord, "ippiii");
QZ_NATIVE(0x156E80, h_campSystemUpdateFusionSpellRecords, "ippii");
QZ_NATIVE(0x156F80, h_campSystemDrawQuestRecord, "ippii");
QZ_NATIVE(0x159900, h_campSystemUpdateQuestRecords, "ippi");
QZ_NATIVE(0x1599F0, h_campSystemDrawCalendarRecord, "ippiii");
QZ_NATIVE(0x15B330, h_campSystemUpdateCalendarRecords, "ippii");
