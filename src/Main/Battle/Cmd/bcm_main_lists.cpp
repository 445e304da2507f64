// The command menu's skill, item and Semblan lists: the root commands' availability at the start
// of input, the rows, the remembered cursors, each list's frame, the Semblan preview and what a
// confirmation records.
#include <algorithm>
#include <cstring>

#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Kernel/h_pad.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Panel/bcm_panel.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/Battle/Panel/bp_semblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"

using namespace bcm;

namespace {

constexpr const char* kSource = "bcm_main";
// Every assertion here reports this one position, so a report does not tell which check failed.
// The code after an assertion is written to carry on.
constexpr int kAssertLine = 356;

constexpr uint16_t kL1 = 0x4, kR1 = 0x8, kCircle = 0x20, kCross = 0x40, kSquare = 0x80;
constexpr int32_t kFlagRememberCursors = 390;
constexpr int32_t kAuxSkill = 49, kAuxItem = 50;
constexpr int32_t kHero = 1;
constexpr int32_t kLastMenuSkill = 463;
// The item scan covers the ids 4000 to 4222. An item's description record is its id less 4000, so
// item 4005 uses record 5.
constexpr int32_t kFirstItem = 4000, kItemIdCount = 223;
constexpr int32_t kMaxSkillRows = 9, kMaxSemblanRows = 12, kVisible = 4;
constexpr int32_t kTextX = 1840, kTextY = 2240, kTextStep = 144;
constexpr int32_t kPlain = 0, kHighlight = 6;
constexpr uint32_t kCurrentOnCursor = 0xFFE678FF, kCurrentColour = 0x785A28FF, kWhite = 0xFFFFFFFF;
// Pending releases (byte 4), done once the panel's closing transition has ended.
constexpr uint32_t kReleaseSkill = 0x1, kReleaseItem = 0x2;

// Byte positions of the lists' counts and visible text lists.
constexpr uint32_t kSkillVisible = 112, kSkillCount = 116, kSkillTexts4 = 120;
constexpr uint32_t kItemTexts4 = 140, kItemVisible = 604, kItemCount = 608;
// The four text words take 712 to 727 and the visible count follows at 728, so a fifth text would
// overwrite the counts.
constexpr uint32_t kSemblanTexts4 = 712, kSemblanVisible = 728, kSemblanCount = 732;

// These values index both the cursor structs in the record and the panel_open and panel_refresh
// tables, so the entries of those tables must stay in this order.
enum List { kSkillList = 0, kItemList = 1, kSemblanList = 2 };

// ---- The program's own neighbours ----

DatUnit* hero_unit() {
  // datUnit is a guest address and has to be converted before use. A hero who is not found, or who
  // has no data, gives null, which usability() and cost() accept.
  BtlUnit* u = bpMiscFindPartyUnitByCharId(kHero);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}
const DatSemblan* hero_semblan() { return datSemblanGetByPcId(kHero); }
const DatSemblan* stock(int32_t slot) { return datSemblanGetHeroSemblan(slot); }
const uint8_t* skill_entry(int32_t skill) {
  // The table's base is read from its guest word on each call, and a zero word means there is no
  // table. Entries are 44 bytes apart, so skill 10 lies 440 bytes in. Ids outside 0 to 463 give
  // null.
  const GuestAddress table = qz_guest_read32(kDatSkillRowsWord);
  if (!table || skill < 0 || skill > kLastMenuSkill) return nullptr;
  return qz_guest_ptr<uint8_t>(table + 44u * static_cast<uint32_t>(skill));
}
// Mend: without the hero's battle data a skill counts as not usable and costs nothing (the
// console read through the null unit).
int32_t usability(DatUnit* unit, int32_t skill) { return unit ? datCalcGetSkillUsability(unit, skill) : 1; }
int32_t cost(DatUnit* unit, int32_t skill) { return unit ? datCalcGetSkillCost(unit, skill) : 0; }
const DatUsableRecord* use_record(int32_t item) { return datGetSkillCardRecord(item); }
// Names from the game's name tables, laid out in text slot 2 with the style as the palette.
GuestAddress name_text(int32_t kind, int32_t id, int32_t x, int32_t y, int32_t style) {
  // Kind 0 is a skill, 1 an item and anything else a Semblan. A missing name, or one that does not
  // lie in guest memory, gives text 0, which the display and release steps treat as no text.
  const char* name = kind == 0 ? datCalcGetSkillName(id) : kind == 1 ? datGetItemName(id, 0) : datSemblanGetBattleName(id);
  GuestAddress at = 0;
  if (!name || !qz_h2g_in_guest(name, &at)) return 0;
  return frFontBuildTextSimple(x, y, 2, static_cast<uint8_t>(style), 0, 0, at, 0);
}

constexpr BcmListCalls kDefaultListCalls = {
    .hero_unit = hero_unit,
    .hero_semblan = hero_semblan,
    .stock = stock,
    .skill_entry = skill_entry,
    .usability = usability,
    .cost = cost,
    .use_record = use_record,
    .item_count = datGetItemCount,
    .card_skill = datCalcGetSkillCardSkillId,
    .icon = datGetSkillIconIndex,
    .name_text = name_text,
    .set_colour = frFontSetListColor,
    .release_when_faded = frFontListReleaseWhenFaded,
    .mes_handle = nmMesWindowGetHandle,
    .list_update = bpListUpdate,
    .preview_load = bpSemblanLoad,
    .preview_set = bpSemblanSetSemblan,
    .preview_destroy = bpSemblanDestroy,
    .preview_loading = bpSemblanIsLoading,
    .panel_open = {bcmPanelOpenSkillList, bcmPanelOpenItemList, bcmPanelOpenSemblanList},
    .panel_refresh = {bcmPanelRefreshSkillRows, bcmPanelRefreshItemRows, bcmPanelRefreshSemblanRows},
    .panel_close = bcmPanelCloseList,
    .panel_confirmed_skill = bcmPanelShowConfirmedSkill,
    .panel_confirmed_item = FUN_0022C0E0,
};
// Never null: bcm_use_list_calls puts the default table back when it is given null, so l() needs
// no check.
const BcmListCalls* sListCalls = &kDefaultListCalls;
const BcmListCalls& l() { return *sListCalls; }
const BcmCalls& c() { return bcm_calls(); }

// ---- The record ----

uint8_t* w() { return bcm_work(); }
// The entry points call this first because rd(), wr(), list() and panel() add their offset to w()
// without testing it. With no record it asserts, and the caller returns without doing anything.
bool bound() {
  if (w()) return true;
  Q_Assert(kSource, kAssertLine);
  return false;
}
void as() { Q_Assert(kSource, kAssertLine); }
uint32_t rd(uint32_t at) {
  uint32_t v;
  std::memcpy(&v, w() + at, 4);
  return v;
}
void wr(uint32_t at, uint32_t v) { std::memcpy(w() + at, &v, 4); }
uint16_t rd16(uint32_t at) {
  uint16_t v;
  std::memcpy(&v, w() + at, 2);
  return v;
}
void wr16(uint32_t at, uint16_t v) { std::memcpy(w() + at, &v, 2); }
// True when at least one of the given bits is set, not only when all are. The frame updates rely
// on this to test the locked, suspended and consumed bits in one call.
bool has(uint32_t bits) { return (rd(kFlags) & bits) != 0; }
void set(uint32_t bits) { wr(kFlags, rd(kFlags) | bits); }
void clear(uint32_t bits) { wr(kFlags, rd(kFlags) & ~bits); }
void make_available(uint32_t bit) { wr(kAvailable, rd(kAvailable) | bit); }
bool disabled(uint32_t bit) { return (rd(kDisabled) & bit) != 0; }
BpList& list(int i) { return *reinterpret_cast<BpList*>(w() + kLists + sizeof(BpList) * static_cast<uint32_t>(i)); }
BcmPanelWork& panel() { return *reinterpret_cast<BcmPanelWork*>(w() + kPanel); }
void cue(int32_t n) { c().cue(0, 0, 0, n); }
// The list cursor sets its moved bit and never clears it: the owner clears it before each step,
// or a list that moved once would refresh its rows every frame after.
void step_list(BpList& b) {
  b.flags &= ~0x1u;
  l().list_update(&b);
}
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
bool pressed(uint16_t b) { return (pad().pressed & b) != 0; }
bool repeated(uint16_t b) { return (pad().repeat & b) != 0; }

// A skill row is eight bytes: a flags word, then the 16-bit id at +4. Flag 0x1 means the skill
// cannot be used now and 0x2 marks the fusion spell. Semblan rows are also eight bytes but start
// with the id and keep the level at +4, while item ids are packed two bytes apart.
uint32_t skill_flags(int32_t row) { return rd(kSkillRows + 8u * static_cast<uint32_t>(row)); }
uint16_t skill_id(int32_t row) { return rd16(kSkillRows + 8u * static_cast<uint32_t>(row) + 4); }
uint16_t item_id(int32_t row) { return rd16(kItemIds + 2u * static_cast<uint32_t>(row)); }
uint16_t semblan_id(int32_t row) { return rd16(kSemblanRows + 8u * static_cast<uint32_t>(row)); }

// ---- Tests of skills and items ----

bool menu_skill(int32_t skill) {
  // The range is tested before the lookup, so negative ids are refused. What qualifies a skill for
  // the menu is bit 0x2 of the second byte of its table entry.
  if (skill < 0 || skill > kLastMenuSkill) return false;
  const uint8_t* e = l().skill_entry(skill);
  return e && (e[1] & 0x2) != 0;
}
bool item_listed(int32_t item) {
  const DatUsableRecord* r = l().use_record(item);
  return r && r->useClass < 2 && l().item_count(kHero, item) >= 1;
}
// Usability 0 means the skill can be used, so any other result becomes row flag 0x1, which blocks
// confirmation in bcmUpdateSkillList.
int32_t row_flags(int32_t skill) { return l().usability(l().hero_unit(), skill) != 0 ? 1 : 0; }

// ---- Rows ----

int32_t build_skill_rows() {
  int32_t n = 0;
  auto add = [&n](uint32_t flags, int32_t skill) {
    // Mend: rows beyond the nine of the record are dropped (the console wrote past them).
    if (n >= kMaxSkillRows) {
      ++n;
      return;
    }
    wr(kSkillRows + 8u * static_cast<uint32_t>(n), flags);
    wr16(kSkillRows + 8u * static_cast<uint32_t>(n) + 4, static_cast<uint16_t>(skill));
    ++n;
  };
  // The fusion spell takes the first row, marked 0x2, and does not go through the menu_skill test
  // that the Semblan's skills must pass.
  if (const int16_t* spell = c().fusion_spell()) add(0x2u | static_cast<uint32_t>(row_flags(spell[0])), spell[0]);
  if (const DatSemblan* s = l().hero_semblan())
    for (int16_t skill : s->skills)
      if (menu_skill(skill)) add(static_cast<uint32_t>(row_flags(skill)), skill);
  // n also counts the dropped rows, so an overflow shows up here: ten skills found give an
  // assertion and a result of 9. Zero rows assert too, since the Skill command is not made
  // available without a skill.
  if (n == 0 || n > kMaxSkillRows) as();
  return std::min(n, kMaxSkillRows);
}

int32_t build_item_rows() {
  int32_t n = 0;
  // Rows come out in ascending id order. The filter is the one FUN_00202C90 uses for the root
  // command, so an available Item command leads to at least one row as long as the stock has not
  // changed.
  for (int32_t id = kFirstItem; id < kFirstItem + kItemIdCount; ++id)
    if (item_listed(id)) wr16(kItemIds + 2u * static_cast<uint32_t>(n++), static_cast<uint16_t>(id));
  return n;
}

int32_t build_semblan_rows() {
  const DatSemblan* current = l().hero_semblan();
  const uint16_t currentId = current ? current->id : 0;
  int32_t n = 0;
  auto add = [&n](const DatSemblan* s) {
    wr16(kSemblanRows + 8u * static_cast<uint32_t>(n), s->id);
    wr(kSemblanRows + 8u * static_cast<uint32_t>(n) + 4, s->level);
    ++n;
  };
  // The current Semblan goes in first because other code relies on its place: semblan_display
  // colours row 0 as the current one, and bcmUpdateSemblanList refuses to confirm it. The stock
  // loop then skips its id so that it is not listed twice, and stops at twelve rows in total.
  if (current) add(current);
  for (int32_t slot = 0; slot < kDatStockSlots && n < kMaxSemblanRows; ++slot)
    if (const DatSemblan* s = l().stock(slot); s && s->id != currentId) add(s);
  return n;
}

// The list's counts; the cursor restored from a remembered id when flag 390 is set.
void set_counts(BpList& b, int32_t n) {
  b.rowCount = n;
  b.visibleRows = std::min(n, kVisible);
  b.cursor = 0;
  b.top = 0;
}
void restore(BpList& b, int32_t aux, uint16_t (*id)(int32_t)) {
  // Must run after set_counts, which zeroes the cursor and top. If the flag is clear, the counter
  // is 0 or the remembered id is no longer listed, those zeroes stand and the list opens on its
  // first row.
  if (!datGetFlag(kFlagRememberCursors)) return;
  const int32_t remembered = datGetAuxData(aux);
  if (remembered == 0) return;
  for (int32_t r = 0; r < b.rowCount; ++r) {
    if (id(r) != remembered) continue;
    b.cursor = r;
    // Keeps the restored row in view. With 10 rows and 4 visible, row 9 gives top 6 and ends the
    // last page, row 5 gives top 3 and sits third on screen, and row 2 leaves top at 0.
    if (r == b.rowCount - 1) b.top = r - b.visibleRows + 1;
    else if (r > b.visibleRows - 2) b.top = r - b.visibleRows + 2;
    else b.top = 0;
    return;
  }
}

// The names differ between the two structs: the panel's rowCount receives the number of visible
// rows, and its entryCount the length of the whole list.
void panel_window(const BpList& b) {
  panel().cursor = b.cursor;
  panel().scrollTop = b.top;
  panel().rowCount = b.visibleRows;
  panel().entryCount = b.rowCount;
}

// Each word is zeroed once its text is released, so a second call releases nothing. Words of rows
// that were never filled hold 0 and are skipped.
void release_texts(uint32_t at) {
  for (uint32_t i = 0; i < 4; ++i) {
    const GuestAddress t = rd(at + 4 * i);
    if (t) c().release_text(t);
    wr(at + 4 * i, 0);
  }
}

// Mend: a list opening without its texts holds none. The menu's block is not cleared when the
// battle allocates it, so the words may hold anything, which the first display would release.
void forget_texts(uint32_t flag, uint32_t at) {
  // With the flag set, the words hold live texts. They are kept so that the display that follows
  // can release them.
  if (has(flag)) return;
  for (uint32_t i = 0; i < 4; ++i) wr(at + 4 * i, 0);
}

void description(int32_t window, int32_t record) {
  // The old line is given up first, because bcmStoreOwnedResource asserts when a line is still
  // owned.
  if (has(kDescriptionOwned)) c().destroy_owned();
  c().store_owned(c().message_line(100, 100, 0, -1, 2, kHighlight, l().mes_handle(window), record));
}

void help_icon(int32_t skill) {
  // FUN_00207960 asserts for a skill without a help icon, so it is called only when one is shown.
  // Otherwise helpIcon keeps its former value and helpIconShown tells the panel to ignore it.
  const bool shown = bcmIsItemUsable(skill) != 0;
  panel().helpIconShown = shown ? 1 : 0;
  if (shown) panel().helpIcon = FUN_00207960(skill);
}

int32_t skill_state(int32_t row) {
  // Gives 0 to 3: 0x2 adds two for the fusion spell and 0x1 adds one for not usable, so a fusion
  // spell that cannot be used now is 3.
  const uint32_t f = skill_flags(row);
  return ((f & 0x2) ? 2 : 0) + static_cast<int32_t>(f & 0x1);
}
// Cost kind: cost type 1 (HP) gives 0, 2 (SP) gives 1; any other type leaves the word.
void cost_fields(int32_t skill, int32_t* kind, int32_t* amount) {
  const uint8_t* e = l().skill_entry(skill);
  if (e && e[3] == 1) *kind = 0;
  else if (e && e[3] == 2) *kind = 1;
  *amount = l().cost(l().hero_unit(), skill);
}

// The visible rows' texts, entries and description line of each list.
void skill_display() {
  // Releases the old texts, then builds one for each visible row. Screen row r shows list row top
  // + r, so with top 3 the first text is row 3. The panel entry receives the same handle that the
  // record keeps for releasing, which is why both are rewritten together. item_display and
  // semblan_display follow the same pattern.
  const BpList& b = list(kSkillList);
  release_texts(kSkillTexts4);
  for (int32_t r = 0; r < b.visibleRows; ++r) {
    const int32_t row = b.top + r;
    const uint16_t id = skill_id(row);
    const GuestAddress t =
        l().name_text(0, id, kTextX, kTextY + kTextStep * r, row == b.cursor ? kHighlight : kPlain);
    wr(kSkillTexts4 + 4u * static_cast<uint32_t>(r), t);
    BcmPanelSkillRow& e = panel().rows.skills[r];
    e.state = skill_state(row);
    e.name = t;
    cost_fields(id, &e.costKind, &e.cost);
  }
  panel_window(b);
  const int32_t id = skill_id(b.cursor);
  description(7, id);
  help_icon(id);
}

void item_display() {
  const BpList& b = list(kItemList);
  release_texts(kItemTexts4);
  for (int32_t r = 0; r < b.visibleRows; ++r) {
    const int32_t row = b.top + r;
    const uint16_t id = item_id(row);
    const GuestAddress t =
        l().name_text(1, id, kTextX, kTextY + kTextStep * r, row == b.cursor ? kHighlight : kPlain);
    wr(kItemTexts4 + 4u * static_cast<uint32_t>(r), t);
    panel().rows.items[r].name = t;
    panel().rows.items[r].stock = l().item_count(kHero, id);
  }
  panel_window(b);
  const int32_t id = item_id(b.cursor);
  description(5, id - kFirstItem);
  // The help icon belongs to skills, so the item is first turned into the skill its card stands
  // for.
  help_icon(l().card_skill(id));
}

void semblan_display() {
  const BpList& b = list(kSemblanList);
  release_texts(kSemblanTexts4);
  for (int32_t r = 0; r < b.visibleRows; ++r) {
    const int32_t row = b.top + r;
    // Row 0 is always drawn in the highlight style, so the style alone cannot show whether the
    // cursor is on it. The two colours set below make that difference, and every other row is
    // white.
    const bool current = row == 0, cursor = row == b.cursor;
    const GuestAddress t = l().name_text(2, semblan_id(row), kTextX, kTextY + kTextStep * r,
                                         current || cursor ? kHighlight : kPlain);
    if (t) l().set_colour(t, current ? (cursor ? kCurrentOnCursor : kCurrentColour) : kWhite);
    wr(kSemblanTexts4 + 4u * static_cast<uint32_t>(r), t);
    panel().rows.semblans[r].name = t;
    panel().rows.semblans[r].level = static_cast<int32_t>(rd(kSemblanRows + 8u * static_cast<uint32_t>(row) + 4));
  }
  panel_window(b);
}

void close_semblan_list() {
  // The texts are released at once here, whereas the skill and item lists leave theirs to the
  // pending release word.
  FUN_00203B70();
  l().panel_close();
  cue(4);
  wr(kState, kRoot);
  FUN_00201880();
}

// Leaves the preview: the panel and the party panel come back.
void leave_preview() {
  // Only undoes the hiding. The callers set the sub-state or the decision themselves.
  l().preview_destroy();
  clear(kHidden);
  c().party_show();
}

}  // namespace

// The pointer is kept and nothing is copied, so the table must outlive its use. Null restores the
// defaults.
void bcm_use_list_calls(const BcmListCalls* calls) { sListCalls = calls ? calls : &kDefaultListCalls; }

// ---- Tests ----

int32_t bcmIsItemUsable(int32_t skill) { return l().icon(skill) != 12 ? 1 : 0; }
QZ_HOSTFN(bcmIsItemUsable, "ii");
int32_t FUN_00207960(int32_t skill) {
  if (!bcmIsItemUsable(skill)) as();
  return l().icon(skill);
}
QZ_HOSTFN(FUN_00207960, "ii");
int32_t FUN_00205650(int32_t item) {
  // The class test of item_listed without the stock test, so an item the hero does not hold can
  // still pass.
  const DatUsableRecord* r = l().use_record(item);
  return r && r->useClass < 2 ? 1 : 0;
}
QZ_HOSTFN(FUN_00205650, "ii");
int32_t FUN_002055F0(int32_t skill) { return menu_skill(skill) ? 1 : 0; }
QZ_HOSTFN(FUN_002055F0, "ii");

// ---- Availability at the start of input ----

void bcmCheckSkillCommandUsable() {
  if (!bound()) return;
  // A fusion spell alone is enough to offer the command. With nothing to list, kNoSkill is set.
  // With skills but a disabled command neither bit is set, so the two cases stay distinct. The
  // item and Semblan checks end the same way.
  bool any = c().fusion_spell() != nullptr;
  if (const DatSemblan* s = l().hero_semblan())
    for (int16_t skill : s->skills) any = any || menu_skill(skill);
  if (!any) set(kNoSkill);
  else if (!disabled(kDisSkill)) make_available(kAvSkill);
}
QZ_HOSTFN(bcmCheckSkillCommandUsable, "v");

void FUN_00202C90() {
  if (!bound()) return;
  bool any = false;
  for (int32_t id = kFirstItem; id < kFirstItem + kItemIdCount && !any; ++id) any = item_listed(id);
  if (!any) set(kNoItem);
  else if (!disabled(kDisItem)) make_available(kAvItem);
}
QZ_HOSTFN(FUN_00202C90, "v");

void bcmCheckSemblanCommandUsable() {
  if (!bound()) return;
  // The command needs a stock Semblan other than the current one, because the list does not let
  // the current one be confirmed.
  const DatSemblan* current = l().hero_semblan();
  const uint16_t currentId = current ? current->id : 0;
  bool other = false;
  for (int32_t slot = 0; slot < kDatStockSlots && !other; ++slot)
    if (const DatSemblan* s = l().stock(slot)) other = s->id != currentId;
  if (!other) set(kNoSemblan);
  else if (!disabled(kDisSemblan)) make_available(kAvSemblan);
}
QZ_HOSTFN(bcmCheckSemblanCommandUsable, "v");

// ---- Opening ----

void bcmCreateSkillList() {
  if (!bound()) return;
  if (has(kSkillTexts)) as();
  BpList& b = list(kSkillList);
  bcmInitCommandPanelEntries(&b);
  set_counts(b, build_skill_rows());
  wr(kSkillCount, static_cast<uint32_t>(b.rowCount));
  wr(kSkillVisible, static_cast<uint32_t>(b.visibleRows));
  // The order matters here: restore needs the ids and counts just built, forget_texts must run
  // before the first release inside skill_display, and the display needs the final cursor for the
  // highlight and the description.
  restore(b, kAuxSkill, skill_id);
  forget_texts(kSkillTexts, kSkillTexts4);
  skill_display();
  set(kSkillTexts);
  l().panel_open[kSkillList]();
  cue(3);
  // States 1, 2 and 3 stand for the skill, item and Semblan lists. bcmFinishPanelTransition reads
  // 1 and 2 to choose which texts to release later.
  wr(kState, 1);
}
QZ_HOSTFN(bcmCreateSkillList, "v");

void bcmCreateItemList() {
  if (!bound()) return;
  // Opening while the old texts are still held is no assertion here, unlike in bcmCreateSkillList:
  // forget_texts leaves the words alone and item_display releases them.
  BpList& b = list(kItemList);
  bcmInitCommandPanelEntries(&b);
  set_counts(b, build_item_rows());
  wr(kItemCount, static_cast<uint32_t>(b.rowCount));
  wr(kItemVisible, static_cast<uint32_t>(b.visibleRows));
  restore(b, kAuxItem, item_id);
  forget_texts(kItemTexts, kItemTexts4);
  item_display();
  set(kItemTexts);
  l().panel_open[kItemList]();
  cue(3);
  wr(kState, 2);
}
QZ_HOSTFN(bcmCreateItemList, "v");

void bcmCreateSemblanList() {
  if (!bound()) return;
  BpList& b = list(kSemblanList);
  bcmInitCommandPanelEntries(&b);
  set_counts(b, build_semblan_rows());
  wr(kSemblanCount, static_cast<uint32_t>(b.rowCount));
  wr(kSemblanVisible, static_cast<uint32_t>(b.visibleRows));
  forget_texts(kSemblanTexts, kSemblanTexts4);
  semblan_display();
  set(kSemblanTexts);
  l().panel_open[kSemblanList]();
  cue(3);
  // Sub-state 0 is the list and 1 the preview. No cursor is remembered for this list, so it opens
  // on row 0.
  wr(kSemblanSubState, 0);
  wr(kState, 3);
}
QZ_HOSTFN(bcmCreateSemblanList, "v");

// ---- Releasing ----

void bcmDestroySkillList() {
  if (!bound()) return;
  if (!has(kSkillTexts)) as();
  release_texts(kSkillTexts4);
  clear(kSkillTexts);
}
QZ_HOSTFN(bcmDestroySkillList, "v");

// Despite its general name, this releases the item list's four texts and nothing else.
void bcmDestroyCommandResources() {
  if (!bound()) return;
  if (!has(kItemTexts)) as();
  release_texts(kItemTexts4);
  clear(kItemTexts);
}
QZ_HOSTFN(bcmDestroyCommandResources, "v");

void FUN_00203B70() {
  if (!bound()) return;
  if (!has(kSemblanTexts)) as();
  release_texts(kSemblanTexts4);
  clear(kSemblanTexts);
}
QZ_HOSTFN(FUN_00203B70, "v");

// ---- Refreshing after a cursor move ----

void FUN_002025E0() {
  if (!bound()) return;
  skill_display();
  l().panel_refresh[kSkillList]();
}
QZ_HOSTFN(FUN_002025E0, "v");

void FUN_002031C0() {
  if (!bound()) return;
  item_display();
  l().panel_refresh[kItemList]();
}
QZ_HOSTFN(FUN_002031C0, "v");

void FUN_00203C30() {
  if (!bound()) return;
  semblan_display();
  l().panel_refresh[kSemblanList]();
}
QZ_HOSTFN(FUN_00203C30, "v");

// ---- The owned description line ----

void bcmStoreOwnedResource(GuestAddress text) {
  if (!bound()) return;
  if (has(kDescriptionOwned)) {
    as();
    // Mend: the line already owned fades out and frees itself instead of being lost.
    bcmDestroyOwnedResourceImpl();
  }
  wr(kDescription, text);
  // Mend: the panel draws its help text from its own word, which no step of the menu filled, so
  // no description line was ever shown; the owned line is the panel's help text.
  panel().helpText = text;
  set(kDescriptionOwned);
}
QZ_HOSTFN(bcmStoreOwnedResource, "vi");

void bcmDestroyOwnedResourceImpl() {
  // The line is not released at once but handed over to free itself after fading. The record is
  // not checked here, so callers must have done that.
  const GuestAddress t = rd(kDescription);
  if (t) l().release_when_faded(t);
  // The panel's word is cleared only while it still points to this line, so a help text set by
  // someone else survives.
  if (panel().helpText == t) panel().helpText = 0;
  wr(kDescription, 0);
  clear(kDescriptionOwned);
}

void bcmDestroyOwnedResource() {
  if (!bound()) return;
  if (has(kDescriptionOwned)) bcmDestroyOwnedResourceImpl();
}
QZ_HOSTFN(bcmDestroyOwnedResource, "v");

// ---- Confirming and closing ----

void bcmConfirmSkill() {
  if (!bound()) return;
  const int32_t row = list(kSkillList).cursor;
  const uint16_t id = skill_id(row);
  set(kDecided);
  // The confirmed name is a new text in its own word, so releasing the list's rows does not take
  // it away.
  wr(kConfirmedSkillText, l().name_text(0, id, kTextX, kTextY, kHighlight));
  BcmPanelSkillRow& e = panel().confirmed.skill;
  e.state = skill_state(row);
  e.name = rd(kConfirmedSkillText);
  cost_fields(id, &e.costKind, &e.cost);
  l().panel_confirmed_skill();
  c().log("");
  // The id is stored whether or not flag 390 is set. That flag is read only when a list opens, in
  // restore().
  datSetAuxData(kAuxSkill, id);
}
QZ_HOSTFN(bcmConfirmSkill, "v");

void bcmConfirmItem() {
  if (!bound()) return;
  const uint16_t id = item_id(list(kItemList).cursor);
  set(kDecided);
  wr(kConfirmedItemText, l().name_text(1, id, kTextX, kTextY, kHighlight));
  panel().confirmed.item.name = rd(kConfirmedItemText);
  panel().confirmed.item.stock = l().item_count(kHero, id);
  l().panel_confirmed_item();
  c().log("");
  datSetAuxData(kAuxItem, id);
}
QZ_HOSTFN(bcmConfirmItem, "v");

void bcmFinishPanelTransition() {
  if (!bound()) return;
  // Read before kState is overwritten below, since it tells whose texts to release. They are only
  // marked here, because the panel still draws them while it closes.
  const uint32_t state = rd(kState);
  if (state == 1) wr(kPendingReleases, rd(kPendingReleases) | kReleaseSkill);
  else if (state == 2) wr(kPendingReleases, rd(kPendingReleases) | kReleaseItem);
  l().panel_close();
  cue(4);
  wr(kState, kRoot);
}
QZ_HOSTFN(bcmFinishPanelTransition, "v");

// ---- Each frame ----

void bcmUpdateSkillList() {
  if (!bound() || has(kLocked | kSuspended | kInputConsumed)) return;
  BpList& b = list(kSkillList);
  if (pressed(kCircle)) {
    bcmFinishPanelTransition();
    FUN_00201880();
  } else if (pressed(kCross)) {
    // A row marked not usable ignores the button: no confirmation and no sound.
    if (!(skill_flags(b.cursor) & 0x1)) bcmConfirmSkill();
  } else {
    step_list(b);
    if (b.flags & 0x1) FUN_002025E0();
  }
}
QZ_HOSTFN(bcmUpdateSkillList, "v");

void bcmUpdateItemList() {
  if (!bound() || has(kLocked | kSuspended | kInputConsumed)) return;
  BpList& b = list(kItemList);
  if (pressed(kCircle)) {
    bcmFinishPanelTransition();
    FUN_00201880();
  } else if (pressed(kCross)) {
    // No usability test is needed, as build_item_rows lists only items that pass the class and
    // stock tests.
    bcmConfirmItem();
  } else {
    step_list(b);
    if (b.flags & 0x1) FUN_002031C0();
  }
}
QZ_HOSTFN(bcmUpdateItemList, "v");

void bcmUpdateSemblanList() {
  if (!bound()) return;
  BpList& b = list(kSemblanList);
  if (rd(kSemblanSubState) == 0) {
    if (has(kInputConsumed)) return;
    if (pressed(kCircle)) {
      close_semblan_list();
    } else if (pressed(kSquare)) {
      // Square opens the preview of the row under the cursor. The menu and party panels are hidden
      // meanwhile, and sub-state 1 sends the following frames to the preview branch.
      l().preview_load(semblan_id(b.cursor));
      set(kHidden);
      c().party_hide();
      wr(kSemblanSubState, 1);
      cue(1);
    } else if (pressed(kCross)) {
      if (b.cursor == 0) {
        cue(8);
      } else {
        clear(kHidden);
        c().party_show();
        set(kDecided);
      }
    } else {
      step_list(b);
      if (b.flags & 0x1) FUN_00203C30();
    }
    return;
  }
  // Buttons are ignored until the preview has finished loading, so it is neither switched nor
  // destroyed halfway.
  if (has(kLocked | kSuspended) || l().preview_loading()) return;
  if (pressed(kCircle)) {
    leave_preview();
    cue(2);
    // The preview moves the cursor without scrolling, so the window is worked out anew on return.
    // With 10 rows, cursor 9 gives top 6, cursor 5 gives top 3 and cursor 1 gives top 0.
    if (b.rowCount < 5 || b.cursor <= 1) b.top = 0;
    else if (b.cursor == b.rowCount - 1) b.top = b.cursor - 3;
    else b.top = b.cursor - 2;
    wr(kSemblanSubState, 0);
    FUN_00203C30();
  } else if (pressed(kCross)) {
    if (b.cursor == 0) {
      cue(8);
    } else {
      leave_preview();
      set(kDecided);
    }
  } else if (b.rowCount >= 2 && (repeated(kR1) || repeated(kL1))) {
    // R1 wins when both repeat. The cursor wraps at the ends: with five rows R1 goes from 4 to 0
    // and L1 from 0 to 4.
    if (repeated(kR1)) b.cursor = b.cursor == b.rowCount - 1 ? 0 : b.cursor + 1;
    else b.cursor = b.cursor == 0 ? b.rowCount - 1 : b.cursor - 1;
    l().preview_set(semblan_id(b.cursor));
    cue(0);
  }
}
QZ_HOSTFN(bcmUpdateSemblanList, "v");
