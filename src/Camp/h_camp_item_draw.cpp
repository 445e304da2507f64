// The item screen's drawing: the equipment list panel (also the trade panels' list and its
// selected-row line), the three tabs' lists, and the tabs' numbered elements with the party and
// Semblan target rows. Everything is drawn at once with one-shot sprites and texts.
#include <cstring>

#include "Camp/camp_target_row.h"
#include "Camp/h_camp_item.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

using camp_row::kDigit0, camp_row::kWhite, camp_row::trunc;

// The cast keeps the low eight bits of the fade, so callers must stay within 0 to 255; a fade of
// 256 would arrive as 0.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_001159f0(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}
void own_tinted(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_00115bc0(0, set, frame, x, y, static_cast<uint8_t>(fade), 32, 67, 120, depth);
}
void own_dimmed(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_00115ad0(0, set, frame, x, y, 39, static_cast<uint8_t>(fade), depth);
}
const DatUsableRecord* own_use_record(int32_t item) { return datGetSkillCardRecord(item); }

// The table is filled by position, so its order must follow the fields of CampItemDrawServices
// exactly. Neighbours such as datGetHp and datGetSp have the same type, and swapping them would
// still compile.
const CampItemDrawServices kOwn = {H_Maestro_001120a0,
                                   own_sprite,
                                   own_tinted,
                                   own_dimmed,
                                   func_00113a30,
                                   frFontDrawTextWidthScaled,
                                   frFontDrawText,
                                   nmHelpMessageDraw,
                                   datGetBagItemName,
                                   datGetItemName,
                                   datSemblanGetHeroSemblan,
                                   datSemblanGetTotalStat,
                                   datSemblanGetRow,
                                   own_use_record,
                                   dat0017bf70,
                                   FUN_0017bfa0,
                                   datGetHp,
                                   datGetSp,
                                   datGetMaxHp,
                                   datGetMaxSp,
                                   datGetLevel,
                                   datGetBadStatusNoDown,
                                   datGetPhysicalCondition,
                                   datSemblanGetGivenName};
// All drawing below goes through this pointer, including the party rows, which receive the table
// by reference. Calling a neighbour directly would bypass a replaced table.
const CampItemDrawServices* sv = &kOwn;

// These are slot numbers for font_set, not frames; set() turns one into the guest address of its
// sprite set at the moment of drawing.
constexpr int32_t kScreenSet0 = 4, kScreenSet1 = 5, kScreenSet2 = 6, kIcons = 76, kResource13 = 89;
// kWindow is the number of rows shown at once. thumb() carries the same size as the literals 5 and
// 6, so the two have to change together.
constexpr int32_t kBrightDigits = 1, kPlainDigits = 2, kWindow = 5;

GuestAddress set(int32_t slot) { return sv->font_set(slot); }
// Sprites take the fade byte as it is, while text needs the opposite sense in the colour's low
// byte: fade 0 puts 255 there, fade 255 puts 0. Text and sprites of one element therefore fade
// together.
uint32_t text_colour(int32_t fade) { return kWhite | static_cast<uint8_t>(255 - fade); }
// Address 0 becomes a null pointer instead of being translated. The list drawers return at once on
// null, so a tab whose list does not exist yet can still draw its other elements.
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}

// The scroll thumb's offset: top row × 89 / (count − 5) once the list is longer than its window.
float thumb(int32_t count, int32_t top) { return count >= 6 ? static_cast<float>(top * 89 / (count - 5)) : 0.0f; }

// Kind icon frames: the cursor row, other rows and the selected-row line.
struct KindFrames {
  int32_t cursor, other, line;
};
KindFrames kind_frames(int32_t kind) {
  // Choice: a negative kind reads as a large bit index and takes the last line.
  const uint32_t k = static_cast<uint32_t>(kind);
  // Kinds 0 to 15 share eight pairs of icons, with the even frame for ordinary rows and the odd
  // one for the cursor row. Kind 11 is 11 % 8 = 3, so it uses frames 7, 6 and 7, the same as kind
  // 3.
  if (k < 16)
    return {2 * static_cast<int32_t>(k % 8) + 1, 2 * static_cast<int32_t>(k % 8), 2 * static_cast<int32_t>(k % 8) + 1};
  switch (k) {
    case 16:
      return {19, 18, 19};
    case 17:
      return {21, 20, 21};
    case 18:
      return {23, 22, 23};
    case 19:
      return {27, 26, 27};
    case 20:
      return {29, 26, 27};
    // Kinds from 21 up, and the -1 of a row never filled, still get valid frame numbers here.
    default:
      return {10, 8, 10};
  }
}

// The stats of an equipment row at window row offset o (26 per row), bright or plain digits.
void stats(const CampEquipListRow& row, float x, float y, float o, float depth, int32_t fade, bool under) {
  // The callers give y as the list's origin and o as the row's distance from it, so the same code
  // serves a row in the window and the single line, which passes 0.
  const GuestAddress screen = set(kScreenSet0);
  const int32_t digits = under ? kBrightDigits : kPlainDigits;
  const float label_y = (y + 9.0f) + o, value_y = ((y + 16.0f) + o) - 3.0f;
  // camp_row::cells hands back each digit with its x position, and the callback draws it as frame
  // kDigit0 + digit from the set chosen above. Bright and plain digits thus differ by set and not
  // by frame.
  auto value = [&](int32_t v, float cell0) {
    camp_row::cells(v, cell0,
                    [&](int32_t d, float cx) { sv->sprite(set(digits), kDigit0 + d, cx, value_y, fade, depth); });
  };
  int32_t label = -1, first = 0;
  switch (row.category) {
    case 0:
      label = 46, first = row.attack;
      break;
    case 1:
      label = 48, first = row.defense;
      break;
    case 2:
      label = 50, first = row.evasion;
      break;
    // A category above 2 has no stat columns; the caller has already drawn the icon and name, and
    // those stay.
    default:
      return;
  }
  // Each label frame is followed by its cursor-row version: category 1 uses 48 on an ordinary row
  // and 49 under the cursor.
  sv->sprite(screen, label + (under ? 1 : 0), x + 288.0f, label_y, fade, depth);
  value(first, x + 325.0f);
  // Category 0 is the one with a second column, its accuracy beside the attack value; the other
  // two categories show a single number.
  if (row.category == 0) {
    sv->sprite(screen, under ? 53 : 52, x + 404.0f, label_y, fade, depth);
    value(row.accuracy, x + 441.0f);
  }
}

// An equipment row's display name in a zeroed buffer.
void item_name(char (&buffer)[256], const CampEquipListRow& row) {
  std::memset(buffer, 0, sizeof buffer);
  const char* name = sv->item_name(row.itemId, row.rank);
  qzpf_snprintf(buffer, sizeof buffer, "%s", 0, name ? name : "");  // bounded to the buffer
}

// The equipment list: the panel draws names plainly with its help text below the window; the item
// screen squeezes names to 120 pixels and raises the help text to its own lists' place.
void equipment_list(float x, float y, float depth, const CampEquipList* list, int32_t fade, bool item_screen) {
  if (!list) return;
  // The count comes from guest memory, so it is held to 0 to 320 before it limits the row loop;
  // otherwise a bad count could index past the rows array.
  const int32_t count = list->count < 0 ? 0 : list->count > kCampEquipListRows ? kCampEquipListRows : list->count;
  // cursorRow counts from the top of the window, not from the start of the list, so the row under
  // the cursor is rows[top + c]. With top 4 and cursor 2 that is rows[6].
  const int32_t c = list->cursorRow, top = list->topRow;
  const GuestAddress screen = set(kScreenSet0);
  const uint32_t colour = text_colour(fade);
  // An empty list gets no cursor bar, but the scroll track and thumb below are drawn regardless.
  // The bar sits 26 pixels lower per window row, so cursor row 2 puts it at y + 58.
  if (count != 0) {
    const float bar = (y + 6.0f) + static_cast<float>(26 * c);
    sv->sprite(screen, 25, x + 2.0f, bar, fade, depth);
    sv->sprite(screen, 24, x + 496.0f, bar, fade, depth);
  }
  sv->sprite(screen, 26, x + 511.0f, y + 6.0f, fade, depth);
  sv->sprite(screen, 32, x + 511.0f, ((y + 6.0f) + thumb(count, top)) + 4.0f, fade, depth);
  // The loop ends at the window or at the list, whichever comes first: 7 rows with top row 4 draw
  // rows 4, 5 and 6 and leave two lines blank.
  for (int32_t r = 0; r < kWindow && top + r < count; ++r) {
    if (top + r < 0) continue;  // Mend: a top row before the list draws no row from outside it
    const CampEquipListRow& row = list->rows[top + r];
    const bool under = r == c;
    const float o = static_cast<float>(26 * r);
    const KindFrames k = kind_frames(row.kind);
    if (under)
      sv->sprite(set(kIcons), k.cursor, x + 15.0f, ((y + 2.0f) + o) - 1.0f, fade, depth);
    else
      sv->tinted(set(kIcons), k.other, x + 15.0f, ((y + 2.0f) + o) - 1.0f, fade, depth);
    char buffer[256];
    item_name(buffer, row);
    // Text positions pass through trunc while the sprites keep their fractions, so during a slide
    // a name can sit a fraction of a pixel away from its icon.
    const float nx = trunc(x) + 55.0f;
    // The name under the cursor is one pixel lower than the others. With y 100 and window row 2
    // the text goes to 100 + 11 + 52 + 1 = 164, or 165 under the cursor.
    const float ny = static_cast<float>(static_cast<int32_t>(trunc(y)) + 11 + 26 * r + 1 + (under ? 1 : 0));
    if (item_screen)
      sv->text(nx, ny, depth, colour, under ? 6 : 10, 1, buffer, 16, 120);
    else
      sv->plain_text(nx, ny, depth, colour, under ? 6 : 10, 1, buffer, 16);
    stats(row, x, y, o, depth, fade, under);
    if (under) {
      // Mode 1 of the help text takes two things in one word: the effect from bit 16 up and the
      // item id below it. Effect 3 with item 0x0102 becomes 0x30102. The item lists use mode 0 and
      // pass the bare id.
      const int32_t value =
          static_cast<int32_t>((static_cast<uint32_t>(row.effect) << 16) + static_cast<uint32_t>(row.itemId));
      if (item_screen)
        sv->help(static_cast<int32_t>((x + 10.0f) + 14.0f), static_cast<int32_t>((y + 200.0f) - 40.0f),
                 static_cast<int32_t>(depth), colour, 1, 10, 1, value);
      else
        sv->help(static_cast<int32_t>(x + 10.0f), static_cast<int32_t>(y + 200.0f), static_cast<int32_t>(depth), colour,
                 1, 10, 1, value);
    }
  }
}

// The items and key-items lists; `picture` is the row picture of the cursor row (other rows one less).
void item_list(float x, float y, float depth, const CampItemList* list, int32_t fade, int32_t picture) {
  if (!list) return;
  // Same clamp as in equipment_list, with this list's own limit of 300 rows.
  const int32_t count = list->count < 0 ? 0 : list->count > kCampItemListRows ? kCampItemListRows : list->count;
  const int32_t c = list->cursorRow, top = list->topRow;
  const GuestAddress screen = set(kScreenSet0);
  const uint32_t colour = text_colour(fade);
  // The bar has the same 26-pixel step as the equipment list but other frames and a nearer right
  // end, because these rows carry just a name and a count.
  if (count != 0) {
    const float bar = (y + 6.0f) + static_cast<float>(26 * c);
    sv->sprite(screen, 23, x + 2.0f, bar, fade, depth);
    sv->sprite(screen, 22, x + 317.0f, bar, fade, depth);
  }
  sv->sprite(screen, 26, x + 331.0f, y + 6.0f, fade, depth);
  sv->sprite(screen, 32, x + 331.0f, thumb(count, top) + (y + 10.0f), fade, depth);
  char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  for (int32_t r = 0; r < kWindow && top + r < count; ++r) {
    if (top + r < 0) continue;  // Mend: a top row before the list draws no row from outside it
    const CampItemRow& row = list->rows[top + r];
    const bool under = r == c;
    const float o = static_cast<float>(26 * r);
    if (under)
      sv->sprite(set(kIcons), picture, x + 15.0f, ((y + 2.0f) + o) - 1.0f, fade, depth);
    else
      sv->tinted(set(kIcons), picture - 1, x + 15.0f, ((y + 2.0f) + o) - 1.0f, fade, depth);
    // The name lookup gets the low 16 bits of the id, while the help text further down receives
    // the whole word.
    const char* name = sv->bag_item_name(static_cast<uint16_t>(row.itemId));
    qzpf_snprintf(buffer, sizeof buffer, "%s", 0, name ? name : "");  // bounded to the buffer
    // Unlike the equipment list, every row here has the same two-pixel offset, so a name does not
    // move when the cursor reaches it.
    const float ny = static_cast<float>((((static_cast<int32_t>(trunc(y)) + 11) + 26 * r) + 1) + 1);
    sv->text(trunc(x) + 55.0f, ny, depth, colour, under ? 6 : 10, 1, buffer, 16, 120);
    const GuestAddress digits = set(under ? kBrightDigits : kPlainDigits);
    const int32_t n = row.count < 0 ? 0 : row.count > 99 ? 99 : row.count;  // Choice: two cells show 0 to 99
    const float value_y = ((y + 16.0f) + o) - 3.0f;
    // The tens cell stays empty below 10 instead of showing a zero: 7 draws one digit at x + 277 +
    // 16, and 12 draws a 1 and a 2.
    if (n >= 10) sv->sprite(digits, kDigit0 + n / 10, x + 277.0f, value_y, fade, depth);
    sv->sprite(digits, kDigit0 + n % 10, x + 293.0f, value_y, fade, depth);
    if (under)
      sv->help(static_cast<int32_t>((x + 10.0f) + 14.0f), static_cast<int32_t>((y + 200.0f) - 40.0f),
               static_cast<int32_t>(depth), colour, 1, 10, 0, row.itemId);
  }
}

// The Semblan stock row of stock slot `s` on the items tab's Semblan target list.
void semblan_row(int32_t s, const CampItemWork* work, float x, float y, float depth, int32_t fade) {
  const DatSemblan* semblan = sv->hero_semblan(s);
  if (!semblan) return;  // Mend: no record, nothing to show
  // The cursor is compared with the stock slot itself, so it has to hold a slot number for the
  // highlight to appear on the right row.
  const bool selected = work->semblanCursor == s;
  sv->sprite(set(kScreenSet1), selected ? 8 : 7, (x + 60.0f) - 10.0f, y + 3.0f, fade, depth);
  // The word in guest memory holds a 16-bit id, so the upper half is cut off. The id must be set
  // before this list is drawn, as it decides which rows get the mark.
  const int32_t used = static_cast<uint16_t>(qz_guest_read32(kCampUsedItemId));
  const DatUsableRecord* record = sv->use_record(used);
  const int32_t skill = record ? record->skill : 0;
  bool mark = false;
  if (record && sv->raises_stats(skill))
    for (int32_t k = 0; k < 5 && !mark; ++k) mark = sv->raise(skill, k) != 0 && sv->total_stat(semblan, k) != 99;
  if (mark) {
    if (selected)
      sv->sprite(set(kScreenSet0), 38, (x + 19.0f) - 10.0f, y + 9.0f, fade, depth);
    else
      sv->sprite(set(kScreenSet0), 37, (x + 18.0f) - 10.0f, y + 8.0f, fade, depth);
  }
  const GuestAddress digits = set(selected ? kBrightDigits : kPlainDigits);
  const int32_t level = semblan->level;
  // A level below 10 leaves the tens cell empty, as in the item counts: level 47 draws 4 and 7,
  // level 7 a single digit.
  if (level >= 10) sv->sprite(digits, kDigit0 + level / 10 % 10, (x + 88.0f) - 10.0f, y + 11.0f, fade, depth);
  sv->sprite(digits, kDigit0 + level % 10, (x + 104.0f) - 10.0f, y + 11.0f, fade, depth);
  const char* name = sv->semblan_name(semblan->id);
  // The name is drawn at a fixed depth of 100, whereas the sprites of the row follow the depth of
  // the slot.
  sv->plain_text(trunc((trunc(x) + 130.0f) - 10.0f), trunc(trunc(y) + 10.0f), 100.0f, text_colour(fade), 10, 1,
                 name ? name : "", 16);
}

// A copy of what a transition slot holds at this moment. The drawers read it once, so all pieces
// of one element share the same position, depth and fade for the frame.
struct Slot {
  float x, y, depth;
  int32_t fade;
  void draw(int32_t slot, int32_t frame, float px, float py) const {
    sv->sprite(set(slot), frame, px, py, fade, depth);
  }
};
Slot slot_of(const MixTransition* t) { return {t->pos.x, t->pos.y, t->depth, t->fadeLevel}; }

}  // namespace

// The table is kept by address and not copied, so it must outlive its use, and entries are called
// without a null check. Passing null goes back to kOwn.
void h_campUseItemDrawServices(const CampItemDrawServices* services) { sv = services ? services : &kOwn; }

void FUN_0013d1a0(float x, float y, float depth, const CampEquipList* list, int32_t fade) {
  equipment_list(x, y, depth, list, fade, false);
}

void FUN_0013fca0(float x, float y, float depth, const CampEquipList* list, int32_t fade) {
  if (!list) return;
  const int32_t r = list->topRow + list->cursorRow;
  // The count is not clamped in this function, so the array size is checked separately from it.
  if (r < 0 || r >= list->count || r >= kCampEquipListRows) return;  // Mend: no row under the cursor, no line
  const CampEquipListRow& row = list->rows[r];
  // The line shows the row at top + cursor, but always at the first row's height. It takes the
  // icon from the third frame column yet plain digits, since the line itself has no cursor bar.
  sv->sprite(set(kIcons), kind_frames(row.kind).line, x + 15.0f, (y + 2.0f) - 1.0f, fade, depth);
  char buffer[256];
  item_name(buffer, row);
  sv->plain_text(trunc(x) + 55.0f, trunc(y) + 12.0f, depth, text_colour(fade), 10, 1, buffer, 16);
  stats(row, x, y, 0.0f, depth, fade, false);
}

// 27 is the cursor row's icon; item_list takes one less, 26, for the other rows. The key items
// below use 29 and 28 in the same way.
void h_campItemDrawItemList(float x, float y, float depth, const CampItemList* list, int32_t fade) {
  item_list(x, y, depth, list, fade, 27);
}
void h_campItemDrawKeyItemList(float x, float y, float depth, const CampItemList* list, int32_t fade) {
  item_list(x, y, depth, list, fade, 29);
}
void h_campItemDrawEquipmentList(float x, float y, float depth, const CampEquipList* list, int32_t fade) {
  equipment_list(x, y, depth, list, fade, true);
}

// The slot tells where and how faded, the element number tells what. Rows with many instances are
// decoded from number ranges first, and single pictures go through the switch. The result is 0 in
// every case, including a null slot or work.
int32_t h_campItemDrawRecord(MixTransition* slot, uint32_t element, CampItemWork* work) {
  if (!slot || !work) return 0;
  const Slot s = slot_of(slot);
  const float x = s.x, y = s.y;
  // Elements 10 to 21 stand for stock slots 0 to 11, so element 14 draws slot 4.
  if (element >= 10 && element <= 21) {
    semblan_row(static_cast<int32_t>(element) - 10, work, x, y, s.depth, s.fade);
    return 0;
  }
  // The tens digit picks the party target and the units digit the part of its row: element 45 is
  // part 5 of target 1. Numbers such as 37 to 39 fail the units test and reach the switch, where
  // they draw nothing. The range keeps k within 0 to 3, the size of partyTargets.
  if (element >= 30 && element <= 66 && element % 10 <= 6) {
    const int32_t k = static_cast<int32_t>(element / 10) - 3;
    camp_row::target_row(*sv, static_cast<int32_t>(element % 10), work->partyTargets[k] & 0xFFFF, x, y, s.depth,
                         s.fade);
    return 0;
  }
  switch (element) {
    case 0:
      s.draw(kScreenSet0, 43, x, y);
      break;
    case 1:
      s.draw(kScreenSet0, 39, x, y);
      break;
    case 2:
      s.draw(kScreenSet0, 33, x, y);
      break;
    case 3:
    case 5:
      s.draw(kScreenSet0, 36, x, y);
      break;
    case 4:
      s.draw(kScreenSet0, 34, x, y);
      break;
    case 6:
      s.draw(kScreenSet0, 35, x, y);
      break;
    case 7:
      h_campItemDrawItemList(x, y, s.depth, at<CampItemList>(work->itemList), s.fade);
      break;
    case 70:
      // For 70 and 71 the slot's position belongs to the second picture, with frame 8 placed 16
      // pixels to its left; in 72 frame 8 itself is at the slot and the other picture moves right
      // by 16.
      s.draw(kScreenSet2, 8, x - 16.0f, y);
      s.draw(kScreenSet2, 1, x, y);
      break;
    case 71:
      s.draw(kScreenSet2, 8, x - 16.0f, y);
      s.draw(kScreenSet2, 2, x, y);
      break;
    case 72:
      s.draw(kScreenSet2, 8, x, y);
      s.draw(kScreenSet2, 3, x + 16.0f, y);
      break;
    case 73:
      // The three pieces hang on one slot, so a single transition moves them as a unit. Element 74
      // has two of them at the same 76-pixel distance from each other, 108 - 32 and 322 - 246.
      s.draw(kResource13, 0, x + 246.0f, y);
      s.draw(kResource13, 3, x + 322.0f, y);
      s.draw(kResource13, 5, x, y);
      break;
    case 74:
      s.draw(kResource13, 0, x + 32.0f, y);
      s.draw(kResource13, 3, x + 108.0f, y);
      break;
    default:
      break;
  }
  return 0;
}

// Element numbers are private to each tab: 20 is the whole list here but a Semblan row on the
// items tab. A slot must therefore be drawn by the drawer of its own tab.
int32_t h_campItemDrawEquipmentRecord(MixTransition* slot, uint32_t element, CampItemWork* work) {
  if (!slot || !work) return 0;
  const Slot s = slot_of(slot);
  const float x = s.x, y = s.y;
  switch (element) {
    case 0:
      s.draw(kScreenSet0, 44, x, y);
      break;
    case 1:
      s.draw(kScreenSet0, 33, x, y);
      break;
    case 2:
    case 4:
      s.draw(kScreenSet0, 36, x, y);
      break;
    case 3:
      s.draw(kScreenSet0, 40, x, y);
      break;
    case 5:
      s.draw(kScreenSet0, 35, x, y);
      break;
    case 10:
    case 11:
    case 12:
    // The four elements share one picture and differ just in the slot that places them.
    case 13:
      s.draw(kScreenSet1, 5, x, y);
      break;
    case 20:
      h_campItemDrawEquipmentList(x, y, s.depth, at<CampEquipList>(work->equipList), s.fade);
      break;
    case 31:
      s.draw(kScreenSet2, 8, x, y);
      s.draw(kScreenSet2, 4, x + 16.0f, y);
      break;
    case 32:
      s.draw(kResource13, 5, x + 20.0f, y);
      // The offset comes to 26 pixels above the slot's y, so this piece sits higher than its two
      // neighbours.
      s.draw(kResource13, 9, x + 97.0f, (y + 389.0f) - 415.0f);
      s.draw(kResource13, 3, x + 122.0f, y);
      break;
    default:
      break;
  }
  return 0;
}

int32_t h_campItemDrawKeyItemRecord(MixTransition* slot, uint32_t element, CampItemWork* work) {
  if (!slot || !work) return 0;
  const Slot s = slot_of(slot);
  const float x = s.x, y = s.y;
  switch (element) {
    case 0:
      s.draw(kScreenSet0, 45, x, y);
      break;
    case 1:
      s.draw(kScreenSet0, 33, x, y);
      break;
    case 2:
    case 4:
      s.draw(kScreenSet0, 36, x, y);
      break;
    case 3:
      s.draw(kScreenSet0, 34, x, y);
      break;
    case 5:
      s.draw(kScreenSet0, 41, x, y);
      break;
    case 10:
    case 11:
    case 12:
    case 13:
      s.draw(kScreenSet1, 6, x, y);
      break;
    case 20:
      h_campItemDrawKeyItemList(x, y, s.depth, at<CampItemList>(work->keyList), s.fade);
      break;
    case 30:
      s.draw(kScreenSet2, 8, x, y);
      s.draw(kScreenSet2, 4, x + 16.0f, y);
      break;
    case 31:
      s.draw(kResource13, 3, x, y);
      // The offset works out to 102 pixels left of the slot, whose own position belongs to the
      // piece before it.
      s.draw(kResource13, 5, (x - 561.0f) + 459.0f, y);
      break;
    default:
      break;
  }
  return 0;
}

namespace {
// The list drawers as guest functions: the position pair arrives as one 64-bit word, x in its low half.
template <class List, void (*Draw)(float, float, float, const List*, int32_t)>
int32_t guest_list(uint64_t xy, float depth, List* list, int32_t fade) {
  // Guest callers cannot pass the host's two separate float arguments here, so the pair is split
  // first. The fade is cut to a byte, which keeps 255 - fade in text_colour within 0 to 255.
  const MixVec2 p = camp_row::xy_pair(xy);
  Draw(p.x, p.y, depth, list, static_cast<uint8_t>(fade));
  return 0;
}
}  // namespace

// The letters describe the guest call: the result first, then the arguments in order, here an
// integer result, a pointer, an integer and a pointer. They have to change along with the
// function's parameters.
QZ_NATIVE(0x145520, h_campItemDrawRecord, "ipip");
QZ_NATIVE(0x148880, h_campItemDrawEquipmentRecord, "ipip");
QZ_NATIVE(0x14C290, h_campItemDrawKeyItemRecord, "ipip");
// The extra parentheses keep the comma between the template arguments from splitting them into two
// macro arguments.
QZ_NATIVE(0x13D1A0, (guest_list<CampEquipList, FUN_0013d1a0>), "iixpi");
QZ_NATIVE(0x13FCA0, (guest_list<CampEquipList, FUN_0013fca0>), "iixpi");
QZ_NATIVE(0x13E710, (guest_list<CampEquipList, h_campItemDrawEquipmentList>), "iixpi");
QZ_NATIVE(0x1406D0, (guest_list<CampItemList, h_campItemDrawItemList>), "iixpi");
QZ_NATIVE(0x140E30, (guest_list<CampItemList, h_campItemDrawKeyItemList>), "iixpi");
