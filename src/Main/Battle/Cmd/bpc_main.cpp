// The target selector: which units an action will hit, opened, moved and closed through the
// battle panel facade, advanced once a frame by the panel task and drawn by the panel draw task.
// Every operation finds its work block through the guest global; the layout pass and the
// render pass are at the end of the file.
#include "Main/Battle/Cmd/bpc_main.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bp_misc.h"
#include "Main/OpEd/op_draw.h"
#include "Main/dat.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "Text/itfMesMng.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "bpc_main";

// Gives the variadic print call a fixed one-argument shape, so that it can sit in the call table
// below.
void print_kind(int32_t kind) { qzpf_printf("%d\n", 0, kind); }

// Calls made through c() can be swapped by installing another table. Unit lookup, the font flag
// bits, the quad setters and the draw calls are reached directly, so a substitute table does not
// cover them. The model_centre entry turns a null unit into guest address 0 before converting.
const BpcCalls kProgramCalls = {
    .texture_set = bpResGetTexture,
    .model_centre = [](BtlUnit* u, float* out) { btlUnitGetModelCenterWorld(u ? qz_h2g(u) : 0, out); },
    .project = btlTargetFindInRange,
    .action_of = btlActionFindByUnit,
    .registered = datIsCharIdBitSet,
    .skill_test = FUN_00300e90,
    .skill_attribute = datCalcGetSkillAttribute,
    .affinity = datCalcGetUnitAffinity,
    .buff_test = FUN_00301ca0,
    .hp = datCalcGetHp,
    .max_hp = datCalcGetMaxHp,
    .support_kind = bpMiscGetSupportKind,
    .semblan_of = datSemblanGetByPcId,
    .full_name = datSemblanGetFullName,
    .mark_targeted = bppMainRequestStatusRefresh,
    .unmark_targeted = bppMainCancelStatusRefresh,
    .dim_name = bppMainEnableActionOverlay,
    .undim_name = bppMainDisableActionOverlay,
    .create_list = frFontCreateTextList,
    .release_when_faded = frFontListReleaseWhenFaded,
    .list_width = frFontNodeWidth,
    .text_position = frFontSetLinePosition,
    .text_color = frFontSetListColor,
    .text_draw = frFontDrawListEx,
    .cue = sdkSndStartStream,
    .print_kind = print_kind,
};
// Not null at any time: bpcUseCalls(nullptr) puts the program's table back, so c() dereferences
// without a check. Only the pointer is kept, so an installed table must outlive its use.
const BpcCalls* sCalls = &kProgramCalls;
const BpcCalls& c() { return *sCalls; }

// The skills that stand for the support character's stat rows and affinity marks.
constexpr int32_t kAnalysisSkill = 324, kAnalysisSkillAlt = 335, kAffinitySkill = 336;
// The id passed to semblan_of when an opening looks up the support skills.
constexpr int32_t kSupportPc = 6;
constexpr float kScreenDrop = 20.0f;

// The bound block; each operation checks it through the assertion hook (line 151) and does
// nothing without one (mend: the console went on through the null block).
BpcWork* bound() {
  // The pointer is read afresh on each call and not cached, so a shutdown or a new bpcInit takes
  // effect at the next operation.
  const GuestAddress a = qz_guest_read32(kBpcWorkPointer);
  if (!a) {
    Q_Assert(kSource, 151);
    return nullptr;
  }
  return qz_guest_ptr<BpcWork>(a);
}

bool single(const BpcWork* w) { return (w->flags & kBpcSingle) != 0; }
// True when at least one of the given bits is set, not only when all are. Callers passing several
// flags, such as shown(), depend on that.
bool has(const BpcEntry& e, uint32_t bits) { return (e.flags & bits) != 0; }

// Counts bounded by the tables (mend: the block is not cleared when the panels are made, so a
// count read before the first opening may hold anything).
int32_t entries_in_use(const BpcWork* w) {
  return w->entryCount < 0 ? 0 : (w->entryCount > kBpcMaxEntries ? kBpcMaxEntries : w->entryCount);
}
int32_t selected_in_use(const BpcWork* w) {
  return w->selectedCount < 0 ? 0 : (w->selectedCount > kBpcMaxSelected ? kBpcMaxSelected : w->selectedCount);
}
bool is_selected(const BpcWork* w, uint32_t id) {
  for (int32_t i = 0; i < selected_in_use(w); ++i)
    if (w->selected[i] == id) return true;
  return false;
}

DatUnit* data_unit(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
// Gives 0 when the unit or its data record is missing, so callers can compare ids without a null
// check.
int32_t data_id(const BtlUnit* u) {
  const DatUnit* d = data_unit(u);
  return d ? d->charId : 0;
}
// The result can be null for a unit that is gone, so each use either tests it or hands it to a
// helper that does.
BtlUnit* unit_of(uint32_t id) { return bpMiscFindUnitById(static_cast<int32_t>(id)); }
bool party_side(const BtlUnit* u) { return u && u->side == kBtlSideParty; }

// An entry's shown rule: kinds 0 and 1 show the selected units and whatever still fades out;
// kind 2 the cursor entry, the unregistered enemies and whatever still fades out.
bool shown(const BpcWork* w, const BpcEntry& e) {
  // The selection list is not consulted for the analysis kind: the cursor flag on the entry
  // decides, and unregistered enemies stay visible whether or not the cursor is on them.
  if (w->kind == kBpcKindAnalysis) return has(e, kBpcEntryCursor | kBpcEntryUnregistered | kBpcEntryExiting);
  return is_selected(w, e.unitId) || has(e, kBpcEntryExiting);
}

// Projects the unit's model centre into the entry: off screen when out of range (the position
// keeps what it held), and 20.0 added to y in both cases.
void project_into(BpcEntry& e, BtlUnit* u) {
  e.flags &= ~kBpcEntryOffScreen;
  // Mend: a unit that has left the battle has no centre to project; its entry counts as off
  // screen (the console projected through the missing unit).
  if (!u) {
    e.flags |= kBpcEntryOffScreen;
    return;
  }
  float world[3] = {0.0f, 0.0f, 0.0f};
  c().model_centre(u, world);
  // The projection writes two floats starting at screenX, so screenX and screenY must stay next to
  // each other, in that order, in the entry.
  if (!c().project(world, &e.screenX)) e.flags |= kBpcEntryOffScreen;
  e.screenY = qzpc_ee_add(e.screenY, kScreenDrop);
}

// Without a data record both values become 0, which layout_gauge turns into an empty bar. The
// results are narrowed to 16 bits.
void read_hp(BpcEntry& e, BtlUnit* u) {
  DatUnit* d = data_unit(u);
  e.hp = d ? static_cast<uint16_t>(c().hp(d)) : 0;
  e.maxHp = d ? static_cast<uint16_t>(c().max_hp(d)) : 0;
}

// Glyph list of a unit's name: a member's full name, an enemy's name row, none for a Semblan.
GuestAddress build_name(const BtlUnit* u) {
  // Stays 0 for other sides, for a missing name and for a null unit; a list is still requested
  // with that empty text. Enemy names sit in rows of 19 bytes, so id 3 starts 57 bytes into the
  // table.
  GuestAddress text = 0;
  if (u && u->side == kBtlSideParty) {
    const char* name = c().full_name(u->charId);
    text = name ? qz_h2g(name) : 0;
  } else if (u && u->side == kBtlSideEnemy) {
    const GuestAddress table = qz_guest_read32(kMesNames16);
    // Mend: an id past the enemy table names nothing rather than a row beyond it.
    if (table && u->charId < kDatEnemyIds) text = table + 19u * u->charId;
  }
  // The two font flag bits are switched for the creation call alone and switched the opposite way
  // afterwards. They end at fixed values and are not restored from a saved state.
  frFontSetFlagBits(0x1);
  frFontClearFlagBits(0x2);
  const GuestAddress list = c().create_list(text, 2, 6, 0, 0);
  frFontClearFlagBits(0x1);
  frFontSetFlagBits(0x2);
  return list;
}

// Hands the list to the font code to free once it has faded, then forgets the handle, so that
// later layout and drawing no longer touch a list that may disappear.
void release_name(BpcWork* w) {
  c().release_when_faded(w->nameList);
  w->nameList = 0;
}

// ---- Frames ----

const BpTexFrame* frame(int32_t set, int32_t index) { return bpTexGetFrame(c().texture_set(set), index); }
void set_frame(BpQuad* q, int32_t set, int32_t index) { bpTexSetQuadFrame(q, frame(set, index)); }

// Names a frame by texture set and index. It is resolved through the texture set lookup at each
// use, so these tables hold no pointers.
struct FrameRef {
  int32_t set, index;
};
// Indexed by the entry part constants, so the order must match them. The analysis kind replaces
// only the ring.
constexpr FrameRef kEntryFrames[7] = {{1, 3}, {1, 4}, {1, 2}, {5, 4}, {1, 1}, {1, 44}, {1, 69}};
constexpr FrameRef kAnalysisRing = {2, 55};
constexpr FrameRef kKindFrames[3] = {{2, 57}, {2, 61}, {1, 8}};
// Indexed by the plate part constants. The first two rows name the same frame.
constexpr FrameRef kPlateFrames[6] = {{1, 67}, {1, 67}, {1, 68}, {1, 0}, {1, 66}, {1, 66}};
// Stat rows: label frame by row and state, arrow frame by state.
constexpr int32_t kLabelFrames[3][3] = {{60, 59, 59}, {62, 61, 61}, {64, 63, 63}};
// Indexed by statState: 0 for neither, 1 for raised, 2 for lowered. The label table gives states 1
// and 2 the same frame, so row 1 uses 62 when neither holds and 61 otherwise; only the arrow tells
// the two apart.
constexpr FrameRef kArrowFrames[3] = {{1, 65}, {3, 17}, {3, 18}};

FrameRef entry_frame(const BpcWork* w, int32_t part) {
  return part == kBpcRing && w->kind == kBpcKindAnalysis ? kAnalysisRing : kEntryFrames[part];
}
FrameRef label_frame(const BpcWork* w, int32_t row) {
  // A state outside 0 to 2 falls back to 0, which keeps the table index in range whatever the
  // block holds. arrow_frame follows the same rule.
  const int32_t s = w->statState[row];
  return {1, kLabelFrames[row][s >= 0 && s <= 2 ? s : 0]};
}
FrameRef arrow_frame(const BpcWork* w, int32_t row) {
  const int32_t s = w->statState[row];
  return kArrowFrames[s >= 0 && s <= 2 ? s : 0];
}

// The ring's frame depends on w->kind, so the kind must be settled before entries are initialised.
void set_entry_frames(const BpcWork* w, BpcEntry& e) {
  for (int32_t i = 0; i < 7; ++i) {
    const FrameRef f = entry_frame(w, i);
    set_frame(&e.quads[i], f.set, f.index);
  }
  for (int32_t i = 0; i < 3; ++i) set_frame(&e.kindQuads[i], kKindFrames[i].set, kKindFrames[i].index);
}

void set_plate_frames(BpcWork* w) {
  for (int32_t i = 0; i < 6; ++i) {
    const BpTexFrame* f = frame(kPlateFrames[i].set, kPlateFrames[i].index);
    if (i == kBpcMiddle) func_0021e380(&w->namePlate[i], f, 1);
    else bpTexSetQuadFrame(&w->namePlate[i], f);
  }
}

// The three transitions on the counter and the flags.
void enter(BpcEntry& e) {
  // Reverses a fade in progress without a jump. With F fade frames, an exit 3 frames in has
  // opacity 1 - 3/F; the counter becomes F - 3, and the entering opacity (F - 3)/F is the same
  // value. Otherwise the fade starts from 0, even if the entry was already entering.
  if (has(e, kBpcEntryExiting)) {
    e.animCounter = kBpcFadeFrames - e.animCounter;
    e.flags &= ~(kBpcEntryExiting | kBpcEntryPulse);
  } else {
    e.animCounter = 0;
  }
  e.flags |= kBpcEntryEntering;
}
// The counter rule of Exit, without the flag it sets.
void exit_counter(BpcEntry& e) {
  // The mirror of enter: a half-finished entrance turns into an exit at the same opacity. It is
  // kept apart from exit_fade because bpcApplySelection decides for itself which entries receive
  // the exiting flag.
  if (has(e, kBpcEntryEntering)) {
    e.animCounter = kBpcFadeFrames - e.animCounter;
    e.flags &= ~(kBpcEntryEntering | kBpcEntryPulse);
  } else {
    e.animCounter = 0;
  }
}
void exit_fade(BpcEntry& e) {
  exit_counter(e);
  e.flags |= kBpcEntryExiting;
}
// Clears both fade flags, so the entry is laid out at full opacity while the counter only times
// the ring's glide.
void pulse(BpcEntry& e) {
  e.animCounter = 0;
  e.flags &= ~(kBpcEntryEntering | kBpcEntryExiting | kBpcEntryPulse);
  e.flags |= kBpcEntryPulse;
}

// Group of an unregistered entry against the cursor unit.
int32_t group_of(const BpcEntry& e, uint32_t cursorId, int32_t cursorDataId) {
  // Gives 0 for the cursor unit itself, 1 for another unit with the same data id and 2 for the
  // rest. With the cursor on a unit of data id 40, a second unit of id 40 is in group 1 and one of
  // id 41 in group 2.
  if (e.unitId == cursorId) return 0;
  return data_id(unit_of(e.unitId)) == cursorDataId ? 1 : 2;
}

}  // namespace

void bpcUseCalls(const BpcCalls* calls) { sCalls = calls ? calls : &kProgramCalls; }
// Unlike bound(), raises no assertion when nothing is bound, so it can be used to ask whether a
// block exists.
BpcWork* bpcWork() {
  const GuestAddress a = qz_guest_read32(kBpcWorkPointer);
  return a ? qz_guest_ptr<BpcWork>(a) : nullptr;
}

// ---- Life ----

void bpcInit(void* work) {
  // Only these three fields are reset; kind, skill id, entries and name list keep what the memory
  // held. With the open and closing flags clear, update and drawing return early and do not read
  // them. The caller keeps ownership of the memory, since bpcShutdown only unbinds it.
  auto* w = static_cast<BpcWork*>(work);
  w->flags = 0;
  w->selectedCount = 0;
  w->blinkCounter = 0;
  qz_guest_write32(kBpcWorkPointer, qz_h2g(w));
}
// The signature string gives the result type first and then the arguments, here void and one
// pointer. Keep it in step with the function when parameters change.
QZ_HOSTFN(bpcInit, "vp");

void bpcShutdown() {
  BpcWork* w = bound();
  if (!w) return;
  // A name list is built only for a single selection, and closing releases it and clears the
  // single flag, so a shutdown after closing does not hand it over a second time.
  if (single(w)) release_name(w);
  qz_guest_write32(kBpcWorkPointer, 0);
}
QZ_HOSTFN(bpcShutdown, "v");

// ---- Opening ----

int32_t bpcAddSelectedUnit(int32_t unitId) {
  BpcWork* w = bound();
  if (!w) return 0;
  // The count before the call is both the slot written and the result: the first unit goes to slot
  // 0 and returns 0. A negative count is treated as 0 for storing. Duplicates are not filtered.
  // bpcInit and closing empty the list, so units are added before each opening.
  const int32_t previous = w->selectedCount;
  if (previous >= kBpcMaxSelected) {
    Q_Assert(kSource, 593);
    return previous;  // dropped: nothing is stored past the list
  }
  w->selected[previous < 0 ? 0 : previous] = static_cast<uint32_t>(unitId);
  w->selectedCount = (previous < 0 ? 0 : previous) + 1;
  return previous;
}
QZ_HOSTFN(bpcAddSelectedUnit, "ii");

void bpcSetSkillId(int32_t skillId) {
  // Must be set before func_002441b0, which uses it to choose the kind, and it is stored as 16
  // bits. It is not cleared on closing, so it carries over to the next opening unless set again.
  if (BpcWork* w = bound()) w->skillId = static_cast<int16_t>(skillId);
}
QZ_HOSTFN(bpcSetSkillId, "vi");

// Opens the selector on the units already added. Kind, flags and selection are settled first,
// because bpcPopulateEntries and bpcInitEntry read them; the fades start afterwards, since
// initialising an entry clears its flags.
void func_002441b0(int32_t kind) {
  BpcWork* w = bound();
  if (!w) return;
  if (single(w)) Q_Assert(kSource, 617);
  if (w->selectedCount <= 0) Q_Assert(kSource, 618);
  c().print_kind(kind);
  // Drops what the last opening left. Clearing the previous-cursor flag keeps the ring from
  // gliding in from an old position, and clearing the laid-out flag makes the draw pass lay out
  // again. The plate-hidden flag is not in the list and survives a reopening.
  w->flags &= ~(kBpcSingle | kBpcStatRows | kBpcAffinityMarks | kBpcPreviousValid | kBpcClosing | kBpcLaidOut);
  if (w->selectedCount == 1) w->flags |= kBpcSingle;
  // Skills 324 and 335 force the analysis kind, whatever kind the caller asked for.
  w->kind = (w->skillId == kAnalysisSkill || w->skillId == kAnalysisSkillAlt) ? kBpcKindAnalysis : kind;

  if (c().support_kind() == 1) {
    if (DatSemblan* s = c().semblan_of(kSupportPc)) {
      const int32_t n = datSemblanCountValidSkills(s);
      // At most the first eight skills are scanned, even if the count is larger. Skill 335 turns
      // on the stat rows and 336 the affinity marks; 324 selects the analysis kind but enables
      // neither.
      for (int32_t i = 0; i < n && i < 8; ++i) {
        if (s->skills[i] == kAnalysisSkillAlt) w->flags |= kBpcStatRows;
        if (s->skills[i] == kAffinitySkill) w->flags |= kBpcAffinityMarks;
      }
    }
  }

  // Stays null when several units are selected; the name plate and the dimming of names below
  // apply to a single target only.
  BtlUnit* cursor = single(w) ? unit_of(w->selected[0]) : nullptr;
  if (single(w)) {
    // The flag may also be set for several targets, but the rows belong to the name plate, which
    // is drawn for a single one, so their state is read only here.
    if (w->flags & kBpcStatRows) bpcUpdateAffinitySprites();
    w->nameList = build_name(cursor);
    set_plate_frames(w);
  }
  for (int32_t i = 0; i < selected_in_use(w); ++i) {
    const BtlUnit* u = unit_of(w->selected[i]);
    if (party_side(u)) c().mark_targeted(u->charId);
  }
  // Dims every party name but the cursor's. bpcSelectUnit moves the lit name along with the
  // cursor, and closing lights the others again.
  if (single(w) && party_side(cursor)) {
    for (int32_t i = 0; i < bpMiscCountPartyUnits(); ++i) {
      const int32_t id = FUN_001FF630(i);
      if (id != cursor->charId) c().dim_name(id);
    }
  }

  bpcPopulateEntries();
  if (w->kind == kBpcKindAnalysis) {
    // Registered enemies away from the cursor get an entry but no fade, so they stay hidden until
    // the cursor reaches them.
    for (int32_t i = 0; i < entries_in_use(w); ++i) {
      BpcEntry& e = w->entries[i];
      if (e.unitId == w->selected[0] || has(e, kBpcEntryUnregistered)) enter(e);
    }
  } else {
    for (int32_t i = 0; i < selected_in_use(w); ++i)
      if (BpcEntry* e = bpcFindEntryByUnitId(w->selected[i])) enter(*e);
  }
  w->flags |= kBpcOpen;
}
QZ_NATIVE(0x2441B0, func_002441b0, "vi");

void bpcPopulateEntries() {
  BpcWork* w = bound();
  if (!w) return;
  // Set before the battle check, so an early return leaves an empty table and not the entries of
  // an earlier opening.
  w->entryCount = 0;
  const BtlWork* b = btlWork();
  if (!b) {
    Q_Assert(kSource, 1305);
    return;  // Mend: no battle, no candidates (the console walked the null work's lists)
  }
  const bool analysis = w->kind == kBpcKindAnalysis;
  // Party units come first, then enemies, each list walked from the newest unit back through prev.
  // That order decides who gets a slot when there are more candidates than slots.
  for (const uint8_t side : {kBtlSideParty, kBtlSideEnemy}) {
    if (analysis && side == kBtlSideParty) continue;
    for (BtlUnit* u = btl_unit_at(b->unitLists[side].newest); u; u = btl_unit_at(u->prev)) {
      if (!(u->options & kBtlUnitOptOnField)) continue;
      // The analysis kind lists enemies only, and only those whose action exists and is flagged as
      // in battle.
      if (analysis) {
        const GuestAddress a = c().action_of(qz_h2g(u));
        if (!a || !(qz_guest_ptr<BtlAction>(a)->flagsB & kBtlActBInBattle)) continue;
      }
      // An eleventh candidate is left out: the table holds ten.
      if (w->entryCount >= kBpcMaxEntries) return;
      bpcInitEntry(&w->entries[w->entryCount++], static_cast<uint32_t>(u->id));
    }
  }
}
QZ_HOSTFN(bpcPopulateEntries, "v");

void bpcInitEntry(BpcEntry* e, uint32_t unitId) {
  BpcWork* w = bound();
  if (!w || !e) return;
  // animCounter is left alone here: the counter is read only under the entering, exiting or pulse
  // flag, and every transition that sets one of those sets the counter too.
  e->flags = 0;
  e->unitId = unitId;
  BtlUnit* u = unit_of(unitId);
  read_hp(*e, u);
  project_into(*e, u);
  // With several targets no entry is the cursor; shown() then relies on the selection list.
  if (single(w) && unitId == w->selected[0]) e->flags |= kBpcEntryCursor;
  DatUnit* d = data_unit(u);
  if (w->kind == kBpcKindAnalysis) {
    if (!c().registered(d ? d->charId : 0)) e->flags |= kBpcEntryUnregistered;
    for (int32_t& g : e->groupFade) g = 0;
    if (has(*e, kBpcEntryUnregistered)) {
      e->group = group_of(*e, w->selected[0], data_id(unit_of(w->selected[0])));
      // The entry's own group starts fully faded in, so an opening shows the right look at once;
      // cross-fading begins only when the cursor moves.
      e->groupFade[e->group] = kBpcFadeFrames;
    }
  } else if (w->kind == kBpcKindSkill && d) {
    // Decides whether draw_entry draws the spinner for this entry.
    if (c().skill_test(d, w->skillId)) e->flags |= kBpcEntrySkillTest;
    if (w->flags & kBpcAffinityMarks) {
      // Units without the enemy flag pass straight away. An enemy passes if bit 0x20 is clear in
      // byte 30 of its 62-byte row; for id 2 that is byte 2 * 62 + 30 = 154 of the table.
      bool rowAllows = !(d->flags & kDatUnitEnemy);
      if (!rowAllows) {
        const GuestAddress table = qz_guest_read32(kDatEnemyTableWord);
        // Mend: an id past the enemy table (or no table) has no row to read: no mark.
        if (table && d->charId >= 0 && d->charId < kDatEnemyIds)
          rowAllows = !(qz_guest_ptr<uint8_t>(table + 62u * static_cast<uint32_t>(d->charId))[30] & 0x20);
      }
      if (rowAllows) {
        const int32_t attribute = c().skill_attribute(nullptr, w->skillId);
        const uint32_t affinity = c().affinity(d, attribute);
        // The mark needs both a registered id and one of the tested affinity bits, so the affinity
        // of an unregistered unit is not revealed.
        if (c().registered(d->charId) && (affinity & 0x7000000u)) e->flags |= kBpcEntryAffinity;
      }
    }
  }
  set_entry_frames(w, *e);
}
QZ_HOSTFN(bpcInitEntry, "vpi");

// Returns a pointer into the table itself, which refers to another unit once the table is
// populated again.
BpcEntry* bpcFindEntryByUnitId(uint32_t unitId) {
  BpcWork* w = bound();
  if (!w) return nullptr;
  for (int32_t i = 0; i < entries_in_use(w); ++i)
    if (w->entries[i].unitId == unitId) return &w->entries[i];
  Q_Assert(kSource, 1375);
  return nullptr;  // callers skip what they would have done to it
}
QZ_HOSTFN(bpcFindEntryByUnitId, "pi");

void bpcClassifyEntries() {
  BpcWork* w = bound();
  if (!w) return;
  // Reads selected[0], so it must run after the cursor has moved. Only the group changes here;
  // bpcUpdate then moves groupFade towards it one step a frame.
  const int32_t cursorData = data_id(unit_of(w->selected[0]));
  for (int32_t i = 0; i < entries_in_use(w); ++i) {
    BpcEntry& e = w->entries[i];
    if (has(e, kBpcEntryUnregistered)) e.group = group_of(e, w->selected[0], cursorData);
  }
}
QZ_HOSTFN(bpcClassifyEntries, "v");

// Exported form of the transition: a null entry is ignored, so the result of a failed lookup can
// be passed on directly. The next two work the same way.
void bpcSetEntryEnter(BpcEntry* e) {
  if (e) enter(*e);
}
QZ_HOSTFN(bpcSetEntryEnter, "vp");
void bpcSetEntryExit(BpcEntry* e) {
  if (e) exit_fade(*e);
}
QZ_HOSTFN(bpcSetEntryExit, "vp");
void bpcSetEntrySelect(BpcEntry* e) {
  if (e) pulse(*e);
}
QZ_HOSTFN(bpcSetEntrySelect, "vp");

void bpcUpdateAffinitySprites() {
  BpcWork* w = bound();
  if (!w) return;
  if (!single(w)) Q_Assert(kSource, 1008);
  if (w->selectedCount != 1) Q_Assert(kSource, 1009);
  // One row per stat: the first mask is tested for raised, the second for lowered.
  static const uint32_t kMasks[3][2] = {{5, 10}, {0x40, 0x80}, {0x210, 0x120}};
  static const int kBothLines[3] = {1014, 1029, 1044};
  DatUnit* d = data_unit(unit_of(w->selected[0]));
  for (int32_t row = 0; row < 3; ++row) {
    const bool raised = d && c().buff_test(d, kMasks[row][0]);
    const bool lowered = d && c().buff_test(d, kMasks[row][1]);
    if (raised && lowered) Q_Assert(kSource, kBothLines[row]);
    // If both tests succeed, raised wins after the assertion. A unit without data counts as
    // neither.
    w->statState[row] = raised ? 1 : (lowered ? 2 : 0);
    const FrameRef l = label_frame(w, row), a = arrow_frame(w, row);
    set_frame(&w->statLabel[row], l.set, l.index);
    set_frame(&w->statArrow[row], a.set, a.index);
  }
}
QZ_HOSTFN(bpcUpdateAffinitySprites, "v");

// ---- The cursor ----

int32_t bpcSelectUnit(int32_t unitId) {
  BpcWork* w = bound();
  if (!w) return 0;
  if (!single(w)) Q_Assert(kSource, 881);
  const uint32_t newId = static_cast<uint32_t>(unitId);
  const uint32_t oldId = w->selected[0];
  BtlUnit* oldUnit = unit_of(oldId);
  BtlUnit* newUnit = unit_of(newId);
  // The old name is dimmed before the new one is lit, so choosing the same unit again still leaves
  // its name lit and marked.
  if (party_side(oldUnit)) {
    c().unmark_targeted(oldUnit->charId);
    c().dim_name(oldUnit->charId);
    if (!party_side(newUnit)) Q_Assert(kSource, 891);
    if (newUnit) {
      c().undim_name(newUnit->charId);
      c().mark_targeted(newUnit->charId);
    }
  }
  BpcEntry* oldEntry = bpcFindEntryByUnitId(oldId);
  // An unregistered enemy stays on show in the analysis kind after the cursor leaves, so it
  // changes group and does not fade out.
  if (oldEntry && (w->kind != kBpcKindAnalysis || !has(*oldEntry, kBpcEntryUnregistered))) exit_fade(*oldEntry);
  if (oldUnit) {
    float world[3] = {0.0f, 0.0f, 0.0f}, screen[2] = {0.0f, 0.0f};
    c().model_centre(oldUnit, world);
    // The glide starts from where the old unit stands now. If it cannot be projected, the start
    // point and its flag keep their earlier values.
    if (c().project(world, screen)) {
      w->previousCursor[0] = screen[0];
      w->previousCursor[1] = screen[1];
      w->flags |= kBpcPreviousValid;
    }
  }
  // Without the cursor flag a fading entry gets a ring opacity of 0 in layout_ring, so the old
  // ring vanishes and only the one gliding to the new unit is seen.
  if (oldEntry) oldEntry->flags &= ~kBpcEntryCursor;
  w->selected[0] = newId;
  BpcEntry* newEntry = bpcFindEntryByUnitId(newId);
  if (newEntry) newEntry->flags |= kBpcEntryCursor;
  if (w->kind == kBpcKindAnalysis) {
    // Needs the new selected[0], and must come before the choice between pulse and enter, so that
    // the new entry is already in group 0 when its ring is laid out.
    bpcClassifyEntries();
    if (newEntry) {
      // An unregistered enemy is already visible, so only its ring glide is restarted; a
      // registered one was hidden and has to fade in.
      if (has(*newEntry, kBpcEntryUnregistered)) pulse(*newEntry);
      else enter(*newEntry);
    }
  } else if (newEntry) {
    enter(*newEntry);
  }
  if (w->flags & kBpcStatRows) bpcUpdateAffinitySprites();
  // Must come before the new list is stored, because release_name hands over whatever nameList
  // holds and then clears it.
  release_name(w);
  w->nameList = build_name(newUnit);
  c().cue(0, 0, 0, 0);
  return 0;  // the operation gives no result
}
QZ_HOSTFN(bpcSelectUnit, "ii");

int32_t bpcGetSelectedUnitId() {
  BpcWork* w = bound();
  if (!w) return 0;
  if (!single(w)) Q_Assert(kSource, 993);
  return static_cast<int32_t>(w->selected[0]);
}
QZ_HOSTFN(bpcGetSelectedUnitId, "i");

// ---- Closing ----

int32_t bpcApplySelection() {
  BpcWork* w = bound();
  if (!w) return 0;
  BtlUnit* cursor = single(w) ? unit_of(w->selected[0]) : nullptr;
  if (single(w)) release_name(w);
  for (int32_t i = 0; i < selected_in_use(w); ++i) {
    const BtlUnit* u = unit_of(w->selected[i]);
    if (party_side(u)) c().unmark_targeted(u->charId);
  }
  if (single(w) && party_side(cursor)) {
    for (int32_t i = 0; i < bpMiscCountPartyUnits(); ++i) {
      const int32_t id = FUN_001FF630(i);
      if (id != cursor->charId) c().undim_name(id);
    }
  }
  if (w->kind == kBpcKindAnalysis) {
    for (int32_t i = 0; i < entries_in_use(w); ++i) {
      BpcEntry& e = w->entries[i];
      // Runs for every entry before the flags are tested, because it needs the entering flag to
      // reverse a fade. Entries that are neither cursor nor unregistered then lose their flags, so
      // a former cursor still fading out disappears at once.
      exit_counter(e);
      if (has(e, kBpcEntryCursor | kBpcEntryUnregistered)) e.flags |= kBpcEntryExiting;
      else e.flags &= ~(kBpcEntryEntering | kBpcEntryExiting | kBpcEntryUnregistered | kBpcEntryCursor);
    }
  } else {
    for (int32_t i = 0; i < selected_in_use(w); ++i)
      if (BpcEntry* e = bpcFindEntryByUnitId(w->selected[i])) exit_fade(*e);
  }
  // With the list empty, kinds 0 and 1 are shown through the exiting flag alone, so each entry
  // disappears when its fade ends. It also prepares the list for the next opening.
  w->selectedCount = 0;
  // Clearing the single flag removes the name plate at once, while the closing flag keeps update
  // and draw running for the entries.
  w->flags = (w->flags & ~(kBpcOpen | kBpcSingle)) | kBpcClosing;
  return static_cast<int32_t>(w->flags);
}
QZ_HOSTFN(bpcApplySelection, "i");

void bpcConfirmSelection() { bpcApplySelection(); }
QZ_HOSTFN(bpcConfirmSelection, "v");

// Closes exactly as bpcConfirmSelection does, but plays a cue first.
void FUN_00244a00() {
  c().cue(0, 0, 0, 2);
  bpcApplySelection();
}
QZ_NATIVE(0x244A00, FUN_00244a00, "v");

void FUN_00245e00() {
  // Hides only the name plate; entries are still drawn. The flag lasts until bpcClearFlag80 or
  // bpcInit clears it.
  if (BpcWork* w = bound()) w->flags |= kBpcPlateHidden;
}
QZ_NATIVE(0x245E00, FUN_00245e00, "v");

void bpcClearFlag80() {
  if (BpcWork* w = bound()) w->flags &= ~kBpcPlateHidden;
}
QZ_HOSTFN(bpcClearFlag80, "v");

// ---- The frame ----

void bpcUpdate() {
  BpcWork* w = bound();
  if (!w || !(w->flags & (kBpcOpen | kBpcClosing))) return;
  // Runs from 0 to kBpcBlinkFrames - 1 and wraps; the spinner's angle is taken from it.
  w->blinkCounter = w->blinkCounter + 1 >= kBpcBlinkFrames ? 0 : w->blinkCounter + 1;
  for (int32_t i = 0; i < entries_in_use(w); ++i) {
    BpcEntry& e = w->entries[i];
    // Hidden entries are skipped altogether, so their HP and position stay as they were until they
    // are shown again.
    if (!shown(w, e)) continue;
    if (has(e, kBpcEntryEntering)) {
      // Counts up to kBpcFadeFrames and drops the flag on the following update, so the full value
      // is laid out for one frame before the state ends. The exit and pulse branches work the same
      // way.
      if (e.animCounter <= kBpcFadeFrames - 1) ++e.animCounter;
      else e.flags &= ~kBpcEntryEntering;
    } else if (has(e, kBpcEntryExiting)) {
      if (e.animCounter <= kBpcFadeFrames - 1) ++e.animCounter;
      else e.flags &= ~(kBpcEntryEntering | kBpcEntryExiting);
    } else if (has(e, kBpcEntryPulse)) {
      if (e.animCounter <= kBpcPulseFrames - 1) ++e.animCounter;
      else e.flags &= ~(kBpcEntryEntering | kBpcEntryExiting | kBpcEntryPulse);
    }
    if (w->kind == kBpcKindAnalysis && has(e, kBpcEntryUnregistered)) {
      if (e.group < 0) Q_Assert(kSource, 255);
      if (e.group > 2) Q_Assert(kSource, 256);
      // Raises the current group's fade and lowers the other two. When the group changes from 0 to
      // 2, one falls from full as the other rises from 0, a step each frame. An out-of-range group
      // lets all three fade away.
      for (int32_t g = 0; g < 3; ++g) {
        if (g == e.group) {
          if (e.groupFade[g] < kBpcFadeFrames) ++e.groupFade[g];
        } else if (e.groupFade[g] > 0) {
          --e.groupFade[g];
        }
      }
    }
    // Looked up by id each frame and not held as a pointer, so a unit that has left the battle
    // gives null, which read_hp and project_into handle.
    BtlUnit* u = unit_of(e.unitId);
    read_hp(e, u);
    project_into(e, u);
  }
  // Closing ends when no entry is exiting. Since the open flag is already clear by then, the
  // layout below is skipped as well.
  if (w->flags & kBpcClosing) {
    bool exiting = false;
    for (int32_t i = 0; i < entries_in_use(w); ++i) exiting = exiting || has(w->entries[i], kBpcEntryExiting);
    if (!exiting) w->flags &= ~kBpcClosing;
  }
  if (w->flags & (kBpcOpen | kBpcClosing)) bpcDraw();
}
QZ_HOSTFN(bpcUpdate, "v");

// ---- Layout pass ----

namespace {

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float fl(int32_t v) { return static_cast<float>(v); }
// Opacity 1.0 gives 255. Callers pass values from 0 to 1; the cast to a byte does no clamping.
uint8_t alpha_byte(float opacity) { return static_cast<uint8_t>(qzpc_ee_ftoi(opacity * 255.0f)); }

constexpr float kPi = 3.14159274f;     // 0x40490FDB
constexpr float kTwoPi = 6.28318548f;  // 0x40C90FDB

// A missing frame has size 0, so its quad collapses to nothing and the null is not read.
int32_t frame_w(const BpTexFrame* f) { return f ? f->width : 0; }
int32_t frame_h(const BpTexFrame* f) { return f ? f->height : 0; }

void white(BpQuad* q, float opacity) {
  const uint8_t rgba[4] = {255, 255, 255, alpha_byte(opacity)};
  bpTexSetQuadColor(q, rgba);
}
void place(BpQuad* q, float x, float y, float width, float height) {
  const BpRect r = {x, y, width, height};
  bpTexSetQuadRect(q, &r);
}
// The frame's own size with its top-left corner at (x, y).
void place_frame(BpQuad* q, float x, float y, const BpTexFrame* f) { place(q, x, y, fl(frame_w(f)), fl(frame_h(f))); }
// The frame's own size centred on (x, y), halves taken in whole pixels.
void centre_frame(BpQuad* q, float x, float y, const BpTexFrame* f) {
  // A frame 45 wide centred on x = 100 starts at 78 and ends at 123, because 45 / 2 is cut to 22.
  place_frame(q, fsub(x, fl(frame_w(f) / 2)), fsub(y, fl(frame_h(f) / 2)), f);
}
// The frame's rectangle with its top-left corner at (x, y), turned by `angle` about (px, py).
void turned(BpQuad* q, float x, float y, const BpTexFrame* f, float px, float py, float angle) {
  const float right = fadd(x, fl(frame_w(f))), bottom = fadd(y, fl(frame_h(f)));
  const BpPoint corners[4] = {{x, y}, {right, y}, {right, bottom}, {x, bottom}};
  // Used as the cosine and sine of the angle. Corners are rotated about the pivot: at a quarter
  // turn, a corner 10 to the right of it lands 10 along positive y.
  const float cs = func_0052e6d8(angle), sn = func_0052e878(angle);
  BpPoint out[4];
  for (int i = 0; i < 4; ++i) {
    const float dx = fsub(corners[i].x, px), dy = fsub(corners[i].y, py);
    out[i].x = fadd(fsub(cs * dx, sn * dy), px);
    out[i].y = fadd(fadd(sn * dx, cs * dy), py);
  }
  bpTexSetQuadCorners(q, out);
}

const BpTexFrame* entry_frame_of(const BpcWork* w, int32_t part) {
  const FrameRef f = entry_frame(w, part);
  return frame(f.set, f.index);
}
// Fast at first, slowing towards the end: 0 gives 0, 0.5 gives 0.75 and 1 gives 1.
float ease(float t) { return fsub(2.0f * t, t * t); }
float counter_ratio(int32_t n, int32_t of) { return fdiv(fl(n), fl(of)); }

// Where the cursor ring glides from: the previous cursor unit, by the eased fraction t.
void ring_point(const BpcWork* w, float x, float y, float t, float* px, float* py) {
  if (!(w->flags & kBpcPreviousValid)) {
    *px = x;
    *py = y;
    return;
  }
  // From x = 100 to x = 200 at t = 0.5 the ring is at 175. At t = 1 it sits on the target, which
  // is what callers pass when nothing glides.
  const float e = ease(t);
  *px = fadd(w->previousCursor[0], fsub(x, w->previousCursor[0]) * e);
  *py = fadd(w->previousCursor[1], fsub(y, w->previousCursor[1]) * e);
}

void layout_ring(const BpcWork* w, BpcEntry& e, float x, float y) {
  const bool entering = has(e, kBpcEntryEntering), exiting = has(e, kBpcEntryExiting);
  // The ring's fade-in and glide end after kBpcPulseFrames, independently of the entry's longer
  // fade count.
  const bool early = entering && e.animCounter < kBpcPulseFrames;
  float px = x, py = y, b = 1.0f;
  if (w->kind == kBpcKindAnalysis && has(e, kBpcEntryUnregistered)) {
    // Of the unregistered enemies only the cursor's own shows a ring, though the others remain
    // visible.
    if (e.group == 1 || e.group == 2) {
      b = 0.0f;
    } else if (e.group == 0) {
      const float t = has(e, kBpcEntryPulse) ? counter_ratio(e.animCounter, kBpcPulseFrames) : 1.0f;
      ring_point(w, x, y, t, &px, &py);
      if (early) b = counter_ratio(e.animCounter, kBpcPulseFrames);
      else if (exiting) b = fsub(1.0f, counter_ratio(e.animCounter, kBpcFadeFrames));
    } else {
      Q_Assert(kSource, 1752);
      b = 0.0f;  // a group outside 0..2 shows no ring
    }
  } else {
    // Closing suppresses the glide, so the ring stays on its unit while it fades.
    const bool gliding = !(w->flags & kBpcClosing) && early;
    ring_point(w, x, y, gliding ? counter_ratio(e.animCounter, kBpcPulseFrames) : 1.0f, &px, &py);
    if (entering) {
      // The ring fades in only when there is no earlier position to come from. If there is one, it
      // glides at full opacity and looks like a single ring moving across.
      if (!(w->flags & kBpcPreviousValid) && early) b = counter_ratio(e.animCounter, kBpcPulseFrames);
    } else if (exiting) {
      b = has(e, kBpcEntryCursor) ? fsub(1.0f, counter_ratio(e.animCounter, kBpcFadeFrames)) : 0.0f;
    }
  }
  centre_frame(&e.quads[kBpcRing], px, py, entry_frame_of(w, kBpcRing));
  white(&e.quads[kBpcRing], b);
}

void layout_gauge(const BpcWork* w, BpcEntry& e, float x, float y) {
  float g = 1.0f, dx = 0.0f;
  auto slide = [&g, &dx](float s) {
    g = s;
    // The slide offset is 30 * ease(s) - 30: -30 at s = 0, -7.5 at 0.5 and 0 at 1, so the gauge
    // comes in from the left and slows down.
    dx = fsub(fsub(60.0f * s, 30.0f * (s * s)), 30.0f);
  };
  if (has(e, kBpcEntryEntering)) {
    // Counts 0 to 3 keep the gauge hidden; it then appears over six frames, with count 4 giving 0,
    // count 7 giving 0.5 and count 10 giving 1. Leaving has no such delay: it runs back during
    // counts 0 to 6.
    if (e.animCounter <= 3) g = 0.0f, dx = -30.0f;
    else slide(counter_ratio(e.animCounter - 4, 6));
  } else if (has(e, kBpcEntryExiting)) {
    if (e.animCounter < 6) slide(fsub(1.0f, counter_ratio(e.animCounter, 6)));
    else g = 0.0f, dx = -30.0f;
  }
  const BpTexFrame* label = entry_frame_of(w, kBpcHpLabel);
  place_frame(&e.quads[kBpcHpLabel], fadd(x, dx), y, label);
  white(&e.quads[kBpcHpLabel], g);
  // Mend: a maximum HP of 0 would divide by zero; such a unit shows an empty bar.
  const float r = e.maxHp > 0 ? fdiv(fl(e.hp), fl(e.maxHp)) : 0.0f;
  const BpTexFrame* bar = entry_frame_of(w, kBpcHpBar);
  BpUvRect uv{};
  bpTexGetFrameUv(bar, &uv);
  // The texture width shrinks by the same ratio as the quad, so the bar is cut off and not
  // squeezed. With 30 of 120 HP, the left quarter of the frame is shown at a quarter of its width.
  // The last two values are a width and height, not edges.
  const float tex[4] = {uv.left, uv.top, fsub(uv.right, uv.left) * r, fsub(uv.bottom, uv.top)};
  func_0021eb80(&e.quads[kBpcHpBar], tex);
  place(&e.quads[kBpcHpBar], fadd(fadd(x, dx), 8.0f), fadd(y, 4.0f), fl(frame_w(bar)) * r, fl(frame_h(bar)));
  white(&e.quads[kBpcHpBar], g);
}

void layout_entry(const BpcWork* w, BpcEntry& e) {
  const float x = e.screenX, y = e.screenY;
  float f = 1.0f;
  if (has(e, kBpcEntryEntering)) f = counter_ratio(e.animCounter, kBpcFadeFrames);
  else if (has(e, kBpcEntryExiting)) f = fsub(1.0f, counter_ratio(e.animCounter, kBpcFadeFrames));
  const bool analysis = w->kind == kBpcKindAnalysis;
  const bool unregistered = analysis && has(e, kBpcEntryUnregistered);
  const float g0 = counter_ratio(e.groupFade[0], kBpcFadeFrames), g1 = counter_ratio(e.groupFade[1], kBpcFadeFrames),
              g2 = counter_ratio(e.groupFade[2], kBpcFadeFrames);

  // For an unregistered enemy the marker and base follow group 0, so they fade in as the cursor
  // arrives and out as it leaves.
  const float a = unregistered ? g0 * f : f;
  const BpTexFrame* marker = entry_frame_of(w, kBpcMarker);
  // The marker turns as it fades in, ending half a turn round: at a = 0.5 it has made 0.75 of that
  // half turn. It turns back as it fades out.
  turned(&e.quads[kBpcMarker], fsub(x, fl(frame_w(marker) / 2)), fsub(y, fl(frame_h(marker) / 2)), marker, x, y,
         kPi * ease(a));
  white(&e.quads[kBpcMarker], a);

  layout_ring(w, e, x, y);

  centre_frame(&e.quads[kBpcBase], x, y, entry_frame_of(w, kBpcBase));
  white(&e.quads[kBpcBase], a);

  // Turns about a point one pixel left of the centre, with fixed offsets in place of half the
  // frame size. One blink cycle is a full turn, so the wrap to 0 continues the motion without a
  // jump.
  turned(&e.quads[kBpcSpinner], fsub(x, 45.0f), fsub(y, 44.0f), entry_frame_of(w, kBpcSpinner), fsub(x, 1.0f), y,
         kTwoPi * counter_ratio(w->blinkCounter, kBpcBlinkFrames));
  white(&e.quads[kBpcSpinner], analysis ? 0.0f : f);

  centre_frame(&e.quads[kBpcAffinityMark], x, y, entry_frame_of(w, kBpcAffinityMark));
  white(&e.quads[kBpcAffinityMark], analysis ? 0.0f : f);

  if (!analysis) {
    layout_gauge(w, e, x, y);
  } else {
    // The first two looks cross-fade on g2, so together they add up to f; the third appears only
    // for group 1. Once settled, group 1 gives f, 0, f and group 2 gives 0, f, 0. Registered
    // entries show none.
    const float looks[3] = {unregistered ? fsub(1.0f, g2) * f : 0.0f, unregistered ? g2 * f : 0.0f,
                            unregistered ? g1 * f : 0.0f};
    for (int32_t k = 0; k < 3; ++k) {
      centre_frame(&e.kindQuads[k], x, y, frame(kKindFrames[k].set, kKindFrames[k].index));
      white(&e.kindQuads[k], looks[k]);
    }
  }
}

const BpTexFrame* plate_frame(int32_t part) { return frame(kPlateFrames[part].set, kPlateFrames[part].index); }

void layout_plate(BpcWork* w) {
  const bool rows = (w->flags & kBpcStatRows) != 0;
  const int32_t W = w->nameList ? c().list_width(w->nameList) : 0;
  const float cx = rows ? 275.0f : 309.0f;
  const float half = fdiv(fl(W), 2.0f);  // halved in float: an odd width puts the plate on half pixels
  const float left = fsub(cx, half), right = fadd(cx, half);
  const BpTexFrame* cap = plate_frame(kBpcLeftCap);
  const BpTexFrame* backing = plate_frame(kBpcBacking);
  // Scales the height by 3.9 in whole numbers, dropping the fraction: 11 gives 42.
  const float backingH = fl(frame_h(backing) * 390 / 100);
  if (!rows) {
    // The plate fits the name. With W = 100, left is 259 and right 359: the left cap starts at
    // 202, the middle ends at 400 where the right cap begins, and the backing runs from 173 to
    // 445, which is 86 beyond the name on each side.
    const float capX = fsub(left, 57.0f);
    place_frame(&w->namePlate[kBpcLeftCap], capX, 100.0f, cap);
    const float midX = fadd(capX, fl(frame_w(cap)));
    place(&w->namePlate[kBpcMiddle], midX, 100.0f, fsub(fadd(right, 41.0f), midX), fl(frame_h(cap)));
    place_frame(&w->namePlate[kBpcRightCap], fadd(right, 41.0f), 100.0f, plate_frame(kBpcRightCap));
    place(&w->namePlate[kBpcBacking], fsub(left, 86.0f), 54.0f, fl(W + 172), backingH);
  } else {
    // With stat rows the plate has a fixed size that leaves room for labels and arrows. Only the
    // name and its ornaments still move with the name's width, about x = 275.
    place_frame(&w->namePlate[kBpcLeftCap], 145.0f, 100.0f, cap);
    place(&w->namePlate[kBpcMiddle], fadd(145.0f, fl(frame_w(cap))), 100.0f, 286.0f, fl(frame_h(cap)));
    place_frame(&w->namePlate[kBpcRightCap], 451.0f, 100.0f, plate_frame(kBpcRightCap));
    place(&w->namePlate[kBpcBacking], 116.0f, 54.0f, fl(frame_w(backing) * 1270 / 100), backingH);
  }
  place_frame(&w->namePlate[kBpcLeftOrnament], fsub(left, 28.0f), 91.0f, plate_frame(kBpcLeftOrnament));
  place_frame(&w->namePlate[kBpcRightOrnament], fadd(right, 12.0f), 91.0f, plate_frame(kBpcRightOrnament));
  for (BpQuad& q : w->namePlate) white(&q, 1.0f);
  if (w->nameList) {
    // The x position is passed in sixteenths of a pixel, so left = 259 becomes 4144.
    c().text_position(w->nameList, qzpc_ee_ftoi(left * 16.0f), 664);
    c().text_color(w->nameList, 0xFFFFFFFFu);  // white, opaque
  }
  if (!rows) return;
  static const float kLabelX[3] = {278.0f, 337.0f, 396.0f};
  for (int32_t i = 0; i < 3; ++i) {
    const FrameRef l = label_frame(w, i), a = arrow_frame(w, i);
    place_frame(&w->statLabel[i], kLabelX[i], 113.0f, frame(l.set, l.index));
    // Arrows keep the labels' spacing of 59 and stand 26 to their right: 304, 363 and 422 against
    // 278, 337 and 396.
    place_frame(&w->statArrow[i], fl(304 + 59 * i), 113.0f, frame(a.set, a.index));
    white(&w->statLabel[i], 1.0f);
    white(&w->statArrow[i], 1.0f);
  }
}

// ---- Render pass ----

constexpr uint32_t kStateFilter = 9, kStateCull = 20;
constexpr int32_t kGsTest = 3, kGsBlend = 2;
// The two values handed to gs_state before a quad. Every quad sets both, so none inherits the mode
// of the one drawn before it.
struct Blend {
  uint32_t test, blend;
};
constexpr Blend kNormal = {0x717FB, 0x44}, kAdditive = {0x71801, 0x48};

void draw(BpQuad* q, FrameRef f, Blend b) {
  const OpDrawCalls& d = opDrawCalls();
  // The raster comes from the frame table and not from the quad, so the caller must pass the frame
  // that matches the quad's texture coordinates. A missing raster selects 0.
  void* raster = bpTexGetFrameRaster(frame(f.set, f.index));
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  d.gs_state(kGsTest, b.test);
  d.gs_state(kGsBlend, b.blend);
  opDrawQuad(q);
}

// Depth testing is off, so the order of these calls is the stacking order: the spinner lies at the
// bottom and the HP bar or the unregistered mark on top.
void draw_entry(BpcWork* w, BpcEntry& e) {
  const bool analysis = w->kind == kBpcKindAnalysis;
  if (has(e, kBpcEntrySkillTest)) draw(&e.quads[kBpcSpinner], entry_frame(w, kBpcSpinner), kAdditive);
  draw(&e.quads[kBpcBase], entry_frame(w, kBpcBase), kNormal);
  draw(&e.quads[kBpcRing], entry_frame(w, kBpcRing), kAdditive);
  if (analysis) draw(&e.kindQuads[kBpcSameEnemyLook], kKindFrames[kBpcSameEnemyLook], kAdditive);
  draw(&e.quads[kBpcMarker], entry_frame(w, kBpcMarker), kNormal);
  if (has(e, kBpcEntryAffinity)) draw(&e.quads[kBpcAffinityMark], entry_frame(w, kBpcAffinityMark), kNormal);
  if (!analysis) {
    draw(&e.quads[kBpcHpLabel], entry_frame(w, kBpcHpLabel), kNormal);
    draw(&e.quads[kBpcHpBar], entry_frame(w, kBpcHpBar), kNormal);
  } else {
    draw(&e.kindQuads[kBpcOtherEnemyLook], kKindFrames[kBpcOtherEnemyLook], kNormal);
    draw(&e.kindQuads[kBpcUnregisteredMark], kKindFrames[kBpcUnregisteredMark], kNormal);
  }
}

void draw_plate(BpcWork* w) {
  draw(&w->namePlate[kBpcBacking], kPlateFrames[kBpcBacking], kNormal);
  // The caps and the middle all draw with frame 67's raster.
  for (int32_t part : {kBpcLeftCap, kBpcMiddle, kBpcRightCap}) draw(&w->namePlate[part], kPlateFrames[kBpcLeftCap], kNormal);
  // Text goes over the plate but under the two ornaments.
  if (w->nameList) c().text_draw(w->nameList, 1);
  draw(&w->namePlate[kBpcLeftOrnament], kPlateFrames[kBpcLeftOrnament], kNormal);
  draw(&w->namePlate[kBpcRightOrnament], kPlateFrames[kBpcRightOrnament], kNormal);
  if (!(w->flags & kBpcStatRows)) return;
  for (int32_t i = 0; i < 3; ++i) draw(&w->statLabel[i], label_frame(w, i), kNormal);
  for (int32_t i = 0; i < 3; ++i) draw(&w->statArrow[i], arrow_frame(w, i), kNormal);
}

}  // namespace

// Draws nothing itself: it works out quad positions and opacities for func_00243150. Both use
// shown(), so every entry that is drawn has been laid out; if the two rules differed, stale quads
// would appear.
void bpcDraw() {
  BpcWork* w = bound();
  if (!w) return;
  w->flags |= kBpcLaidOut;
  for (int32_t i = 0; i < entries_in_use(w); ++i)
    if (shown(w, w->entries[i])) layout_entry(w, w->entries[i]);
  if (single(w)) layout_plate(w);
}
QZ_HOSTFN(bpcDraw, "v");

void func_00243150() {
  BpcWork* w = bound();
  if (!w || !(w->flags & (kBpcOpen | kBpcClosing))) return;
  // An opening clears the laid-out flag, so if drawing comes before the next update, the quads are
  // laid out here first.
  if (!(w->flags & kBpcLaidOut)) bpcDraw();
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kStateFilter, 2);
  d.render_state(kStateCull, 2);
  // With depth write and test off, nothing in the scene hides the selector and drawing order alone
  // decides what covers what. These states are still set on return.
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  for (int32_t i = 0; i < entries_in_use(w); ++i) {
    BpcEntry& e = w->entries[i];
    if (shown(w, e) && !has(e, kBpcEntryOffScreen)) draw_entry(w, e);
  }
  // True only when the single flag is set and the hidden flag is clear. Closing clears the single
  // flag, so the plate is not drawn during the closing fades.
  if ((w->flags & (kBpcPlateHidden | kBpcSingle)) == kBpcSingle) draw_plate(w);
}
QZ_NATIVE(0x243150, func_00243150, "v");
